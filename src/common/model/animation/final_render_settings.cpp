/*
 * Turns the choices for a final animation render into a settings record, checks that record, and
 * derives from it the frame and video names and the ffmpeg argument lists. Loading fills the
 * record from the "final_render" group, takes missing rates from "animation", and works out the
 * folder last because it depends on the type and file name read before. The problem check returns
 * its findings as text and changes nothing, and the pass builder does not call it, so a caller has
 * to check first. The codec helpers supply both the permitted values and the fallbacks that the
 * pass builder uses for H.264 and H.265.
 */
#include "model/animation/final_render_settings.h"

#include "core/platform_paths.h"
#include "core/range_map.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

QString pictures_folder()
{
    return platform_pictures_path();
}

// The value of a setting that must not be empty: an empty stored text counts as absent.
QString non_empty_value(const Settings& settings, const QString& key, const QString& fallback)
{
    // The fallback given here covers only a missing key; a key stored with an empty text still
    // yields an empty text, which the next test catches.
    QString value = settings.value(key, fallback).toString();
    if (value.isEmpty()) {
        // The built-in default is looked up under the group currently open in settings, so this
        // must be called before endGroup. An invalid result means there is no such default, and
        // the caller's fallback is used.
        const QVariant builtIn = find_default_setting(build_default_settings(), settings.TableGroup(), key);
        value = builtIn.isValid() ? builtIn.toString() : fallback;
    }
    return value;
}

bool has_control_character(const QString& text)
{
    // Tab and line breaks count as control characters; the space, 0x20, is the first character
    // allowed.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Used for encoder arguments: QString::number writes a point as decimal separator whatever the
// locale, which ffmpeg expects. 23.976024 becomes 23.976.
QString number_text(double value)
{
    // Six significant digits, no trailing zeros: 25.757576 reads 25.7576.
    return QString::number(value, 'g', 6);
}

bool is_h26x(const QString& codec)
{
    // Matches by substring, so any codec name containing 264 or 265 takes the H.264/H.265
    // branches.
    return codec.contains(QLatin1String("264")) || codec.contains(QLatin1String("265"));
}

} // namespace

void final_render_crf_range(const QString& codec, float* at_worst, float* at_best)
{
    // The worst value is the larger number, because a higher CRF means stronger compression. The
    // range maps below therefore run downwards.
    const bool vpx = codec.contains(QLatin1String("libvpx"));
    *at_worst = vpx ? 63.0f : 51.0f;
    *at_best = vpx ? 4.0f : 0.0f;
}

double final_render_crf_from_quality(int quality, const QString& codec)
{
    float worst = 0, best = 0;
    final_render_crf_range(codec, &worst, &best);
    // Quality is the map's first range and CRF its second, so Unmap goes from quality to CRF. For
    // libx264, quality 50 gives 51 - 49/99 * 51 = 25.757576.
    const RangeMapLinear map(1.0f, 100.0f, worst, best);
    return double(map.Unmap(float(quality)));
}

int final_render_quality_from_crf(double crf, const QString& codec)
{
    float worst = 0, best = 0;
    final_render_crf_range(codec, &worst, &best);
    const RangeMapLinear map(1.0f, 100.0f, worst, best);
    // The reverse direction, rounded to a whole quality: for libx264 a CRF of 23 gives 1 + 28/51 *
    // 99 = 55.35, so 55. A CRF that was not made from a whole quality does not survive the round
    // trip exactly.
    const float q = map.Map(float(crf));
    return int(std::lround(q));
}

QStringList final_render_profiles(const QString& codec)
{
    // The build of the passes tests the stored profile against this list, and picks the chroma
    // format from the "422" or "444" in the name, so a new entry must keep to that naming.
    if (codec.contains(QLatin1String("264")))
        return {"baseline", "main", "high", "high10", "high422", "high444"};
    if (codec.contains(QLatin1String("265")))
        return {"main",       "main444-8", "main10",     "main422-10",
                "main444-10", "main12",    "main422-12", "main444-12"};
    return {};
}

