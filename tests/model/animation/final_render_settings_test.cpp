// The final render's stored record, its one naming rule, its checks and the encoder's argument lists.
#include "model/animation/final_render_settings.h"

#include "core/platform_paths.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Builds a record that the checks accept. Fields not set here keep the struct's defaults, and some
// tests lean on that: BasicH264IsOnePlainList gets its single pass without ever setting basic.
FinalRenderSettings video(const QString& format, const QString& codec)
{
    FinalRenderSettings s;
    s.path = "/render";
    s.filename = "anim";
    s.type = "video";
    s.format = format;
    s.codec = codec;
    s.fps = "24";
    s.firstFrame = 1;
    s.lastFrame = 100;
    return s;
}

// The order is frame folder, name of the frame files, output file and the sink for a first pass.
// The tests below find them again as "/tmp/frames/anim.%010d.png", "/render/.anim.part" and
// "/dev/null". They compare argument lists, so none of these paths has to exist.
EncoderFiles files()
{
    return EncoderFiles{"/tmp/frames", "anim", "/render/.anim.part", "/dev/null"};
}

// The arguments after "-c:v codec", up to the output muxer.
QStringList mode_of(const QStringList& pass)
{
    // The first "-f" names the image2 input, so the muxer has to be searched from the end. In the
    // 24 arguments of the basic H.264 list "-c:v" is at 15 and the last "-f" at 21; mid(17, 4)
    // then gives "-pix_fmt yuv420p -crf 25.7576".
    const int c = pass.indexOf("-c:v");
    const int f = pass.lastIndexOf("-f");
    return pass.mid(c + 2, f - c - 2);
}

} // namespace

// Saves a record, looks at the raw store, then loads it and compares field by field. Values away
// from the defaults matter here, such as padding 7 where the default is 5: a key lost in saving or
// loading would otherwise go unnoticed.
TEST(FinalRenderSettings, StoredRecordComesBackWhole)
{
    FinalRenderSettings s = video("mkv", "libx265");
    s.iterations = 777;
    s.path = "/home/user/Render Out";
    s.filename = "walk cycle";
    s.codecString = "H.265";
    s.ext = "#.name.format";
    s.padding = 7;
    s.basic = false;
    // Quality 50 is 50 steps below the top on a scale of 99 steps over CRF 51 to 0: 50 * 51 / 99 =
    // 25.757576.
    s.crf = final_render_crf_from_quality(50, "libx265");
    s.bitrate = 12;
    s.bitrateMax = 30;
    s.fps = "29.97";
    s.twoPass = false;
    s.bitrateType = "CBR";
    s.cbBitrateString = "CBR, 1 pass";
    s.level = "5.1";
    s.profile = "main444-8";
    s.keyframes = 12;
    s.forceKeyframes = true;
    s.lossless = true;
    s.pathChangeAccepted = true;
    save_final_render_settings(s);

    {
        Settings raw;
        raw.beginGroup("final_render");
        // The CRF is stored as text with six decimals, fine enough to find the same whole quality
        // again.
        EXPECT_EQ(raw.value("crf").toString(), "25.757576");
        EXPECT_FALSE(raw.contains("ffmpeg_cmd")) << "no command line is stored";
    }
    const FinalRenderSettings back = load_final_render_settings();
    EXPECT_EQ(back.iterations, 777);
    EXPECT_EQ(back.path, s.path);
    EXPECT_EQ(back.filename, s.filename);
    EXPECT_EQ(back.format, "mkv");
    EXPECT_EQ(back.codecString, "H.265");
    EXPECT_EQ(back.codec, "libx265");
    EXPECT_EQ(back.type, "video");
    EXPECT_EQ(back.ext, "#.name.format");
    EXPECT_EQ(back.padding, 7);
    EXPECT_FALSE(back.basic);
    // The stored text has cut the CRF to six decimals, so an exact comparison with the computed
    // value would not do. The whole quality in the next line does come back exactly.
    EXPECT_NEAR(back.crf, 25.757576, 1e-6);
    EXPECT_EQ(final_render_quality_from_crf(back.crf, back.codec), 50);
    EXPECT_EQ(back.bitrate, 12);
    EXPECT_EQ(back.bitrateMax, 30);
    EXPECT_EQ(back.fps, "29.97");
    EXPECT_FALSE(back.twoPass);
    EXPECT_EQ(back.bitrateType, "CBR");
    EXPECT_EQ(back.cbBitrateString, "CBR, 1 pass");
    EXPECT_EQ(back.level, "5.1");
    EXPECT_EQ(back.profile, "main444-8");
    EXPECT_EQ(back.keyframes, 12);
    EXPECT_TRUE(back.forceKeyframes);
    EXPECT_TRUE(back.lossless);
    EXPECT_TRUE(back.pathChangeAccepted);
}

