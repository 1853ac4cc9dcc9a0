/*
 * Keeps the state that the frame kinds share and prepares their two lookup tables, one for opacity
 * and one for the corona colours. Construction only copies the standard opacity table into a
 * private one, so the sizes and the corona buffer stay unset until Allocate has run. After that
 * SetMixMode and SetFrameBox prepare a frame, and UpdateCoronaPalette has to be called again when
 * the palette's strip changes, because nothing here watches it.
 */
#include "model/frames/image_one_frame.h"

#include "model/colors/palette.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <new>

const char* ImageOneFrameMixMode::ToString(int mode)
{
    switch (mode) {
    case DEFAULT:
        return "DEFAULT";
    case COLOR_RECORDS:
        return "COLOR_RECORDS";
    case SINGLE_COLOR:
        return "SINGLE_COLOR";
    default:
        return "";
    }
}

ImageOneFrame::ImageOneFrame(int width, int height, Palette* palette)
    : mpPalette(palette), mAlphaTable(new float[kAlphaTableSize])
{
    (void)width;
    (void)height;
    mpAlphaTable = mAlphaTable.get();
    std::copy(StandardAlphaTable(), StandardAlphaTable() + kAlphaTableSize, mpAlphaTable);
}

const float* ImageOneFrame::StandardAlphaTable()
{
    static const std::unique_ptr<float[]> table = [] {
        std::unique_ptr<float[]> t(new float[kAlphaTableSize]);
        // Opacity after n deposits of 0.0001 each, rounded to float at every step as the brushes expect.
        t[0] = 0.0f;
        t[1] = 0.0001f;
        // Each step closes one ten-thousandth of the gap to 1: entry 2 is 0.00019999 and entry
        // 10000 about 0.632. Near the end the step gets smaller than a float can resolve, so the
        // values settle at about 0.9997 and never reach 1.
        for (int n = 2; n < kAlphaTableSize; ++n)
            t[n] = float(double(t[n - 1]) * 0.9999 + 0.0001);
        return t;
    }();
    return table.get();
}

ImageOneFrame::~ImageOneFrame() = default;

void ImageOneFrame::Allocate(int width, int height)
{
    std::unique_ptr<unsigned char[]> corona(new unsigned char[std::size_t(kCoronaPaletteSize) * 3]());
    mMixMode = ImageOneFrameMixMode::DEFAULT;
    mScale = 1.0f;
    mWidth = mAllocWidth = width;
    mHeight = mAllocHeight = height;
    mCoronaPalette = std::move(corona);
}

void ImageOneFrame::SetMixMode(ImageOneFrameMixMode::Enum mode)
{
    mPixelsIndicesCount = 1;
    mMixMode = mode;
}

void ImageOneFrame::SetFrameBox(BoundingBox<int> box)
{
    mFrameBox = box;
    // The box corners are inclusive: x0 = 2 and x1 = 5 make a width of 4. A box inverted on either
    // axis gives zero for both sizes.
    if (box.x1 >= box.x0 && box.y1 >= box.y0) {
        mFrameWidth = box.x1 - box.x0 + 1;
        mFrameHeight = box.y1 - box.y0 + 1;
    } else {
        mFrameWidth = 0;
        mFrameHeight = 0;
    }
}

int ImageOneFrame::GetPixelsIndicesCount() const
{
    return std::min(mPixelsIndicesCount.load(), mPixelsIndicesCapacity);
}

void ImageOneFrame::UpdateCoronaPalette()
{
    if (!mCoronaPalette)
        return;
    float lightness[kCoronaPaletteSize];
    // The curve falls from about 260.5 at entry 0 to about 46.5 at the last, so after the
    // rescaling below the lightness runs from 1.0 down to 0.1.
    for (int j = 0; j < kCoronaPaletteSize; ++j)
        lightness[j] = float(426.0 - 50.0 * std::pow(double(j + 120), 0.25));
    const float lmax = *std::max_element(lightness, lightness + kCoronaPaletteSize);
    const float lmin = *std::min_element(lightness, lightness + kCoronaPaletteSize);
    const double scale = 1.0 / (double(lmax) - double(lmin));

    // A missing or short strip counts as black there (a grey ramp) rather than being read past its end.
    const std::vector<ColorA<unsigned char>>* strip = mpPalette ? &mpPalette->GetColorStrip() : nullptr;
    for (int j = 0; j < kCoronaPaletteSize; ++j) {
        float t = float((double(lightness[j]) - double(lmin)) * scale * 0.9 + 0.1);
        t = std::min(std::max(t, 0.1f), 1.0f);
        ColorA<unsigned char> c(0, 0, 0, 255);
        if (strip && std::size_t(j) < strip->size())
            c = (*strip)[j];
        const QColor rgb(c.r, c.g, c.b);
        // Qt reports hue -1 for greys; adding 1 makes it 0, which fromHslF accepts, and with
        // saturation 0 the grey stays grey.
        qreal hue = rgb.hslHueF();
        if (hue > 1.0)
            hue -= 1.0;
        if (hue < 0.0)
            hue += 1.0;
        hue = std::min(std::max(hue, qreal(0)), qreal(1));
        const qreal saturation = std::min(std::max(rgb.hslSaturationF(), qreal(0)), qreal(1));
        const QColor out = QColor::fromHslF(hue, saturation, t, 1.0);
        unsigned char* entry = mCoronaPalette.get() + std::size_t(j) * 3;
        entry[0] = static_cast<unsigned char>(std::min(std::max(out.blue(), 0), 255));
        entry[1] = static_cast<unsigned char>(std::min(std::max(out.green(), 0), 255));
        entry[2] = static_cast<unsigned char>(std::min(std::max(out.red(), 0), 255));
    }
}