QStringList final_render_levels(const QString& codec)
{
    if (codec.contains(QLatin1String("264")))
        return {"1.0", "1.1", "1.2", "1.3", "2.0", "2.1", "2.2", "3.0",
                "3.1", "3.2", "4.0", "4.1", "4.2", "5.0", "5.1"};
    if (codec.contains(QLatin1String("265")))
        return {"1", "2", "2.1", "3", "3.1", "4", "4.1", "5", "5.1", "5.2", "6", "6.1", "6.2", "8.5"};
    return {};
}

QString final_render_default_profile(const QString& codec)
{
    // Codecs without any profiles also get "high"; the pass builder asks only for H.264 and H.265.
    return codec.contains(QLatin1String("265")) ? QStringLiteral("main") : QStringLiteral("high");
}

QString final_render_default_level(const QString& codec)
{
    return codec.contains(QLatin1String("265")) ? QStringLiteral("4.1") : QStringLiteral("4.2");
}

QStringList final_render_codecs(const QString& format)
{
    if (format == QLatin1String("webm"))
        return {"libvpx"};
    if (format == QLatin1String("avi"))
        return {"libx264", "huffyuv"};
    if (format == QLatin1String("mkv"))
        return {"libx264", "libx265", "huffyuv"};
    if (format == QLatin1String("mov"))
        return {"libx264", "libx265"};
    // An unknown or image format offers no codec, so a check against this list refuses every
    // codec.
    return {};
}

QString final_render_default_folder(const QString& open_save_folder, bool image_sequence,
                                    const QString& filename)
{
    // An image sequence gets a subfolder named after the file, so that its many frames stay
    // together; a video goes straight into the base folder. With base /home/pics and name anim
    // that is /home/pics/anim against /home/pics.
    const QString base = open_save_folder.isEmpty() ? pictures_folder() : open_save_folder;
    if (!image_sequence || filename.isEmpty())
        return base;
    return QDir(base).filePath(filename);
}

FinalRenderSettings load_final_render_settings()
{
    FinalRenderSettings s;
    Settings settings;
    settings.beginGroup("animation");
    // Read before "final_render" is opened, because it is the default for both the render's frame
    // rate and its key frame interval.
    const QVariant animationFps = settings.value("fps", 25);
    settings.endGroup();

    settings.beginGroup("final_render");
    s.fps = settings.value("fps", animationFps).toString();
    s.iterations = settings.ValueInt("iterations", 5000);
    s.filename = settings.value("filename", "anim").toString();
    // Must be settled before the folder is worked out below, since the name can become a folder
    // name there.
    if (!is_single_file_name(s.filename))
        s.filename = QStringLiteral("anim");
    s.format = settings.value("format", "png").toString();
    s.codecString = settings.value("codec_string", "H.264").toString();
    s.codec = settings.value("codec", "libx264").toString();
    s.type = settings.value("type", "image").toString();
    s.ext = settings.value("ext", "name.#.format").toString();
    s.padding = settings.ValueInt("padding", 5);
    s.basic = settings.ValueBool("basic", true);
    bool ok = false;
    const double crf = settings.value("crf", 23).toString().toDouble(&ok);
    s.crf = ok && std::isfinite(crf) ? crf : 23.0;
    s.bitrate = settings.ValueInt("bitrate", 8);
    s.bitrateMax = settings.ValueInt("bitrate_max", 8);
    s.twoPass = settings.ValueBool("two-pass", true);
    s.bitrateType = settings.value("bitrate_type", "VBR").toString();
    s.cbBitrateString = settings.value("cb_bitrate_string", "VBR, 2 pass").toString();
    s.level = settings.value("level_h264", "4.2").toString();
    s.profile = settings.value("profile_h264", "high").toString();
    s.keyframes = settings.ValueInt("keyframes", animationFps.toInt());
    s.forceKeyframes = settings.ValueBool("force_keyframes", false);
    s.lossless = settings.ValueBool("lossless", false);
    s.pathChangeAccepted = settings.ValueBool("path_change_accepted", false);
    // Without the accepted flag a stored path is ignored, even though saving writes one every
    // time.
    if (s.pathChangeAccepted)
        s.path = non_empty_value(settings, "path", pictures_folder() + "/anim");
    settings.endGroup();
    if (!s.pathChangeAccepted) {
        // A fresh Settings object with no group opened, as this key is read outside
        // "final_render". An empty stored folder is handled by final_render_default_folder.
        Settings general;
        const QString openSave = general.value("open_save_file_path", pictures_folder()).toString();
        s.path = final_render_default_folder(openSave, !s.IsVideo(), s.filename);
    }
    return s;
}