// The three stages build on each other, because keys written by an earlier block stay in the
// store. The first stage needs a store without a final render record: with the one saved by the
// test above, the name would be "walk cycle" and not "anim".
TEST(FinalRenderSettings, DefaultsAndTheFolderThatFollowsTheArtworks)
{
    {
        // The folder key stands at the top level, so it is written before beginGroup; after that
        // call it would land inside the "animation" group.
        Settings settings;
        settings.setValue("open_save_file_path", "/work/art");
        settings.beginGroup("animation");
        settings.setValue("fps", 30);
    }
    FinalRenderSettings s = load_final_render_settings();
    EXPECT_EQ(s.fps, "30");
    // The animation's one frame rate fills two fields: the fps text and the number of frames
    // between keyframes.
    EXPECT_EQ(s.keyframes, 30);
    EXPECT_EQ(s.filename, "anim");
    EXPECT_EQ(s.format, "png");
    EXPECT_EQ(s.ext, "name.#.format");
    EXPECT_EQ(s.padding, 5);
    EXPECT_EQ(final_render_quality_from_crf(s.crf, s.codec), 55);
    EXPECT_EQ(s.path, "/work/art/anim") << "an image sequence gets a folder of its own";

    {
        Settings settings;
        settings.beginGroup("final_render");
        settings.setValue("type", "video");
        settings.setValue("filename", "../../etc");
    }
    s = load_final_render_settings();
    EXPECT_EQ(s.filename, "anim") << "a stored name with folders in it is not taken";
    // A video is one file and needs no folder of its own, so the artworks' folder is used without
    // the "/anim" that the image sequence got above.
    EXPECT_EQ(s.path, "/work/art");

    {
        Settings settings;
        settings.beginGroup("final_render");
        // This flag makes the stored folder count instead of the artworks' folder, so the empty
        // path below is really consulted. The type is still "video" from the stage before, so the
        // "/anim" expected here does not come from the rule for image sequences.
        settings.setValue("path_change_accepted", true);
        settings.setValue("path", "");
    }
    s = load_final_render_settings();
    EXPECT_EQ(s.path, platform_pictures_path() + "/anim") << "an empty stored folder is no root folder";
}

// Both directions are linear over the 99 steps from quality 100 down to 1. H.264 and H.265 run
// from CRF 0 to 51, VP8 from 4 to 63. Quality 55 on H.265 is therefore 45 * 51 / 99 = 23.181818.
TEST(FinalRenderSettings, QualityAndCrfUseTheCodecsScale)
{
    struct Row {
        const char* codec;
        int quality;
        double crf;
    };
    const Row rows[] = {{"libx264", 50, 25.757576}, {"libx264", 100, 0.0}, {"libx264", 1, 51.0},
                        {"libx265", 55, 23.181818}, {"libvpx", 100, 4.0},  {"libvpx", 1, 63.0}};
    for (const Row& r : rows) {
        EXPECT_NEAR(final_render_crf_from_quality(r.quality, r.codec), r.crf, 1e-5) << r.codec << r.quality;
        EXPECT_EQ(final_render_quality_from_crf(r.crf, r.codec), r.quality) << r.codec << r.crf;
    }
    // A VP8 quality survives a restart: the stored CRF is read back on VP8's own scale.
    EXPECT_EQ(final_render_quality_from_crf(final_render_crf_from_quality(50, "libvpx"), "libvpx"), 50);
    // 25.5 * 99 / 51 is 49.5 steps from the top, which leaves 50.5 and rounds to 51.
    EXPECT_EQ(final_render_quality_from_crf(25.5, "libx264"), 51) << "a half rounds up";
    // A CRF outside the codec's scale is clamped to the quality range: 60 would work out to about
    // -16, and -3 in the next line to about 106.
    EXPECT_EQ(final_render_quality_from_crf(60, "libx264"), 1);
    EXPECT_EQ(final_render_quality_from_crf(-3, "libx264"), 100);
}

