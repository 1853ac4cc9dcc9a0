#pragma once

#include "painter/painter.h"

// The concrete painter of the program: the application step of every main-loop pass (the brush step,
// the fluid step with rendering and the layer update).
class PainterAquarelle : public Painter {
    Q_OBJECT

public:
    explicit PainterAquarelle(QObject* parent = nullptr);
    ~PainterAquarelle() override;

    void MainLoop_AppSpecific(bool finalPass) override;
};
