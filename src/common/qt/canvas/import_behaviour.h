#pragma once

#include "qt/canvas/transform_behaviour.h"

#include <memory>

class Painter;
class PictureImport;

// A picture being placed before it lands as a new fluid layer: from a file or from memory. A picture
// that cannot be taken is reported at once and the behaviour has no content (the overlay then closes).
class ImportBehaviour : public BitmapBehaviour {
public:
    ImportBehaviour(const QImage& image, const QString& name, Painter* painter);
    ImportBehaviour(const QString& path, Painter* painter);

    int GetType() const override { return 2; }
    int KeptStepKind() const override;
    void Cancel() override;
    void Confirm(const AffineTransformMapper& contentToCanvas) override;

private:
    std::shared_ptr<PictureImport> mpImport;
};