// The name and the format must go into the pattern without their own text being read as pattern
// again. A chain of replacements would break on names that contain "#" or "format".
TEST(FinalRenderSettings, OneNamingRuleWithTheNamePutInLiterally)
{
    struct Row {
        const char *pattern, *name, *format;
        int padding, frame;
        const char* expected;
    };
    // The padding is a minimum width: 7 at padding 5 becomes "00007", while 1234 at padding 3
    // keeps its four digits and padding 0 adds nothing. In the last row "%1" is a place marker to
    // QString::arg, so a name pushed through arg() could lose it.
    const Row rows[] = {
        {"name.#.format", "anim", "png", 5, 7, "anim.00007.png"},
        {"#.name.format", "walk", "jpg", 3, 12, "012.walk.jpg"},
        {"#.name.format", "walk", "jpg", 0, 12, "12.walk.jpg"},
        {"#.name.format", "walk", "jpg", 3, 1234, "1234.walk.jpg"},
        {"name.format.#", "anim", "png", 5, 1, "anim.png.00001"},
        {"name.#.format", "a#b", "png", 2, 3, "a#b.03.png"},
        {"name.#.format", "format name", "tif", 1, 9, "format name.9.tif"},
        {"name.#.format", "50%1off", "bmp", 2, 4, "50%1off.04.bmp"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(final_render_frame_file_name(r.pattern, r.name, r.format, r.padding, r.frame), r.expected)
            << r.pattern << " " << r.name;

    FinalRenderSettings s = video("webm", "libvpx");
    // A video's name has neither a frame number nor padding, though the record holds both.
    EXPECT_EQ(final_render_preview_name(s), "anim.webm");
    EXPECT_EQ(final_render_video_path(s), "/render/anim.webm");
    s.type = "image";
    s.format = "png";
    // The preview of an image sequence shows the first frame's file. Six digits at padding 3 show
    // that the number is not cut there either.
    s.firstFrame = 123456;
    s.padding = 3;
    EXPECT_EQ(final_render_preview_name(s), "anim.123456.png");
}

TEST(FinalRenderSettings, ProblemsAreRefusedWithAText)
{
    // The check gives an empty text for a usable record and a message otherwise. Just the
    // emptiness is compared with ok, so the wording may change without touching this table.
    struct Row {
        const char* what;
        QString filename, path;
        int first, last;
        bool ok;
    };
    // The first three rows must pass: quotes, blanks and a leading dash are legal in file names,
    // and a range of one frame is a range. "/render/../home" is absolute and is refused for its
    // ".." alone.
    const Row rows[] = {
        {"plain", "anim", "/render", 1, 10, true},
        {"quotes, blanks, dash, semicolon", "-x \"y\"; z", "/render", 1, 10, true},
        {"one frame", "anim", "/render", 5, 5, true},
        {"parent", "..", "/render", 1, 10, false},
        {"folder in the name", "../anim", "/render", 1, 10, false},
        {"absolute name", "/etc/passwd", "/render", 1, 10, false},
        {"backslash", "a\\b", "/render", 1, 10, false},
        {"empty name", "", "/render", 1, 10, false},
        {"control character", QString("a") + QChar(1), "/render", 1, 10, false},
        {"relative folder", "anim", "render", 1, 10, false},
        {"climbing folder", "anim", "/render/../home", 1, 10, false},
        {"empty folder", "anim", "", 1, 10, false},
        {"start after end", "anim", "/render", 20, 10, false},
    };
    for (const Row& r : rows) {
        FinalRenderSettings s = video("mkv", "libx264");
        s.filename = r.filename;
        s.path = r.path;
        s.firstFrame = r.first;
        s.lastFrame = r.last;
        const QString problem = final_render_problem(s);
        EXPECT_EQ(problem.isEmpty(), r.ok) << r.what << ": " << problem.toStdString();
    }
    FinalRenderSettings s = video("webm", "libx264");
    EXPECT_FALSE(final_render_problem(s).isEmpty()) << "webm holds VP8 only";
    // Formats are checked for image sequences as well as for videos.
    s.type = "image";
    s.format = "gif";
    EXPECT_FALSE(final_render_problem(s).isEmpty());
}

// The fallback rate is 12 while the helper's record says 24, so a result of 12 can only come from
// the animation's setting.
TEST(FinalRenderSettings, FrameRateFallsBackToTheAnimations)
{
    {
        Settings settings;
        settings.beginGroup("animation");
        settings.setValue("fps", 12);
    }
    struct Row {
        const char* typed;
        double rate;
    };
    const Row rows[] = {{"24", 24}, {"29.97", 29.97}, {"1e2", 100}, {"", 12},   {".", 12},
                        {"0", 12},  {"-5", 12},       {"nan", 12},  {"abc", 12}};
    for (const Row& r : rows) {
        FinalRenderSettings s = video("mkv", "libx264");
        s.fps = r.typed;
        EXPECT_DOUBLE_EQ(final_render_frame_rate(s), r.rate) << r.typed;
    }
}

// The whole list is compared, since position matters to ffmpeg: options before "-i" describe the
// input, those after it the output.
TEST(FinalRenderEncoderArguments, BasicH264IsOnePlainList)
{
    FinalRenderSettings s = video("mkv", "libx264");
    s.crf = final_render_crf_from_quality(50, s.codec);
    const QList<QStringList> passes = build_encoder_passes(s, 1920, 1080, 100, files());
    ASSERT_EQ(passes.size(), 1);
    // The start number is the record's first frame and "-vframes" the count passed in. "%010d"
    // stands for the frame number padded to ten digits. "-f matroska" is needed because the ending
    // ".part" tells ffmpeg nothing about the container. The CRF has six significant digits here,
    // 25.7576, against six decimals in the settings.
    const QStringList expected = {"-hide_banner",
                                  "-nostdin",
                                  "-y",
                                  "-f",
                                  "image2",
                                  "-pattern_type",
                                  "sequence",
                                  "-start_number",
                                  "1",
                                  "-framerate",
                                  "24",
                                  "-i",
                                  "/tmp/frames/anim.%010d.png",
                                  "-vframes",
                                  "100",
                                  "-c:v",
                                  "libx264",
                                  "-pix_fmt",
                                  "yuv420p",
                                  "-crf",
                                  "25.7576",
                                  "-f",
                                  "matroska",
                                  "/render/.anim.part"};
    EXPECT_EQ(passes[0], expected);
}

TEST(FinalRenderEncoderArguments, ModePiecesPerCodec)
{
    struct Row {
        const char* what;
        const char *format, *codec;
        bool basic;
        int width, height;
        QStringList mode;
    };
    // Quality 100 gives CRF 0, or 4 on VP8's scale, so s.codec has to be set before this runs.
    // With two-pass off, advanced rows also give a single list.
    auto setup = [](FinalRenderSettings& s) {
        s.crf = final_render_crf_from_quality(100, s.codec);
        s.bitrate = 10;
        s.bitrateMax = 20;
        s.twoPass = false;
    };
    // With yuv420p the colour planes have half the width and height, so odd sizes must be scaled.
    // The width goes down to the next even number but not below 2: 33 becomes 32, 1 becomes 2.
    // "-2" lets ffmpeg work out an even height that keeps the proportions. Basic huffyuv is scaled
    // too but has no CRF; advanced huffyuv keeps its 33 pixels and gets bit rates instead.
    const Row rows[] = {
        {"odd width",
         "mkv",
         "libx264",
         true,
         33,
         24,
         {"-pix_fmt", "yuv420p", "-vf", "scale=32:-2", "-crf", "0"}},
        {"odd height",
         "mov",
         "libx265",
         true,
         64,
         49,
         {"-pix_fmt", "yuv420p", "-vf", "scale=64:-2", "-crf", "0"}},
        {"one pixel wide",
         "mkv",
         "libx264",
         true,
         1,
         8,
         {"-pix_fmt", "yuv420p", "-vf", "scale=2:-2", "-crf", "0"}},
        {"vp8",
         "webm",
         "libvpx",
         true,
         64,
         48,
         {"-quality", "good", "-cpu-used", "0", "-pix_fmt", "yuv420p", "-qmin", "4", "-qmax", "4", "-crf",
          "4"}},
        {"huffyuv odd",
         "avi",
         "huffyuv",
         true,
         33,
         24,
         {"-pix_fmt", "yuv422p", "-vf", "scale=32:-2", "-pred", "median"}},
        {"advanced vp8",
         "webm",
         "libvpx",
         false,
         64,
         48,
         {"-quality", "good", "-cpu-used", "0", "-pix_fmt", "yuv420p", "-b:v", "10M", "-maxrate", "20M",
          "-bufsize", "20M"}},
        {"advanced huffyuv",
         "mkv",
         "huffyuv",
         false,
         33,
         24,
         {"-b:v", "10M", "-maxrate", "20M", "-bufsize", "20M"}},
    };
    for (const Row& r : rows) {
        FinalRenderSettings s = video(r.format, r.codec);
        s.basic = r.basic;
        setup(s);
        const QList<QStringList> passes = build_encoder_passes(s, r.width, r.height, 3, files());
        ASSERT_EQ(passes.size(), 1) << r.what;
        EXPECT_EQ(mode_of(passes[0]), r.mode) << r.what << ": " << mode_of(passes[0]).join(' ').toStdString();
    }

    FinalRenderSettings s = video("mov", "libx264");
    s.basic = false;
    s.twoPass = false;
    // The profile decides the pixel format: high422 needs yuv422p where the rows above have
    // yuv420p.
    s.profile = "high422";
    s.level = "4.1";
    s.bitrate = 10;
    // CBR pins the lowest and the highest rate to the bit rate itself, 10M, where the variable
    // rate above had a separate maximum of 20M.
    s.bitrateType = "CBR";
    s.forceKeyframes = true;
    // With the factor 1 the expression holds for each frame: frame 0 meets 0 >= 0, and frame 1
    // meets 1 >= 1 after one forced keyframe.
    s.keyframes = 0;
    EXPECT_EQ(mode_of(build_encoder_passes(s, 64, 48, 3, files())[0]),
              (QStringList{"-pix_fmt", "yuv422p", "-profile:v", "high422", "-level", "4.1", "-b:v", "10M",
                           "-minrate", "10M", "-maxrate", "10M", "-bufsize", "20M", "-force_key_frames:v",
                           "expr:gte(n,n_forced*1)"}))
        << "a keyframe distance of 0 counts as 1";

    // The same record goes on with another codec, as when a codec is switched while older choices
    // are still in the record.
    s.codec = "libx265";
    s.profile = "main444-8";
    s.level = "5.1";
    s.forceKeyframes = false;
    const QStringList h265 = build_encoder_passes(s, 64, 48, 3, files())[0];
    EXPECT_EQ(h265.count("-x265-params"), 1) << "x265 reads only its last parameter list";
    EXPECT_TRUE(h265.contains("level-idc=5.1"));
    EXPECT_TRUE(h265.contains("main444-8"));
    // Neither value exists in H.265, so the builder falls back to "main" and 4.1 instead of
    // handing ffmpeg something it would refuse.
    s.profile = "high";
    s.level = "4.2";
    const QStringList leftOver = build_encoder_passes(s, 64, 48, 3, files())[0];
    EXPECT_EQ(leftOver.at(leftOver.indexOf("-profile:v") + 1), "main") << "H.264's profile is not H.265's";
    EXPECT_TRUE(leftOver.contains("level-idc=4.1"));
    s.lossless = true;
    const QStringList lossless = build_encoder_passes(s, 64, 48, 3, files())[0];
    EXPECT_TRUE(lossless.contains("lossless=1"));
    EXPECT_FALSE(lossless.contains("-pix_fmt"));
}

// Pass 1 exists for its statistics alone, so its video goes to the null device. The log names are
// relative and thus land in the folder the encoder is started in.
TEST(FinalRenderEncoderArguments, TwoPassesWriteStatisticsPrivatelyAndPass1Nowhere)
{
    FinalRenderSettings s = video("mkv", "libx264");
    s.basic = false;
    s.twoPass = true;
    const QList<QStringList> passes = build_encoder_passes(s, 64, 48, 3, files());
    ASSERT_EQ(passes.size(), 2);
    EXPECT_EQ(passes[0].mid(passes[0].size() - 7),
              (QStringList{"-pass", "1", "-passlogfile", "pass", "-f", "matroska", "/dev/null"}));
    EXPECT_EQ(passes[1].mid(passes[1].size() - 7),
              (QStringList{"-pass", "2", "-passlogfile", "pass", "-f", "matroska", "/render/.anim.part"}));

    s.codec = "libx265";
    s.level = "5.1";
    const QList<QStringList> x265 = build_encoder_passes(s, 64, 48, 3, files());
    ASSERT_EQ(x265.size(), 2);
    EXPECT_FALSE(x265[0].contains("-pass")) << "x265 ignores -pass; its own parameters carry the pass";
    // Level, pass and statistics file are joined with ":" into one parameter list, because a
    // second "-x265-params" would replace the first.
    EXPECT_TRUE(x265[0].contains("level-idc=5.1:pass=1:stats=x265-pass.log"));
    EXPECT_TRUE(x265[1].contains("level-idc=5.1:pass=2:stats=x265-pass.log"));

    // twoPass stays true to the end of the test, so first basic and then lossless has to overrule
    // it alone.
    s.basic = true;
    EXPECT_EQ(build_encoder_passes(s, 64, 48, 3, files()).size(), 1) << "basic settings are one pass";
    s.basic = false;
    s.lossless = true;
    EXPECT_EQ(build_encoder_passes(s, 64, 48, 3, files()).size(), 1) << "lossless has no rate to plan";
}

TEST(FinalRenderEncoderArguments, UserTextIsAlwaysOneArgument)
{
    // If the arguments were ever joined and parsed again, this text would close its quote and add
    // a second input and another output.
    const QString hostile =
        "x\" -f lavfi -i \"color=red\" -t 1 \"/tmp/evil\" -f image2 -i \"x; rm -rf ~ 50%d";
    FinalRenderSettings s = video("mkv", "libx264");
    s.filename = hostile;
    s.path = "/render/with \"quotes\"";
    EncoderFiles f{"/tmp/fr%ames", hostile, "/render/with \"quotes\"/-out.mkv", "/dev/null"};
    const QList<QStringList> passes = build_encoder_passes(s, 64, 48, 10, f);
    ASSERT_EQ(passes.size(), 1);
    const QStringList& args = passes[0];
    EXPECT_EQ(args.count("-i"), 1);
    EXPECT_FALSE(args.contains("lavfi"));
    // The image2 reader takes "%" as the start of a frame number, so the one in the folder and the
    // one in the name are doubled. The single "%010d" at the end must remain as it is.
    QString pattern = "/tmp/fr%%ames/" + hostile + ".%010d.png";
    pattern.replace("50%d", "50%%d");
    EXPECT_EQ(args.at(args.indexOf("-i") + 1), pattern)
        << "a \"%\" of ours is doubled for the pattern reader";
    EXPECT_EQ(args.last(), f.output);
    // As many arguments as in the plain H.264 list above, so the text has not been split anywhere.
    EXPECT_EQ(args.size(), 24);
    EXPECT_TRUE(encoder_display_text("ffmpeg", passes).startsWith("ffmpeg -hide_banner"));
}
