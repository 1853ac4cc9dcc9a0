#pragma once

// The program's own look for window tests that judge how text reads.

#include "qt/main_window/stylesheet_manager.h"
#include "qt/widgets/dpi_manager.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace main_window_test {

// The program's style sheet for the test's life, at the plain 96 dpi and 100 %.
struct ProgramLook {
    ProgramLook()
    {
        test_support::clear_settings();
        DpiManager::Instance().SetMultiplier(1.0f);
        DpiManager::Instance().SetDpi(96);
        StylesheetManager::Instance().Init();
    }
    ~ProgramLook()
    {
        DpiManager::Instance().SetMultiplier(1.0f);
        qApp->setStyleSheet(QString());
    }
};

// How far the text of a part of a picture stands out from its ground: the ground is the most common grey
// (the median), the text the pixels farthest from it; the mean distance of the farthest twentieth (or of the
// `farthest` pixels given), so that antialiased edges count little.
inline int text_contrast(const QImage& picture, const QRect& part, std::size_t farthest = 0)
{
    std::vector<int> greys;
    const QRect inside = part & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            greys.push_back(qGray(picture.pixel(x, y)));
    if (greys.empty())
        return -1;
    std::vector<int> sorted = greys;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const int ground = sorted[sorted.size() / 2];
    for (int& g : greys)
        g = std::abs(g - ground);
    std::sort(greys.begin(), greys.end(), std::greater<int>());
    const std::size_t n =
        farthest > 0 ? std::min(farthest, greys.size()) : std::max<std::size_t>(1, greys.size() / 20);
    long sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += greys[i];
    return int(sum / long(n));
}

// The most common colour of a picture: the ground its text is drawn on.
inline QRgb ground_of(const QImage& picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    return ground;
}

// The WCAG contrast ratio of two colours (1 to 21; body text asks at least 4.5).
inline double wcag_contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How a part's text reads as rendered: the WCAG ratio of its text against its ground (the most common
// colour), the text taken at its strokes' cores (the hundredth of the pixels farthest from the ground,
// at least the fourth), so that antialiased edges and a stray pixel count for nothing. 1 for a part
// without text.
inline double rendered_text_ratio(const QImage& picture, const QRect& part)
{
    const QImage piece = picture.copy(part & picture.rect());
    if (piece.isNull())
        return 1.0;
    const QRgb ground = ground_of(piece);
    std::vector<double> ratios;
    for (int y = 0; y < piece.height(); ++y)
        for (int x = 0; x < piece.width(); ++x)
            ratios.push_back(wcag_contrast(piece.pixel(x, y), ground));
    std::sort(ratios.begin(), ratios.end(), std::greater<double>());
    const std::size_t at = std::min(ratios.size() - 1, std::max<std::size_t>(3, ratios.size() / 100));
    return ratios[at];
}

} // namespace main_window_test
