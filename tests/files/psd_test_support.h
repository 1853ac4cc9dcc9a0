#pragma once

// The independent PSD reader and writer of the tests (psd_check.py, on psd-tools) as the tests call it.

#include "support/test_support.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

#include <gtest/gtest.h>

namespace psd_test {

inline QString script()
{
    return test_support::source_path("tests/files/psd_check.py");
}

// psd-tools' view of a file.
inline QJsonObject psd_tools_read(const QString& path)
{
    QProcess python;
    python.start("/usr/bin/python3", {script(), "read", path});
    EXPECT_TRUE(python.waitForFinished(60000));
    const QByteArray out = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

// A file of the given kind written by psd_check.py into dir.
inline QString write_with_python(const QString& dir, const char* kind)
{
    const QString path = dir + "/" + kind + ".psd";
    QProcess python;
    python.start("/usr/bin/python3", {script(), "write", path, kind});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return path;
}

// Layer `index` (file order, bottom first) as psd-tools read it, placed on the whole picture: straight
// RGBA bytes, transparent where the layer's box does not reach. Empty when the file has no such layer.
inline std::vector<unsigned char> psd_tools_layer_at(const QJsonObject& file, int index)
{
    const int w = file["width"].toInt(), h = file["height"].toInt();
    const QJsonArray layers = file["layers"].toArray();
    if (index < 0 || index >= layers.size())
        return {};
    const QJsonObject l = layers[index].toObject();
    std::vector<unsigned char> out(std::size_t(w) * h * 4, 0);
    const QByteArray pixels = QByteArray::fromHex(l["pixels"].toString().toLatin1());
    const int lw = l["width"].toInt(), lh = l["height"].toInt(), left = l["left"].toInt(),
              top = l["top"].toInt();
    if (pixels.size() != lw * lh * 4)
        return {};
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) {
            const int cx = left + x, cy = top + y;
            if (cx < 0 || cy < 0 || cx >= w || cy >= h)
                continue;
            for (int c = 0; c < 4; ++c)
                out[(std::size_t(cy) * w + cx) * 4 + c] =
                    static_cast<unsigned char>(pixels[(y * lw + x) * 4 + c]);
        }
    return out;
}

// The first layer of that name, as psd_tools_layer_at places it; empty when the file has none.
inline std::vector<unsigned char> psd_tools_layer(const QJsonObject& file, const QString& name)
{
    const QJsonArray layers = file["layers"].toArray();
    for (int i = 0; i < layers.size(); ++i)
        if (layers[i].toObject()["name"].toString() == name)
            return psd_tools_layer_at(file, i);
    return {};
}

} // namespace psd_test
