/*
 * Converts brush settings to and from one line of text split by '|', and keeps that line as the
 * "Comment" text of a PNG file whose picture is the thumbnail. Serialize fills the text and Save
 * writes it with the thumbnail; Load brings both back, and Parse then applies the text to the
 * parameter sets. Load changes no brush by itself, so Parse has to follow it. The writing and
 * reading halves must agree token by token: a fixed head for colour or gradient, opacity and
 * blending, then tagged parameters from A to O.
 */
#include "qt/presets/brush_preset.h"

#include "model/colors/gradient.h"
#include "model/image/metadata_handler.h"
#include "model/image/qimage_utils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

// Compared with the size in the picture's header before any pixels are decoded. A side of exactly
// 4096 still passes.
constexpr int kBrushPresetMaxPictureSide = 4096;

using BrushIds = BrushVorleParameterIds;
using StringIds = StringsParameterIds;

// The float entries of the text, on the scale 0..100000.
constexpr StringIds::Enum kBrushPresetFloatEntries[] = {
    StringIds::NORM_LEN, StringIds::VEL_INF, StringIds::SLOW_1, StringIds::MASS_1,
    StringIds::MASS_2,   StringIds::DIST_Z,  StringIds::RANDD};

// A missing set reads as an empty one: its getters hand out placeholders, which leave the brush alone.
struct BrushPresetSets {
    // The pointers may refer to this object's own placeholder members, so a copy would point back
    // into the original. Use it as a local and do not copy it. Sets passed in are borrowed, not
    // owned.
    explicit BrushPresetSets(const BrushVorleParameterSets& sets)
        : brush(sets.brush ? sets.brush : &emptyBrush), strings(sets.strings ? sets.strings : &emptyStrings)
    {
    }
    Parameters<BrushIds::Enum> emptyBrush;
    Parameters<StringIds::Enum> emptyStrings;
    Parameters<BrushIds::Enum>* brush;
    Parameters<StringIds::Enum>* strings;
};

// Text that is not a plain decimal number in range reads as 0: "12" gives 12, while an empty
// token, "-3" and "4294967296" all give 0.
unsigned brush_preset_unsigned(const QString& token)
{
    bool ok = false;
    const unsigned value = token.toUInt(&ok, 10);
    return ok ? value : 0u;
}

int brush_preset_float_number(const ParameterFloat* parameter, float high)
{
    return int(parameter->GetValueInRange(0.0f, high)); // truncated toward zero
}

} // namespace

// Swaps 0 and 2 and keeps 1 and 3. An unknown mode is written as 2, the number of mode 0.
int BrushPreset::MixModeToNumber(int mode)
{
    switch (mode) {
    case 0:
        return 2;
    case 1:
        return 1;
    case 2:
        return 0;
    case 3:
        return 3;
    default:
        return 2;
    }
}

// The inverse of MixModeToNumber. An unknown number falls back to mode 0, matching the fallback on
// the writing side.
int BrushPreset::MixModeFromNumber(unsigned number)
{
    switch (number) {
    case 0:
        return 2;
    case 1:
        return 1;
    case 2:
        return 0;
    case 3:
        return 3;
    default:
        return 0;
    }
}

// Modes 1 and 2 are stored as they are and anything else as 0; the reading side applies the same
// rule.
int BrushPreset::FollowModeToNumber(int mode)
{
    return (mode == 1 || mode == 2) ? mode : 0;
}

int BrushPreset::FollowModeFromNumber(int number)
{
    return (number == 1 || number == 2) ? number : 0;
}

