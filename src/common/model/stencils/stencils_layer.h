#pragma once

#include "core/named_mutex.h"

#include <QImage>
#include <QTransform>

#include <memory>
#include <vector>

class FluidEngine;

// One picture multiplied into the stencils mask: an 8-bit grey image placed on the canvas.
struct StencilsMaskPart {
    std::shared_ptr<const QImage> image;
    QTransform placement; // image pixels to canvas pixels
};

// The mask the fluid engine keeps paint out with, as the canvas sees it: an 8-bit grey image of the
// canvas size, 255 free and 0 blocked, the product of every part (each drawn smoothly through its
// placement, so it can only darken the mask). Throws std::bad_alloc when the image cannot be made.
QImage compose_stencils_mask(int canvasWidth, int canvasHeight, const std::vector<StencilsMaskPart>& parts);

// Writes a canvas-sized mask into an engine's Stencils layer at the engine's own canvas origin (the
// engines' grids differ: the plain engine has a border of 4 on every side, the SIMD engine 16 left and
// 1 on top); the cells outside the canvas become free. A null mask frees every cell. False, with the
// engine unchanged, when the mask is not of the engine's canvas size or the engine has no such layer.
bool write_stencils_layer(FluidEngine& engine, const QImage* mask);

// The composed mask on its way from the thread that composes it to the painter thread, which alone
// writes the engine. The last mask is kept after it was written, so that a new or reallocated engine of
// the same canvas gets it again without a new composition.
class StencilsImage {
public:
    StencilsImage() : mMutex(QStringLiteral("StencilsImage_mutex")) {}

    // Takes a new mask (null: nothing restricts paint).
    void SetImage(std::shared_ptr<const QImage> mask);
    std::shared_ptr<const QImage> GetImage();
    // Painter thread: writes the current mask into the engine unless that engine has it already. False
    // when the sizes differ (the canvas was resized since the composition; the next one fits).
    bool UpdateStencilsLayer(FluidEngine* engine);
    // The next UpdateStencilsLayer writes again (after the engine's buffers were made anew).
    void Invalidate();

private:
    NamedMutex mMutex;
    std::shared_ptr<const QImage> mImage;
    bool mImageSet = false;
    const FluidEngine* mWrittenEngine = nullptr;
    const QImage* mWrittenImage = nullptr;
};
