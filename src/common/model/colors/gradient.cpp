/*
 * Keeps nine colour stops with on/off flags and time settings, reports stop changes to callbacks,
 * and stores the gradient as text in a PNG comment. The stop setters, swaps and rotation all pass
 * through SetColorIfDifferent and SetFlagIfDifferent, which store a value and notify only when it
 * differs. Assign instead copies everything first and then notifies for each stop. ToText and
 * FromText share one field layout, which SaveToPng and LoadFromPng carry to and from the file.
 */
#include "model/colors/gradient.h"

#include <ostream>

#include "core/file_utils.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/metadata_handler.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTextStream>

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

struct GradientDefaultStop {
    int r, g, b;
};

// The first and last stops have the same colour, so the default gradient ends where it starts.
constexpr GradientDefaultStop kGradientDefaultStops[Gradient::kStopCount] = {
    {213, 25, 32}, {222, 132, 21}, {222, 197, 26}, {47, 194, 57}, {4, 167, 225},
    {13, 95, 216}, {121, 56, 170}, {212, 0, 126},  {213, 25, 32},
};

// The public stop accessors and setters check with this; the IfDifferent and Notify helpers index
// directly and need a valid index from their caller.
bool gradient_index_valid(int index)
{
    return index >= 0 && index < Gradient::kStopCount;
}

// A colour component of the text form: unsigned decimal, and anything unreadable or above 255 reads as 0
// (QColor would clamp 300 to 255 and warn; stored files have always read it as 0).
int gradient_text_component(const QString& field)
{
    bool ok = false;
    const uint v = field.toUInt(&ok, 10);
    return (ok && v <= 255u) ? int(v) : 0;
}

// The time value written as an integer: truncated, NaN as 0, clamped to the int range.
int gradient_time_to_int(float value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value))
        return 0;
    // float(INT_MAX) rounds up to 2147483648, which no longer fits an int, so the test must
    // include equality.
    if (value >= float(INT_MAX))
        return INT_MAX;
    if (value <= float(INT_MIN))
        return INT_MIN;
    return int(value);
}

} // namespace

// A fully transparent base selects the default stops, all enabled. Any other base gives a
// monochrome ramp, whose stops are opaque whatever the base's alpha.
Gradient::Gradient(const QColor& base)
    : mStopColors(kStopCount), mStopEnabled(kStopCount, false),
      mStopColorCallbacks(std::make_unique<StopColorCallbacks>()),
      mStopEnabledCallbacks(std::make_unique<StopEnabledCallbacks>())
{
    if (base.alpha() == 0) {
        for (int i = 0; i < kStopCount; ++i) {
            const GradientDefaultStop& s = kGradientDefaultStops[i];
            mStopColors[i] = QColor(s.r, s.g, s.b, 255);
            mStopEnabled[i] = true;
        }
    } else {
        SetMonochrome(base);
    }
}

// The callback holders are unique pointers, so copying needs this explicit form. They are
// copy-constructed from the other gradient's, whereas Assign keeps this gradient's own.
Gradient::Gradient(const Gradient& other)
    : mStopColors(other.mStopColors), mStopEnabled(other.mStopEnabled), mUseTime(other.mUseTime),
      mTimeValue(other.mTimeValue), mName(other.mName), mHasTiming(other.mHasTiming),
      mTargetColor(other.mTargetColor),
      mStopColorCallbacks(std::make_unique<StopColorCallbacks>(*other.mStopColorCallbacks)),
      mStopEnabledCallbacks(std::make_unique<StopEnabledCallbacks>(*other.mStopEnabledCallbacks))
{
}

