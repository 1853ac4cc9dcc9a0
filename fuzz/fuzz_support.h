/*
 * Gives the engine's fuzz targets a windowless document and an input file for their readers.
 * Painter ties a canvas, a layer manager and a fluid to a real engine, while write_input goes
 * through setup, so the application object and the private folder exist before a path is handed
 * out.
 */
#pragma once

#include "model/document/document_layer_maker.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include "fuzz_home.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace fuzz {

// A small real document, as the tests use.
class Painter : public PainterQtInterface {
public:
    Painter(int width, int height)
        : mCanvas(float(width), float(height), QString()), mManager(this, &document_layer_maker())
    {
        mManager.SetReverseOrder(true);
        mManager.CreateTempCanvas();
        mManager.Clear();
        mFluid.SetLayerManager(&mManager);
        mpEngine = std::make_unique<FluidEngineCPP>(width, height, &mFluid.GetParams());
        mFluid.AttachEngine(mpEngine.get());
    }
    // Detaches while the engine still lives: mpEngine is declared last and so destroyed first,
    // before the mFluid whose params it was given.
    ~Painter() override { mFluid.AttachEngine(nullptr); }
    Canvas* GetCanvas() override { return &mCanvas; }
    LayerManager* GetLayerManager() override { return &mManager; }
    Fluid* GetFluid() override { return &mFluid; }

    Canvas mCanvas;
    LayerManager mManager;
    Fluid mFluid;
    std::unique_ptr<FluidEngineCPP> mpEngine;
};

// The application object and a private data folder, made once per fuzzing process.
inline QTemporaryDir& setup()
{
    static QTemporaryDir* dir = make_home<QGuiApplication>();
    return *dir;
}

// A repeated name overwrites the previous input, so the folder does not grow with the number of
// runs.
inline QString write_input(const std::uint8_t* data, std::size_t size, const char* name)
{
    const QString path = setup().path() + "/" + name;
    write_file(path, data, size);
    return path;
}

} // namespace fuzz