void save_final_render_settings(const FinalRenderSettings& s)
{
    Settings settings;
    settings.beginGroup("final_render");
    settings.setValue("iterations", s.iterations);
    settings.setValue("path", s.path);
    settings.setValue("filename", s.filename);
    settings.setValue("format", s.format);
    settings.setValue("codec_string", s.codecString);
    settings.setValue("codec", s.codec);
    settings.setValue("type", s.type);
    settings.setValue("ext", s.ext);
    settings.setValue("padding", s.padding);
    settings.setValue("basic", s.basic);
    // Fixed notation with six decimals keeps a CRF derived from a quality, such as 25.757576,
    // close enough to map back to the same quality.
    settings.setValue("crf", QString::number(s.crf, 'f', 6));
    settings.setValue("bitrate", s.bitrate);
    settings.setValue("bitrate_max", s.bitrateMax);
    settings.setValue("fps", s.fps);
    settings.setValue("two-pass", s.twoPass);
    settings.setValue("bitrate_type", s.bitrateType);
    settings.setValue("cb_bitrate_string", s.cbBitrateString);
    settings.setValue("level_h264", s.level);
    settings.setValue("profile_h264", s.profile);
    settings.setValue("keyframes", s.keyframes);
    settings.setValue("force_keyframes", s.forceKeyframes);
    settings.setValue("lossless", s.lossless);
    // Saving a record whose flag is false leaves an already stored true as it is.
    if (s.pathChangeAccepted)
        settings.setValue("path_change_accepted", true);
    settings.endGroup();
}

bool is_single_file_name(const QString& name)
{
    // The name is joined to folders with QDir::filePath, which returns an absolute name unchanged
    // and keeps any separators, so a name with a slash could lead out of the render folder. Dots
    // inside a name are fine: "a..b" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !has_control_character(name);
}

// The checks stop at the first problem, so the user sees one at a time. An empty result is the
// only sign of success.
QString final_render_problem(const FinalRenderSettings& s)
{
    if (!is_single_file_name(s.filename))
        return QCoreApplication::translate("FinalRender",
                                           "The file name \"%1\" must be a single name, without folders.")
            .arg(s.filename);
    // Split into components so that only a whole ".." part is refused: /a/../b fails, while
    // /a/b..c passes.
    const QStringList parts = s.path.split(QLatin1Char('/'));
    if (s.path.isEmpty() || !QDir::isAbsolutePath(s.path) || parts.contains(QStringLiteral("..")) ||
        has_control_character(s.path))
        return QCoreApplication::translate("FinalRender",
                                           "The render folder \"%1\" must be a full path without \"..\".")
            .arg(s.path);
    if (s.firstFrame < 1 || s.lastFrame < s.firstFrame)
        return QCoreApplication::translate("FinalRender",
                                           "The last frame (%1) lies before the first frame (%2).")
            .arg(QString::number(s.lastFrame), QString::number(s.firstFrame));
    // The codec is checked for videos only; for an image sequence a codec left in the record does
    // not matter.
    if (s.IsVideo()) {
        static const QStringList containers = {"avi", "mov", "mkv", "webm"};
        if (!containers.contains(s.format))
            return QCoreApplication::translate("FinalRender", "\"%1\" is no video format.").arg(s.format);
        // The two-argument form of arg() fills both places at once, so a "%2" inside the codec
        // text is not replaced in turn.
        if (!final_render_codecs(s.format).contains(s.codec))
            return QCoreApplication::translate("FinalRender",
                                               "The codec \"%1\" cannot be written into \"%2\".")
                .arg(s.codec, s.format);
    } else {
        static const QStringList images = {"png", "bmp", "jpg", "tif"};
        if (!images.contains(s.format))
            return QCoreApplication::translate("FinalRender", "\"%1\" is no image format.").arg(s.format);
    }
    return QString();
}