// Replaces the callback holders as well as the data, and notifies nobody; Assign is the variant
// that reports to existing listeners.
Gradient& Gradient::operator=(const Gradient& other)
{
    if (this == &other)
        return *this;
    mStopColors = other.mStopColors;
    mStopEnabled = other.mStopEnabled;
    mUseTime = other.mUseTime;
    mTimeValue = other.mTimeValue;
    mName = other.mName;
    mHasTiming = other.mHasTiming;
    mTargetColor = other.mTargetColor;
    mStopColorCallbacks = std::make_unique<StopColorCallbacks>(*other.mStopColorCallbacks);
    mStopEnabledCallbacks = std::make_unique<StopEnabledCallbacks>(*other.mStopEnabledCallbacks);
    return *this;
}

Gradient::~Gradient() = default;

// Keeps the base's hue and saturation but not its lightness, which runs evenly from 0.1 to 1: stop
// 0 gets 0.1, stop 4 gets 0.55 and stop 8 gets 1, which is white. Only those three are enabled. No
// callbacks run.
void Gradient::SetMonochrome(const QColor& base)
{
    const qreal hue = base.hslHueF();
    const qreal saturation = base.hslSaturationF();
    for (int i = 0; i < kStopCount; ++i) {
        float lightness = float(double(0.1f) + double(0.9f) * double(float(i) * 0.125f));
        if (lightness > 1.0f)
            lightness = 1.0f;
        if (lightness < 0.1f)
            lightness = 0.1f;
        mStopColors[i] = QColor::fromHslF(hue, saturation, lightness, 1.0);
    }
    for (int i = 0; i < kStopCount; ++i)
        mStopEnabled[i] = (i == 0 || i == 4 || i == 8);
}

QColor Gradient::GetStopColor(int index) const
{
    // An index out of range gives an invalid QColor, and IsStopEnabled answers false for it.
    return gradient_index_valid(index) ? mStopColors[index] : QColor();
}

bool Gradient::IsStopEnabled(int index) const
{
    return gradient_index_valid(index) && mStopEnabled[index];
}

void Gradient::NotifyColor(int index)
{
    mStopColorCallbacks->Process("", index, QColor(mStopColors[index]));
}

void Gradient::NotifyEnabled(int index)
{
    mStopEnabledCallbacks->Process("", index, bool(mStopEnabled[index]));
}

void Gradient::SetColorIfDifferent(int index, const QColor& color)
{
    if (colors_equal(mStopColors[index], color))
        return;
    // The value is stored before the notification, so a callback that reads the gradient sees the
    // new colour.
    mStopColors[index] = color;
    NotifyColor(index);
}

void Gradient::SetFlagIfDifferent(int index, bool enabled)
{
    if (mStopEnabled[index] == enabled)
        return;
    mStopEnabled[index] = enabled;
    NotifyEnabled(index);
}

void Gradient::SetStopColor(int index, const QColor& color)
{
    if (gradient_index_valid(index))
        SetColorIfDifferent(index, color);
}

void Gradient::SetStopEnabled(int index, bool enabled)
{
    if (gradient_index_valid(index))
        SetFlagIfDifferent(index, enabled);
}

void Gradient::Assign(const Gradient& other)
{
    mName = other.mName;
    // Assigning a gradient to itself skips the copies but still sends all the notifications, which
    // makes it a way to refresh listeners.
    if (this != &other) {
        mStopColors = other.mStopColors;
        mStopEnabled = other.mStopEnabled;
    }
    mHasTiming = other.mHasTiming;
    mTargetColor = other.mTargetColor;
    // A source without timing leaves this gradient's own time value and switch as they were,
    // although mHasTiming itself has been taken over.
    if (other.mHasTiming) {
        mTimeValue = other.mTimeValue;
        mUseTime = other.mUseTime;
    }
    // Runs after all the data is in place, so no callback sees a half-copied gradient. Unchanged
    // stops are reported too.
    for (int i = 0; i < kStopCount; ++i) {
        NotifyColor(i);
        NotifyEnabled(i);
    }
}

