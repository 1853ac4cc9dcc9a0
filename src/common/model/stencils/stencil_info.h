#pragma once

#include "core/affine_transform.h"

#include <QImage>
#include <QString>

#include <memory>

// The plain record of one stencil: what an undo step or the artwork keeps of it. The mask is the one
// the stencil showed (inversion included), kept so that undoing a removal rebuilds the stencil even when
// its picture file has gone since.
struct StencilInfo {
    StencilInfo(const QString& file, const QString& hash, int stencilId)
        : fileName(file), originHash(hash), id(stencilId)
    {
    }

    QString fileName;
    QString originHash;
    int id;
    AffineTransform transform; // stencil-picture pixels to canvas pixels
    bool inverted = false;
    bool flippedHorizontally = false;
    bool flippedVertically = false;
    bool locked = false;
    std::shared_ptr<const QImage> mask;
};