// Appends "|tag|value" for each parameter. The reader goes by tag and not by position, so the
// letters are the file format and must not be reassigned.
void BrushPreset::WriteParameters(QTextStream& stream, const BrushVorleParameterSets& sets)
{
    const BrushPresetSets s(sets);
    auto entry = [&stream](char tag, long long value) { stream << "|" << tag << "|" << value; };
    entry('A', FollowModeToNumber(s.strings->GetEnum(StringIds::MOUSE_FOLLOW_MODE)->GetValue()));
    entry('B', s.strings->GetInt(StringIds::PART_NUM)->GetValue());
    entry('C', brush_preset_float_number(s.strings->GetFloat(StringIds::NORM_LEN), 100000.0f));
    entry('D', s.brush->GetInt(BrushIds::STEP)->GetValue());
    entry('E', brush_preset_float_number(s.strings->GetFloat(StringIds::VEL_INF), 100000.0f));
    entry('F', brush_preset_float_number(s.strings->GetFloat(StringIds::SLOW_1), 100000.0f));
    entry('G', brush_preset_float_number(s.strings->GetFloat(StringIds::MASS_1), 100000.0f));
    entry('H', brush_preset_float_number(s.strings->GetFloat(StringIds::MASS_2), 100000.0f));
    entry('I', brush_preset_float_number(s.strings->GetFloat(StringIds::DIST_Z), 100000.0f));
    entry('J', brush_preset_float_number(s.strings->GetFloat(StringIds::RANDD), 100000.0f));
    entry('K', s.brush->GetInt(BrushIds::DETAIL)->GetValue());
    // The fade is stored reversed: on the scale 0..10, 1 is written as 10 and 10 as 1, while 0
    // stays 0. A fade of 3.7 is cut to 3 and written as 8, which reads back as 3.
    const int fade = brush_preset_float_number(s.brush->GetFloat(BrushIds::FADE), 10.0f);
    entry('L', fade >= 1 ? 11 - fade : 0);
    entry('M', s.brush->GetBool(BrushIds::DO_FILL)->GetValue() ? 1 : 0);
    entry('N', s.brush->GetBool(BrushIds::USE_SPLINES)->GetValue() ? 1 : 0);
    entry('O', s.brush->GetBool(BrushIds::USE_ANTI_ALIASING)->GetValue() ? 1 : 0);
}

// The colour form looks like V|version|C|10|20|30|P|80|S|2|BRU|A|... for the colour 10, 20, 30
// with opacity 80 and blending number 2. With useColor false the gradient is written instead and
// basicColor is ignored. Alpha is not stored.
void BrushPreset::Serialize(const BrushVorleParameterSets& sets, const ColorA<unsigned char>& basicColor,
                            const Gradient& gradient, bool useColor)
{
    const BrushPresetSets s(sets);
    const int opacity = int(s.brush->GetFloat(BrushIds::OPACITY)->GetValueInRange(1.0f, 100.0f));
    const int blending = MixModeToNumber(s.brush->GetEnum(BrushIds::BLENDING_MODE)->GetValue());
    QString out;
    QTextStream stream(&out, QIODevice::ReadWrite);
    stream << "V|" << kVersion << "|" << (useColor ? "C" : "G");
    if (useColor) {
        stream << "|" << int(basicColor.r) << "|" << int(basicColor.g) << "|" << int(basicColor.b);
        stream << "|P|" << opacity << "|S|" << blending;
    } else {
        stream << "|" << (gradient.mUseTime ? 1 : 0) << "|" << int(gradient.mTimeValue);
        // The on/off marks of all stops come first and their colours afterwards; Parse reads them
        // in the same two passes.
        for (int i = 0; i < Gradient::kStopCount; ++i)
            stream << (gradient.IsStopEnabled(i) ? "|T" : "|F");
        for (int i = 0; i < Gradient::kStopCount; ++i) {
            const QColor c = gradient.GetStopColor(i);
            stream << "|" << c.red() << "|" << c.green() << "|" << c.blue();
        }
        // Leaves two empty tokens before the opacity and one before the blending number. Parse
        // skips exactly these, so the bars must not be tidied away.
        stream << "|||" << opacity << "||" << blending;
    }
    stream << "|BRU";
    WriteParameters(stream, sets);
    stream << "|END";
    stream.flush();
    text = out;
}