void Gradient::SwapStops(int a, int b)
{
    if (!gradient_index_valid(a) || !gradient_index_valid(b) || a == b)
        return;
    // A copy is needed because the next line overwrites stop a. Between the two calls a callback
    // sees both stops with the same colour.
    const QColor keptColor = mStopColors[a];
    SetColorIfDifferent(a, mStopColors[b]);
    SetColorIfDifferent(b, keptColor);
    const bool keptFlag = mStopEnabled[a];
    if (keptFlag == mStopEnabled[b])
        return;
    SetFlagIfDifferent(a, mStopEnabled[b]);
    SetFlagIfDifferent(b, keptFlag);
}

void Gradient::Reverse()
{
    // Swaps 0 with 8, 1 with 7, 2 with 6 and 3 with 5; the middle stop 4 stays.
    for (int i = 0; i < 4; ++i)
        SwapStops(i, kStopCount - 1 - i);
}

// Moves each stop up by one and the last to the front: c0, c1, ... c8 becomes c8, c0, ... c7. Nine
// calls restore the start.
void Gradient::RotateStops()
{
    const QColor keptColor = mStopColors[kStopCount - 1];
    const bool keptFlag = mStopEnabled[kStopCount - 1];
    // Running from the top down means stop k - 1 still holds its old value when it is copied to k;
    // only the last stop has to be kept aside.
    for (int k = kStopCount - 1; k >= 1; --k) {
        SetColorIfDifferent(k, QColor(mStopColors[k - 1]));
        SetFlagIfDifferent(k, mStopEnabled[k - 1]);
    }
    SetColorIfDifferent(0, keptColor);
    SetFlagIfDifferent(0, keptFlag);
}

bool Gradient::EqualsIgnoringName(const Gradient& other) const
{
    for (int i = 0; i < kStopCount; ++i) {
        // This is QColor's own comparison, which also looks at the colour model: an HSL stop from
        // SetMonochrome differs from an RGB stop of the same shade.
        if (mStopColors[i] != other.mStopColors[i])
            return false;
        if (mStopEnabled[i] != other.mStopEnabled[i])
            return false;
    }
    if (mTargetColor != other.mTargetColor || mHasTiming != other.mHasTiming)
        return false;
    // Time settings count only when both gradients have timing; otherwise differing values are
    // ignored.
    if (!mHasTiming)
        return true;
    return mUseTime == other.mUseTime && mTimeValue == other.mTimeValue;
}

bool Gradient::operator==(const Gradient& other) const
{
    return mName == other.mName && EqualsIgnoringName(other);
}

void Gradient::AddStopColorCallback(QThread* thread, const std::function<void(int, QColor)>& fn, bool callNow)
{
    mStopColorCallbacks->Add(thread, fn);
    // Only the newly added function is run, once per stop, so it starts with the current state
    // without the other listeners being called again.
    if (callNow)
        for (int i = 0; i < kStopCount; ++i)
            mStopColorCallbacks->Execute("", thread, fn, int(i), QColor(mStopColors[i]));
}

void Gradient::AddStopEnabledCallback(QThread* thread, const std::function<void(int, bool)>& fn, bool callNow)
{
    mStopEnabledCallbacks->Add(thread, fn);
    if (callNow)
        for (int i = 0; i < kStopCount; ++i)
            mStopEnabledCallbacks->Execute("", thread, fn, int(i), bool(mStopEnabled[i]));
}

// Split at the bars, the fields are: 1 the version, 3 the time switch, 4 the time, 5 to 13 the
// flags, 14 to 40 the colours as red, green, blue, and 41 the switch again as T or F. Alpha, name
// and target colour are not written.
QString Gradient::ToText() const
{
    QString text;
    QTextStream out(&text);
    out << "V|150"
        << "|G" << (mUseTime ? "|1|" : "|0|") << gradient_time_to_int(mTimeValue) << "|";
    for (int i = 0; i < kStopCount; ++i)
        out << (mStopEnabled[i] ? "T|" : "F|");
    for (int i = 0; i < kStopCount; ++i)
        out << mStopColors[i].red() << "|" << mStopColors[i].green() << "|" << mStopColors[i].blue() << "|";
    out << (mUseTime ? "T|" : "F|");
    out.flush();
    return text;
}

