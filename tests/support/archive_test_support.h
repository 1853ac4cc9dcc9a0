/*
 * Gives archive tests an in-memory document to save and load, a recorder for user messages, and
 * helpers that read or write zip files entry by entry. TestPainter ties a canvas, a layer manager
 * and a fluid with its engine together behind the painter interface, so code that takes a painter
 * works on real layers. MessageCatcher stands in as the process's message presenter for as long as
 * it lives. Entry is the common currency of read_entries and write_entries, so a test can read an
 * archive, alter its entries and write it back.
 */
#pragma once

#include "core/parameters.h"
#include "core/user_messages.h"
#include "model/document/document_layer_maker.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_engine_cpp.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace archive_test {

// A painter with a real document: canvas, layer manager in the painter's reverse order, and the fluid
// with a plain engine of the canvas size.
class TestPainter : public PainterQtInterface {
public:
    TestPainter(int width, int height)
        : mCanvas(float(width), float(height), QString()), mManager(this, &document_layer_maker())
    {
        // The manager was given this painter while it was being built; its calls back reach the
        // overrides here and find the members already constructed.
        mManager.SetReverseOrder(true);
        mManager.CreateTempCanvas();
        mManager.Clear();
        mFluid.SetLayerManager(&mManager);
        mpEngine = std::make_unique<FluidEngineCPP>(width, height, &mFluid.GetParams());
        mFluid.AttachEngine(mpEngine.get());
    }
    // Members go in reverse order, so mpEngine dies before mFluid. Detaching first keeps the fluid
    // from holding a pointer to a destroyed engine.
    ~TestPainter() override { mFluid.AttachEngine(nullptr); }

    Canvas* GetCanvas() override { return &mCanvas; }
    LayerManager* GetLayerManager() override { return &mManager; }
    Fluid* GetFluid() override { return &mFluid; }
    // As the save path asks before writing: the wet paint into the current fluid layer.
    void DryFluidToActiveLayer(bool) override
    {
        // With a bitmap layer current, or none, the cast gives null and the wet paint stays only
        // in the engine.
        if (auto* layer = dynamic_cast<LayerFluid*>(mManager.GetCurrentLayer()))
            mpEngine->StoreToLayerFluid(layer);
    }

    LayerFluid* AddFluid(const std::string& name)
    {
        auto* layer =
            static_cast<LayerFluid*>(mManager.CreateNewLayer(LayerType::FLUID, ColorA<unsigned char>()));
        // The layer count is the index just past the end: with two layers present, the new one
        // goes in at index 2.
        mManager.AddLayer(layer, mManager.GetLayerCount());
        layer->SetName(name);
        return layer;
    }
    LayerBitmap* AddBitmap(const std::string& name)
    {
        auto* layer =
            static_cast<LayerBitmap*>(mManager.CreateNewLayer(LayerType::BITMAP, ColorA<unsigned char>()));
        mManager.AddLayer(layer, mManager.GetLayerCount());
        layer->SetName(name);
        return layer;
    }
    Parameters<FluidParameterIds::Enum>& FluidSet() { return mFluid.GetParams().GetParameters(); }

    Canvas mCanvas;
    LayerManager mManager;
    Fluid mFluid;
    std::unique_ptr<FluidEngineCPP> mpEngine;
};

// Collects the messages the code under test shows.
struct MessageCatcher {
    MessageCatcher()
    {
        // The callback captures this, so the catcher must stay at one address while installed.
        // Nested catchers must end in reverse order, since each puts back the presenter it found.
        previous = set_user_message_presenter([this](UserMessageKind::Enum kind, const QString& text) {
            messages.push_back({kind, text});
        });
    }
    ~MessageCatcher() { set_user_message_presenter(previous); }
    QStringList Texts() const
    {
        QStringList out;
        for (const auto& m : messages)
            out << m.second;
        return out;
    }
    UserMessagePresenter previous;
    std::vector<std::pair<UserMessageKind::Enum, QString>> messages;
};

// The method and level defaults mean deflate at zlib's default level. write_entries uses only
// name, data, method and level; read_entries fills everything but level, so entries read and
// rewritten are compressed at the default level again.
struct Entry {
    Entry() = default;
    Entry(const QString& n, const QByteArray& d) : name(n), data(d) {}
    QString name;
    QByteArray data;
    int method = Z_DEFLATED;
    int level = -1;
    int flags = 0;
    quint64 usize = 0;
    QString comment;
};

// The entries of an archive in their order, with their contents; false when it can't be read.
inline bool read_entries(const QString& path, std::vector<Entry>* entries, QString* comment = nullptr)
{
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    if (comment)
        *comment = zip.getComment();
    QuaZipFile file(&zip);
    // An archive without entries skips the loop and still counts as read. Entries are appended to
    // the caller's vector, and those gathered before a failure stay there.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || !file.open(QIODevice::ReadOnly))
            return false;
        Entry e;
        e.name = info.name;
        e.data = file.readAll();
        e.method = info.method;
        e.flags = info.flags;
        // This is the size the archive records, kept apart from data so a test can compare the
        // two.
        e.usize = info.uncompressedSize;
        e.comment = info.comment;
        file.close();
        entries->push_back(e);
    }
    zip.close();
    return true;
}

// Order and duplicates are kept, so comparing the result also checks the sequence of entries.
inline std::vector<QString> entry_names(const std::vector<Entry>& entries)
{
    std::vector<QString> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

// Writes an archive of the given entries, deflated at their levels.
inline bool write_entries(const QString& path, const std::vector<Entry>& entries)
{
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QuaZipFile file(&zip);
    for (const auto& e : entries) {
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(e.name), nullptr, 0, e.method, e.level))
            return false;
        file.write(e.data);
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    // Closing writes the zip's central directory, so the last error can only be asked for
    // afterwards.
    return zip.getZipError() == ZIP_OK;
}

// A file that can't be opened gives the same empty array as an empty file.
inline QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace archive_test