QString final_render_frame_file_name(const QString& pattern, const QString& name, const QString& format,
                                     int padding, int frame)
{
    // Padding is a minimum width: with 5, frame 1 gives 00001 and frame 123456 stays whole. A
    // negative width would make arg() align left, so it is raised to 0.
    const QString number = QStringLiteral("%1").arg(frame, std::max(0, padding), 10, QLatin1Char('0'));
    QString out;
    // Inserted text is not scanned again, so a name such as "format" or "a#b" comes out unchanged.
    // Tokens match anywhere, even inside a word: with the name anim, "filename.#" gives
    // fileanim.00001 for frame 1 at padding 5.
    for (int i = 0; i < pattern.size();) {
        if (pattern.midRef(i, 4) == QLatin1String("name")) {
            out += name;
            i += 4;
        } else if (pattern.midRef(i, 6) == QLatin1String("format")) {
            out += format;
            i += 6;
        } else if (pattern.at(i) == QLatin1Char('#')) {
            out += number;
            ++i;
        } else {
            out += pattern.at(i++);
        }
    }
    return out;
}

QString final_render_preview_name(const FinalRenderSettings& s)
{
    if (s.IsVideo())
        return s.filename + QLatin1Char('.') + s.format;
    // Uses the same naming function as any single frame, so "name.#.format" with anim, png,
    // padding 5 and first frame 1 shows anim.00001.png.
    return final_render_frame_file_name(s.ext, s.filename, s.format, s.padding, s.firstFrame);
}

QString final_render_video_path(const FinalRenderSettings& s)
{
    return QDir(s.path).filePath(s.filename + QLatin1Char('.') + s.format);
}

double final_render_frame_rate(const FinalRenderSettings& s)
{
    bool ok = false;
    const double typed = s.fps.trimmed().toDouble(&ok);
    // Zero, negative, infinite and unreadable texts, and rates above 1000, fall through to the
    // animation's rate. " 24 " is accepted as 24 because of the trim.
    if (ok && std::isfinite(typed) && typed > 0.0 && typed <= 1000.0)
        return typed;
    Settings settings;
    settings.beginGroup("animation");
    const double fps = settings.value("fps", 25).toDouble(&ok);
    settings.endGroup();
    // The stored rate can be unusable too; the final 25 guarantees a positive result for the
    // encoder.
    return ok && std::isfinite(fps) && fps > 0.0 ? fps : 25.0;
}

QString final_render_muxer(const QString& format)
{
    // ffmpeg calls the mkv container "matroska"; the other video extensions used here are also its
    // muxer names.
    if (format == QLatin1String("mkv"))
        return QStringLiteral("matroska");
    return format;
}