bool Gradient::FromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 2)
        return false;
    const int version = string_to_int(parts[1], 0);
    // Accepts 150 and anything from 2000 up. Nothing has been changed yet, so a refused version
    // leaves the gradient as it was.
    if (version != 150 && version <= 1999)
        return false;
    if (parts.size() < 4)
        return false;
    mUseTime = parts[3].toUInt(nullptr, 10) != 0;
    if (parts.size() < 5)
        return false;
    mTimeValue = float(parts[4].toInt(nullptr, 10));
    // A gradient read from text counts as having no timing, so assigning it to another leaves that
    // one's time settings alone.
    mHasTiming = false;
    for (int k = 5; k <= 13; ++k) {
        if (parts.size() <= k)
            return false;
        // Only an exact "T" enables a stop; any other text disables it.
        mStopEnabled[k - 5] = parts[k] == QLatin1String("T");
    }
    for (int i = 0; i < kStopCount; ++i) {
        // Stop 0 starts at field 14 and stop 8 at field 38, so the last blue is field 40.
        const int j = 14 + 3 * i;
        int rgb[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            if (parts.size() <= j + c)
                return false;
            rgb[c] = gradient_text_component(parts[j + c]);
        }
        SetColorIfDifferent(i, QColor(rgb[0], rgb[1], rgb[2], 255));
    }
    return true;
}

bool Gradient::SaveToPng(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    FILE* stream = open_c_stream(file, "r+b");
    if (!stream)
        return false;
    const QByteArray bytes = ToText().toUtf8();
    const bool written = MetadataHandler::WriteComment(stream, bytes.constData());
    // The stream is closed even when writing failed. The result of closing counts as well, because
    // buffered bytes may reach the disk only then.
    const bool closed = std::fclose(stream) == 0;
    return written && closed;
}

bool Gradient::LoadFromPng(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FILE* stream = open_c_stream(file, "rb");
    if (!stream)
        return false;
    MetadataHandler handler;
    if (!handler.ReadComment(stream)) {
        std::fclose(stream);
        return false;
    }
    if (std::fclose(stream) != 0)
        return false;
    // UTF-8 matches the encoding SaveToPng uses.
    const QString comment = QString::fromUtf8(handler.text);
    if (comment.isEmpty())
        return false;
    return FromText(comment);
}

void print_gradient_stops(std::ostream& out, const Gradient& gradient)
{
    // The first default stop prints as "0:ON:(213, 25, 32, 255) ", with a trailing space and no
    // line break.
    for (int i = 0; i < Gradient::kStopCount; ++i) {
        const QColor c = gradient.GetStopColor(i);
        out << i << ":" << (gradient.IsStopEnabled(i) ? "ON" : "OFF") << ":(" << c.red() << ", " << c.green()
            << ", " << c.blue() << ", " << c.alpha() << ") ";
    }
}

// Renders the gradient into an image one pixel high and copies it out. A length of 0 or less gives
// an empty strip.
std::vector<ColorA<unsigned char>> gradient_color_strip(const Gradient& gradient, int length)
{
    std::vector<ColorA<unsigned char>> strip;
    if (length <= 0)
        return strip;
    QImage row(length, 1, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the row is cleared before rendering.
    row.fill(Qt::transparent);
    Gradient::RenderPreview(gradient, &row, true);
    strip.resize(std::size_t(length));
    // Format_ARGB32 stores each pixel as one 32-bit QRgb, which makes this cast valid. The
    // components are then passed to ColorA in the order blue, green, red, alpha.
    const QRgb* line = reinterpret_cast<const QRgb*>(row.constScanLine(0));
    for (int i = 0; i < length; ++i)
        strip[std::size_t(i)] =
            ColorA<unsigned char>((unsigned char)qBlue(line[i]), (unsigned char)qGreen(line[i]),
                                  (unsigned char)qRed(line[i]), (unsigned char)qAlpha(line[i]));
    return strip;
}
