#pragma once

#include "painter/fluid/fluid.h"
#include "painter/fluid/fluid_engine_cpp.h"
#include "painter/layers/canvas.h"
#include "painter/layers/layer_manager.h"
#include "painter/painter_interface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fuzz {

// A small real document, as the tests use.
class Painter : public PainterQtInterface {
public:
    Painter(int width, int height) : mCanvas(float(width), float(height), QString()), mManager(this)
    {
        mManager.SetReverseOrder(true);
        mManager.CreateTempCanvas();
        mManager.Clear();
        mFluid.SetLayerManager(&mManager);
        mpEngine = std::make_unique<FluidEngineCPP>(width, height, &mFluid.GetParams());
        mFluid.AttachEngine(mpEngine.get());
    }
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
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir();
        qputenv("HOME", d->path().toUtf8());
        qputenv("XDG_DATA_HOME", (d->path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (d->path() + "/config").toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        return d;
    }();
    return *dir;
}

inline QString write_input(const std::uint8_t* data, std::size_t size, const char* name)
{
    const QString path = setup().path() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace fuzz
