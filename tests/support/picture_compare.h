#pragma once

#include "test_support.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace test_support {

// The picture drawn over white: straight colours, comparable whatever alpha each side had.
inline QImage over_white(const QImage& picture)
{
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    return out;
}

// rsvg-convert's picture of an SVG file drawn over white (png is where it goes on the way); a null image
// with rsvg-convert's words in *output when it fails.
inline QImage rsvg_picture_over_white(const QString& rsvg, const QString& svg, const QString& png,
                                      QString* output)
{
    int code = 0;
    *output = run_program(rsvg, {"-o", png, svg}, &code);
    if (code != 0)
        return QImage();
    return over_white(QImage(png).convertToFormat(QImage::Format_ARGB32));
}

// Per pixel the largest channel difference of two pictures of one size: its mean, and how many pixels
// differ by more than threshold.
struct PictureDifference {
    double mean = 0.0;
    int beyond = 0;
};

inline PictureDifference picture_difference(const QImage& a, const QImage& b, int threshold)
{
    PictureDifference result;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            sum += d;
            result.beyond += d > threshold;
        }
    result.mean = a.isNull() ? 0.0 : sum / (double(a.width()) * a.height());
    return result;
}

} // namespace test_support
