#pragma once
// What a user could tell apart in the document: the canvas, its layers and their pixels, the history, the
// name and the saved state. Taken while the painter waits; two takes compared say whether a command that
// should have changed nothing did.

#include "main_window_painter_support.h"

#include "actions/actions.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/painter.h"
#include "qt/main_window/main_window.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

namespace main_window_test {

struct DocumentState {
    QSize size;
    int layers = 0;
    QByteArray pixels;
    int steps = 0; // the history's current index
    QString title;
    QString file;
    bool saved = false;
};

inline DocumentState document_state(MainWindow& window)
{
    DocumentState d;
    in_painter(window, [&d](Painter* painter) {
        LayerManager* layers = painter->GetLayerManager();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        d.layers = layers->GetLayerCount();
        for (int i = 0; i < d.layers; ++i) {
            const Image* image = static_cast<LayerBitmap*>(layers->GetLayerByIndex(i))->GetImage();
            hash.addData(reinterpret_cast<const char*>(image->GetPixels()), int(image->GetByteCount()));
        }
        d.pixels = hash.result();
        d.steps = painter->GetActions()->GetCurrentIndex();
        d.size = QSize(painter->GetCanvas()->GetWidth(), painter->GetCanvas()->GetHeight());
    });
    d.title = window.windowTitle();
    d.file = window.GetCurrentFilename();
    d.saved = painter_of(window)->IsSaved();
    return d;
}

inline void expect_same_document(const DocumentState& before, const DocumentState& after)
{
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.layers, before.layers);
    EXPECT_TRUE(after.pixels == before.pixels) << "the layers' pixels changed";
    EXPECT_EQ(after.steps, before.steps) << "the undo history changed";
    EXPECT_EQ(after.title.toStdString(), before.title.toStdString());
    EXPECT_EQ(after.file.toStdString(), before.file.toStdString());
    EXPECT_EQ(after.saved, before.saved);
}

} // namespace main_window_test