// Reads tag and value pairs from *position on and moves it past what was consumed. A token that is
// no known tag gives false, but values set before it stay set.
bool BrushPreset::ReadParameters(const QStringList& tokens, int* position,
                                 const BrushVorleParameterSets& sets)
{
    const BrushPresetSets s(sets);
    // Starts from off, so a text without an O entry turns anti-aliasing off. Other parameters
    // missing from the text keep their current value.
    s.brush->GetBool(BrushIds::USE_ANTI_ALIASING)->SetValue(false);
    int& at = *position;
    while (at < tokens.size()) {
        const QString tag = tokens[at++];
        if (tag == QLatin1String("BRU") || tag == QLatin1String("END"))
            continue;
        if (tag.size() != 1 || tag[0] < QLatin1Char('A') || tag[0] > QLatin1Char('O'))
            return false;
        // A last tag without a value ends the reading and still counts as success.
        if (at >= tokens.size())
            return true;
        const unsigned number = brush_preset_unsigned(tokens[at++]);
        switch (tag[0].toLatin1()) {
        case 'A':
            s.strings->GetEnum(StringIds::MOUSE_FOLLOW_MODE)->SetValue(FollowModeFromNumber(int(number)));
            break;
        case 'B':
            s.strings->GetInt(StringIds::PART_NUM)->SetValueOutClamped(int(number));
            break;
        case 'D':
            s.brush->GetInt(BrushIds::STEP)->SetValueOutClamped(int(number));
            break;
        case 'K':
            s.brush->GetInt(BrushIds::DETAIL)->SetValueOutClamped(int(number));
            break;
        case 'L':
            // Undoes the reversal of the writer: 8 becomes 3, and 0 stays 0.
            s.brush->GetFloat(BrushIds::FADE)->SetValueOutClamped(number == 0 ? 0.0f : 11.0f - float(number));
            break;
        case 'M':
            s.brush->GetBool(BrushIds::DO_FILL)->SetValue(number != 0);
            break;
        case 'N':
            s.brush->GetBool(BrushIds::USE_SPLINES)->SetValue(number != 0);
            break;
        case 'O':
            s.brush->GetBool(BrushIds::USE_ANTI_ALIASING)->SetValue(number != 0);
            break;
        default: {
            // The position of a tag in this string is its index in kBrushPresetFloatEntries: C is
            // 0 (NORM_LEN), E is 1 (VEL_INF), J is 6 (RANDD). Both lists must keep the same order.
            // The other letters from A to O have their own cases, so strchr finds the tag here.
            const char* floatTags = "CEFGHIJ";
            const int index = int(strchr(floatTags, tag[0].toLatin1()) - floatTags);
            s.strings->GetFloat(kBrushPresetFloatEntries[index])
                ->SetValueInRange(float(number), 0.0f, 100000.0f);
            break;
        }
        }
    }
    return true;
}

// Applies the text to the sets; basicColor, gradient and isColor may each be null. A false result
// can come after some outputs or parameters were already changed, so callers should not count on
// the old values. Opacity and blending are set last, once everything else has been read.
bool BrushPreset::Parse(const BrushVorleParameterSets& sets, bool applyBlending,
                        ColorA<unsigned char>* basicColor, Gradient* gradient, bool* isColor) const
{
    if (text.isEmpty())
        return false;
    const QStringList tokens = text.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (tokens.size() < 2)
        return false;
    bool ok = false;
    int version = tokens[1].toInt(&ok, 10);
    if (!ok)
        version = 0;
    // Accepts the current version and any number from 2000 up; a version that is not a number has
    // become 0.
    if (version != kVersion && version < 2000)
        return false;
    if (tokens.size() < 3)
        return false;
    // Anything other than "C" is read as the gradient form.
    const bool colour = tokens[2] == QLatin1String("C");
    if (isColor)
        *isColor = colour;
    int at = 3;
    // Fails only when the tokens run out; a token that is not a number counts as 0.
    auto next = [&](unsigned* value) {
        if (at >= tokens.size())
            return false;
        *value = brush_preset_unsigned(tokens[at++]);
        return true;
    };
    auto skip = [&]() {
        if (at >= tokens.size())
            return false;
        ++at;
        return true;
    };
    unsigned opacity = 0;
    unsigned blending = 0;
    if (colour) {
        unsigned r = 0, g = 0, b = 0;
        if (!next(&r) || !next(&g) || !next(&b))
            return false;
        // The mask keeps the low eight bits, so 256 would become 0. The colour is made opaque
        // because the text holds no alpha.
        if (basicColor)
            *basicColor = ColorA<unsigned char>((unsigned char)(b & 0xFF), (unsigned char)(g & 0xFF),
                                                (unsigned char)(r & 0xFF), 255);
        // Steps over the P and S markers and the BRU token without comparing them.
        if (!skip() || !next(&opacity) || !skip() || !next(&blending) || !skip())
            return false;
    } else {
        unsigned flag = 0, number = 0;
        if (!next(&flag) || !next(&number))
            return false;
        // Without a gradient the tokens are still consumed, which keeps the position right for
        // what follows.
        if (gradient) {
            gradient->mUseTime = flag != 0;
            gradient->mTimeValue = float(number);
            gradient->mHasTiming = true;
        }
        for (int i = 0; i < Gradient::kStopCount; ++i) {
            if (at >= tokens.size())
                return false;
            const bool enabled = tokens[at++] == QLatin1String("T");
            if (gradient)
                gradient->SetStopEnabled(i, enabled);
        }
        for (int i = 0; i < Gradient::kStopCount; ++i) {
            unsigned r = 0, g = 0, b = 0;
            if (!next(&r) || !next(&g) || !next(&b))
                return false;
            if (gradient)
                gradient->SetStopColor(i, QColor(int(r & 0xFF), int(g & 0xFF), int(b & 0xFF)));
        }
        if (!skip() || !skip() || !next(&opacity) || !skip() || !next(&blending) || !skip())
            return false;
    }
    const int mode = MixModeFromNumber(blending);
    if (!ReadParameters(tokens, &at, sets))
        return false;
    const BrushPresetSets s(sets);
    s.brush->GetFloat(BrushIds::OPACITY)->SetValueInRange(float(opacity), 1.0f, 100.0f);
    // With applyBlending false the brush keeps its current blending mode.
    if (applyBlending)
        s.brush->GetEnum(BrushIds::BLENDING_MODE)->SetValue(mode);
    return true;
}