QList<QStringList> build_encoder_passes(const FinalRenderSettings& s, int width, int height, int frame_count,
                                        const EncoderFiles& files)
{
    const QString& codec = s.codec;
    // The image2 demuxer reads its file name as a printf pattern: a "%" of ours must be doubled.
    QString pattern = QDir(files.frameFolder).filePath(files.frameName);
    // Done before the frame counter is appended, or the counter's own "%" would be doubled as
    // well. The name "50%" gives 50%%.%010d.png, which reads frame 1 from 50%.0000000001.png.
    pattern.replace(QLatin1Char('%'), QStringLiteral("%%"));
    pattern += QStringLiteral(".%010d.png");

    // Order matters: ffmpeg applies options to the next file named, so the image2 format, start
    // number and frame rate must stand before -i, and the frame limit and codec after it. A frame
    // count of 0 or less is raised to 1.
    QStringList common = {"-hide_banner",
                          "-nostdin",
                          "-y",
                          "-f",
                          "image2",
                          "-pattern_type",
                          "sequence",
                          "-start_number",
                          QString::number(s.firstFrame),
                          "-framerate",
                          number_text(final_render_frame_rate(s)),
                          "-i",
                          pattern,
                          "-vframes",
                          QString::number(std::max(1, frame_count)),
                          "-c:v",
                          codec};
    if (codec.contains(QLatin1String("libvpx")))
        common << "-quality"
               << "good"
               << "-cpu-used"
               << "0";

    // An empty pixel format means that no -pix_fmt is passed and ffmpeg chooses. The x265
    // parameters are gathered apart because they must end up joined in a single argument.
    QString pixelFormat;
    QStringList mode;
    QStringList x265Params;
    const QString q = number_text(s.crf);
    bool twoPass = false;
    // Basic mode asks for constant quality and always runs one pass; the other mode plans by
    // bitrate and may run two.
    if (s.basic) {
        if (is_h26x(codec))
            pixelFormat = "yuv420p";
        if (codec.contains(QLatin1String("libvpx"))) {
            // VP8 takes whole quantisers; without a CRF of its own the default one lies outside them.
            const QString qi = QString::number(std::lround(s.crf));
            pixelFormat = "yuv420p";
            // Equal lower and upper limits pin the quantiser: a CRF of 33.2 becomes 33 in all
            // three options.
            mode << "-qmin" << qi << "-qmax" << qi << "-crf" << qi;
        } else if (codec == QLatin1String("huffyuv")) {
            pixelFormat = "yuv422p";
            mode << "-pred"
                 << "median";
        } else {
            mode << "-crf" << q;
        }
    } else {
        if (codec.contains(QLatin1String("libvpx")))
            pixelFormat = "yuv420p";
        // This branch sets no pixel format, profile or level, so for lossless H.264 and H.265 the
        // even-size scaling further down is skipped too.
        if (s.lossless && is_h26x(codec)) {
            if (codec.contains(QLatin1String("265")))
                x265Params << "lossless=1";
            else
                mode << "-qp"
                     << "0";
        } else if (is_h26x(codec)) {
            // A profile or level of the other codec (left over from a change of codec) is not passed on.
            const QString profile = final_render_profiles(codec).contains(s.profile)
                                        ? s.profile
                                        : final_render_default_profile(codec);
            // After a change from libx264 to libx265, the stored "high" and "4.2" are not in the
            // H.265 lists, so "main" and "4.1" are passed instead.
            const QString level =
                final_render_levels(codec).contains(s.level) ? s.level : final_render_default_level(codec);
            // The chroma format must fit the profile: high444 gives yuv444p, high422 gives
            // yuv422p, and names with neither number give yuv420p.
            pixelFormat = profile.contains(QLatin1String("444"))   ? "yuv444p"
                          : profile.contains(QLatin1String("422")) ? "yuv422p"
                                                                   : "yuv420p";
            mode << "-profile:v" << profile;
            // x265 takes its level through its own parameter string, H.264 through ffmpeg's -level
            // option.
            if (codec.contains(QLatin1String("265")))
                x265Params << "level-idc=" + level;
            else
                mode << "-level" << level;
        }
        const QString target = QString::number(s.bitrate) + "M";
        // The rate buffer holds two seconds at the target rate: 8 megabits per second gives 16M.
        const QString buffer = QString::number(2 * s.bitrate) + "M";
        mode << "-b:v" << target;
        // CBR pins the lowest and highest rate to the target. Otherwise the maximum is never below
        // the target: a bitrate of 8 with a maximum of 5 passes 8M.
        if (s.bitrateType == QLatin1String("CBR"))
            mode << "-minrate" << target << "-maxrate" << target << "-bufsize" << buffer;
        else
            mode << "-maxrate" << QString::number(std::max(s.bitrate, s.bitrateMax)) + "M"
                 << "-bufsize" << buffer;
        // The expression forces a key frame whenever the frame number reaches the count forced so
        // far times the interval: with 25 that is frames 0, 25, 50. The interval is kept at 1 or
        // more, where every frame is a key frame.
        if (s.forceKeyframes)
            mode << "-force_key_frames:v"
                 << "expr:gte(n,n_forced*" + QString::number(std::max(1, s.keyframes)) + ")";
        // A constant quantiser has no rate to plan: lossless is always one pass.
        twoPass = s.twoPass && !(s.lossless && is_h26x(codec));
    }
    QStringList pixel;
    // An odd size is scaled by its width, and -2 lets ffmpeg derive an even height from the aspect
    // ratio: 641x480 in yuv420p gets scale=640:-2.
    if (!pixelFormat.isEmpty()) {
        pixel << "-pix_fmt" << pixelFormat;
        // Subsampled chroma needs an even width (and height for 4:2:0).
        if (pixelFormat != QLatin1String("yuv444p") && (width % 2 != 0 || height % 2 != 0))
            pixel << "-vf"
                  << "scale=" + QString::number(std::max(2, width - width % 2)) + ":-2";
    }

    const QString muxer = final_render_muxer(s.format);
    auto x265 = [&](const QStringList& extra) {
        // With nothing to pass the result is empty, so that no bare -x265-params option appears.
        // For pass 1 at level 4.1 the value reads level-idc=4.1:pass=1:stats=x265-pass.log.
        const QStringList all = x265Params + extra;
        return all.isEmpty() ? QStringList() : QStringList{"-x265-params", all.join(QLatin1Char(':'))};
    };
    const bool x265Codec = codec.contains(QLatin1String("265"));
    if (!twoPass)
        return {common + pixel + mode + x265({}) + QStringList{"-f", muxer, files.output}};
    // The pass statistics go to fixed names in the working folder (the run's private folder).
    QStringList first = common + pixel + mode;
    // Copied before the pass options are added, so both passes share the same picture and rate
    // settings; statistics from a differently set first pass would not fit the second.
    QStringList second = first;
    // x265 learns the pass number from its own parameters, while the other encoders take ffmpeg's
    // -pass options.
    if (x265Codec) {
        first += x265({"pass=1", "stats=x265-pass.log"});
        second += x265({"pass=2", "stats=x265-pass.log"});
    } else {
        first << "-pass"
              << "1"
              << "-passlogfile"
              << "pass";
        second << "-pass"
               << "2"
               << "-passlogfile"
               << "pass";
    }
    // Only the statistics of the first pass matter, so its video goes to the null device, where no
    // extension could tell ffmpeg the container; -f names it. The list must be run in order, as
    // the second pass reads what the first wrote.
    first << "-f" << muxer << files.nullDevice;
    second << "-f" << muxer << files.output;
    return {first, second};
}

QString encoder_display_text(const QString& program, const QList<QStringList>& passes)
{
    auto quoted = [](const QString& arg) {
        static const QString plain =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:=,+%*()";
        // An empty argument is quoted as well, since it would otherwise vanish from the text.
        // Spaces, backslashes and letters outside ASCII also lead to quotes.
        const bool safe =
            !arg.isEmpty() && std::all_of(arg.begin(), arg.end(), [](QChar c) { return plain.contains(c); });
        if (safe)
            return arg;
        QString text = arg;
        // A single quote cannot stand inside single quotes in a shell, so the quoted part is
        // closed, an escaped quote added and the part reopened: it's becomes 'it'\''s'.
        text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    };
    QStringList lines;
    // Each pass becomes one line that starts with the program, so a two-pass encode reads as two
    // commands.
    for (const QStringList& pass : passes) {
        QStringList words = {quoted(program)};
        for (const QString& arg : pass)
            words << quoted(arg);
        lines << words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}
