#pragma once

// A Vorle brush over a vector layer of a small document, and what its tests measure.

#include "model/brushes/brush_test_support.h"

#include "core/affine_transform_mapper.h"
#include "model/colors/palette.h"
#include "model/document/document_layer_maker.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "model/mouse.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace vorle_test {

using BIds = BrushVorleParameterIds;
using SIds = StringsParameterIds;
using brush_test::TestPainter;

struct VorleFixture {
    VorleFixture(int w, int h) : painter(w, h)
    {
        layers = std::make_unique<LayerManager>(&painter, &document_layer_maker());
        painter.layers = layers.get();
        layer = new LayerEditable(w, h, 7);
        layers->AddLayer(layer, -1);
        layers->SetCurrentLayerById(7, true);
        palette.SetBasicColor(ColorA<unsigned char>(40, 90, 200, 255));
        brush = std::make_unique<BrushVorle>(&mouse, w, h, &palette, layers.get());
        brush->SetLayerImage(layer->GetImage());
    }
    void SetBool(BIds::Enum id, bool v) { brush->GetParameters().GetBool(id)->SetValue(v); }
    void SetInt(BIds::Enum id, int v) { brush->GetParameters().GetInt(id)->SetValueOutClamped(v); }
    void SetFloat(BIds::Enum id, float v) { brush->GetParameters().GetFloat(id)->SetValueOutClamped(v); }
    void SetStrings(SIds::Enum id, float v)
    {
        auto& s = brush->GetStringsParameters();
        if (id == SIds::MOUSE_FOLLOW_MODE)
            s.GetEnum(id)->SetValue(int(v));
        else if (id == SIds::PART_NUM)
            s.GetInt(id)->SetValueOutClamped(int(v));
        else
            s.GetFloat(id)->SetValueOutClamped(v);
    }
    // A stroke through the points, one update per point, then updates until the fade-out ends.
    // Held, the button stays down on the last point for the updates the painter runs while the strings
    // make their way there. Returns the updates after the release.
    int Stroke(const std::vector<Coord2d<float>>& points, int maxTail = 200, bool held = false)
    {
        mouse.Press(points.front());
        brush->StartDrawing();
        brush->MousePress(mouse);
        for (std::size_t i = 1; i < points.size(); ++i) {
            mouse.Move(points[i]);
            brush->Update(AffineTransformMapper());
        }
        for (int i = 0; held && i < 1000 && brush->WantsPassWithoutInput(); ++i)
            brush->Update(AffineTransformMapper());
        mouse.SetPosRelease(points.back());
        brush->MouseRelease();
        int tail = 0;
        while (brush->IsDrawing() && tail < maxTail) {
            brush->Update(AffineTransformMapper());
            ++tail;
        }
        return tail;
    }
    std::vector<unsigned char> Bytes() const
    {
        const Image* image = layer->GetImage();
        return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
    }
    int Painted() const
    {
        const Image* image = layer->GetImage();
        int n = 0;
        for (int i = 0; i < image->GetPixelCount(); ++i)
            n += image->GetColors()[i].a != 0;
        return n;
    }

    Mouse mouse;
    TestPainter painter;
    Palette palette;
    std::unique_ptr<LayerManager> layers;
    LayerEditable* layer = nullptr;
    std::unique_ptr<BrushVorle> brush;
};

inline std::vector<Coord2d<float>> wave(float x0, float y0, int n)
{
    std::vector<Coord2d<float>> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(x0 + 6.0f * float(i), y0 + 12.0f * std::sin(0.4f * float(i)));
    return points;
}

// The painted pixels of the columns x0 to x1 (rows y0 to y1) and their mean red and blue, unpremultiplied.
inline std::tuple<int, double, double> vorle_mean_colour(const Image* image, int x0, int x1, int y0 = 0,
                                                         int y1 = -1)
{
    if (y1 < 0)
        y1 = image->GetHeight();
    int n = 0;
    double r = 0, b = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto& c = image->GetColors()[y * image->GetWidth() + x];
            if (c.a < 40)
                continue;
            r += 255.0 * c.r / c.a;
            b += 255.0 * c.b / c.a;
            ++n;
        }
    return {n, n ? r / n : 0.0, n ? b / n : 0.0};
}

} // namespace vorle_test