// Turns underscores into spaces and capitalises each word: "oil__soft brush" becomes "Oil Soft
// Brush". A run of separators shrinks to one space, also at the start or end, where it is not
// removed.
void BrushPreset::SetName(const QString& value)
{
    name = value;
    if (name.isEmpty())
        return;
    name[0] = name[0].toUpper();
    for (int i = 0; i < name.size(); ++i) {
        if (name[i] != QLatin1Char('_') && name[i] != QLatin1Char(' '))
            continue;
        name[i] = QLatin1Char(' ');
        while (i + 1 < name.size() && (name[i + 1] == QLatin1Char('_') || name[i + 1] == QLatin1Char(' ')))
            name.remove(i + 1, 1);
        if (i + 1 < name.size())
            name[i + 1] = name[i + 1].toUpper();
    }
}

// True means that picture and text were both written. Without a thumbnail nothing is written at
// all.
bool BrushPreset::Save(const QString& path) const
{
    if (thumbnail.isNull())
        return false;
    // Into a private file beside the target, renamed over it only when complete.
    const QFileInfo info(path);
    // Being in the target's own directory keeps the final rename within one file system. Until
    // auto-removal is switched off, each early return deletes the temporary file.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    // The flush matters because the file is opened a second time below, and that stream must see
    // the complete picture.
    if (!thumbnail.save(&temp, "PNG") || !temp.flush())
        return false;
    if (text.isEmpty()) {
        // The picture alone is no preset, but it is what was asked to be written.
        temp.close();
        // Qt's rename refuses to replace an existing file, so the old one has to go first.
        QFile::remove(path);
        if (!temp.rename(path))
            return false;
        // After the rename temp refers to the target, and auto-removal would delete the picture
        // just written.
        temp.setAutoRemove(false);
        return false;
    }
    FILE* stream = open_c_stream(temp, "r+b");
    if (!stream)
        return false;
    const QByteArray utf8 = text.toUtf8();
    const bool written = MetadataHandler::WriteComment(stream, utf8.constData());
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here; it
    // has to be checked along with the write.
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed)
        return false;
    temp.close();
    // On POSIX systems this replaces an existing target in one step, so readers see either the old
    // file or the complete new one.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

// Fills text and thumbnail but not the name. Failures up to the comment lookup leave both members
// as they were; after that the text has already been replaced, even if it turns out to be empty.
bool BrushPreset::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !png_chunks_fit(&file))
        return false;
    QImageReader reader(&file, "png");
    // Asks for the size without decoding the pixels, so an oversized picture is turned away before
    // its memory is allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kBrushPresetMaxPictureSide ||
        size.height() > kBrushPresetMaxPictureSide)
        return false;
    // The whole text chunk: the gradient form runs past the 255 bytes the metadata reader keeps.
    QImage image;
    if (!reader.read(&image))
        return false;
    const QStringList keys = image.textKeys();
    if (!keys.contains(QStringLiteral("Comment")))
        return false;
    // The chunk holds UTF-8, which the reader hands over as Latin-1 characters.
    text = QString::fromUtf8(image.text(QStringLiteral("Comment")).toLatin1());
    if (text.isEmpty())
        return false;
    // QPixmap needs a running GUI application, so presets cannot be loaded without one.
    thumbnail = QPixmap::fromImage(image);
    return !thumbnail.isNull();
}
