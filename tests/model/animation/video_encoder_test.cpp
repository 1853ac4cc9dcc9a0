// The encoder run: progress records, passes, failures, the time limit and Cancel against a fake encoder
// script, and every offered video format against the real ffmpeg, checked with ffprobe.
#include "model/animation/animation_frame_folder.h"
#include "model/animation/final_render_settings.h"
#include "model/animation/video_encoder.h"

#include "core/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>

namespace {

// CANCELLED as the starting value matches neither DONE nor FAILED, so a run that never reported
// cannot pass for either. The finished flag tells such a run from a real cancellation.
struct Outcome {
    VideoEncoder::Result result = VideoEncoder::CANCELLED;
    QString message;
    QString details;
    bool finished = false;
};

// Runs the job to its end in the event loop (at most 20 s).
Outcome run(VideoEncoder& encoder, const VideoEncoder::Job& job)
{
    Outcome out;
    // Connected before Start, because Finished can already be emitted inside that call, for
    // instance when the program cannot be started.
    QObject::connect(&encoder, &VideoEncoder::Finished,
                     [&out](VideoEncoder::Result r, const QString& m, const QString& d) {
                         out = Outcome{r, m, d, true};
                     });
    QSignalSpy spy(&encoder, &VideoEncoder::Finished);
    encoder.Start(job);
    // The spy waits for a further signal. If Finished has already come, waiting would use up the
    // full 20 s for nothing.
    if (!out.finished)
        spy.wait(20000);
    return out;
}

// A stand-in encoder: appends its arguments (one per line, then "--") to args.txt in its working folder,
// writes its pid, then runs the given shell body.
QString fake_encoder(const QTemporaryDir& dir, const QString& body)
{
    // The script itself may lie anywhere, but args.txt and pid.txt go to the folder it is started
    // in. fake_job makes both the same folder, so the tests find them through dir.
    const QString path = dir.filePath("fake-ffmpeg");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QTextStream out(&f);
    // The argument is handed to printf as data for '%s', so a "%" or a backslash in it is logged
    // unchanged. Appending keeps the log of pass 1 when pass 2 starts. "$$" is the shell that runs
    // the body, which is the very process the encoder started.
    out << "#!/bin/bash\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> args.txt; done; echo -- >> args.txt\n"
        << "echo $$ > pid.txt\n"
        << body << "\n";
    // Closing writes out the text still held by the stream. It must also happen before the start,
    // since Linux refuses to execute a file that is open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The passes carry just enough arguments to tell them apart: "-pass 1 out.part", "-pass 2
// out.part". The scripts write to "out.part" relative to the working folder, which is the same
// file as partialOutput. The default of 10 frames fits the scripts that report "frame=   10".
VideoEncoder::Job fake_job(const QTemporaryDir& dir, const QString& body, int passes = 1, int frames = 10)
{
    VideoEncoder::Job job;
    job.program = fake_encoder(dir, body);
    for (int i = 0; i < passes; ++i)
        job.passes << QStringList{"-pass", QString::number(i + 1), "out.part"};
    job.workFolder = dir.path();
    job.partialOutput = dir.filePath("out.part");
    job.finalOutput = dir.filePath("out.mkv");
    job.frameCount = frames;
    return job;
}

// Encoding needs ffmpeg and checking the result needs ffprobe, so the tests are skipped unless
// both are on the search path.
bool have_ffmpeg()
{
    return !QStandardPaths::findExecutable("ffmpeg").isEmpty() &&
           !QStandardPaths::findExecutable("ffprobe").isEmpty();
}

struct Probe {
    QString codec;
    int width = 0, height = 0, frames = 0;
};

// "-count_frames" has ffprobe decode the stream, so the count is that of frames really there and
// not a number from the header. If ffprobe fails, the codec stays empty and the numbers 0, which
// no test expects.
Probe probe(const QString& file)
{
    QProcess p;
    // "default=nw=1" prints bare "key=value" lines without section marks around them, which is
    // what the loop below takes apart.
    p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1", file});
    p.waitForFinished(20000);
    Probe r;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("codec_name="))
            r.codec = value;
        else if (line.startsWith("width="))
            r.width = value.toInt();
        else if (line.startsWith("height="))
            r.height = value.toInt();
        else if (line.startsWith("nb_read_frames="))
            r.frames = value.toInt();
    }
    return r;
}

// Frame index of a video decoded to an RGB image.
QImage decode_frame(const QString& video, int index, const QString& folder)
{
    // The index counts from 0 within the video, whatever number the frame had in the render. The
    // comma in eq() is escaped because a plain one would end the filter. If decoding fails, the
    // file is missing and the returned image is null, which mean_difference rates as wholly
    // different.
    const QString out = QDir(folder).filePath(QString("decoded-%1.png").arg(index));
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i", video, "-vf",
                       QString("select=eq(n\\,%1)").arg(index), "-vframes", "1", out});
    p.waitForFinished(20000);
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per channel over the image, 0..255.
double mean_difference(const QImage& a, const QImage& b)
{
    // A null image or another size counts as the largest difference. This also keeps the division
    // below from meeting an empty image.
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel: at 64x48 the sum is divided by 9216. A single channel that is off
    // by 12 everywhere gives a mean of 4.
    return sum / (3.0 * a.width() * a.height());
}

// A frame that differs from its neighbours: a gradient with a moving block.
QImage test_frame(int w, int h, int n)
{
    // The width must be at least 2, since the block's position is taken modulo w / 2. At width 64
    // the block is 21 pixels wide and starts at 7, 14, 21, 28 and 3 for frames 1 to 5, so no two
    // of them are alike.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, 128, 255));
    QPainter p(&image);
    p.fillRect((n * 7) % (w / 2), h / 4, w / 3, h / 2, QColor(240, 240, 30));
    return image;
}

// Encodes frames 1..count of the record with the real ffmpeg into the record's video file.
Outcome encode(const FinalRenderSettings& s, int w, int h, int count, AnimationFrameFolder& frames,
               QTemporaryDir& work)
{
    // Saves the frames, builds the passes and runs them, the way from record to video. The count
    // is passed separately from the record's lastFrame, so callers have to keep the two in step.
    for (int n = s.firstFrame; n < s.firstFrame + count; ++n) {
        QString error;
        // The frames are saved under the record's file name, and the same name goes into
        // EncoderFiles below. With two different names the encoder would find no input.
        EXPECT_TRUE(frames.Save(test_frame(w, h, n), s.filename, n, &error)) << error.toStdString();
    }
    VideoEncoder::Job job;
    job.program = video_encoder_program();
    // The passes run here, so statistics with relative names stay in this folder. The unfinished
    // video is put here too and reaches the record's folder only under its final name.
    job.workFolder = work.path();
    job.finalOutput = final_render_video_path(s);
    job.partialOutput = work.filePath("partial");
    job.passes = build_encoder_passes(
        s, w, h, count, EncoderFiles{frames.Path(), s.filename, job.partialOutput, QProcess::nullDevice()});
    // The run is judged by this count: an encoder that ends without reporting its last frame has
    // failed.
    job.frameCount = count;
    job.passTimeLimitMs = 20000;
    VideoEncoder encoder;
    return run(encoder, job);
}

// Like the record of a short render into a real folder. Quality is converted with the codec's own
// scale, so codec and CRF belong together; a test that changes the codec later keeps the old CRF.
FinalRenderSettings video_record(const QString& folder, const QString& format, const QString& codec)
{
    FinalRenderSettings s;
    s.path = folder;
    s.filename = "anim";
    s.type = "video";
    s.format = format;
    s.codec = codec;
    s.fps = "24";
    s.firstFrame = 1;
    s.lastFrame = 3;
    s.crf = final_render_crf_from_quality(90, codec);
    s.twoPass = false;
    return s;
}

} // namespace

// ffmpeg rewrites its progress line with "\r", and the pipe delivers it in pieces of any size. The
// parser must join the pieces and keep the newest number; -1 means that none has been seen.
TEST(EncoderProgressParser, ReadsTheLastRecordWhateverTheChunks)
{
    struct Row {
        const char* what;
        QList<QByteArray> chunks;
        int expected;
    };
    // ffmpeg pads the number to five places, so from 10000 on no blank follows "frame=". In the
    // fourth row the second piece ends at "1000"; reading it at once would give 1000 instead of
    // 10000.
    const Row rows[] = {
        {"padded", {"frame=   50 fps=0.0 q=-1.0 size=  1kB time=00:00:02.00 bitrate=1kbits/s\r"}, 50},
        {"no blank from 10000 on", {"frame=10001 fps=200 q=28.0 size=   9000kB\r"}, 10001},
        {"two records in one chunk", {"frame=    9 fps=0.0 q=0.0\rframe=   10 fps=9.1 q=0.0\r"}, 10},
        {"cut in the middle", {"fra", "me=1000", "0 fps=1\r"}, 10000},
        {"other text first", {"Press [q] to stop, [?] for help\nframe=    7 fps=0.0\n"}, 7},
        {"no progress", {"Input #0, image2, from 'x':\n", "  Duration: 00:00:01\n"}, -1},
    };
    for (const Row& r : rows) {
        // A new parser for each row, because it holds back unfinished text from one Feed to the
        // next.
        EncoderProgressParser parser;
        for (const QByteArray& c : r.chunks)
            parser.Feed(c);
        EXPECT_EQ(parser.Finish(), r.expected) << r.what;
    }
    EncoderProgressParser unfinished;
    // No "\r" or "\n" has ended the record yet, so Feed does not report the 12.
    EXPECT_EQ(unfinished.Feed("frame=  12 fps"), -1) << "a record counts once it has ended";
    EXPECT_EQ(unfinished.Finish(), 12) << "or once the stream has ended";
}

TEST(VideoEncoder, TheLastFrameOfATenThousandFrameRenderIsSeen)
{
    QTemporaryDir dir;
    // All records are written at full speed, so the reads cut them at arbitrary places. "%5d"
    // imitates the padding of ffmpeg and leaves no blank at 10000.
    const QString body =
        "for ((i=1; i<=10000; i++)); do printf 'frame=%5d fps=25 q=28.0 size=1kB\\r' $i >&2; done\n"
        "echo done > out.part; exit 0";
    VideoEncoder encoder;
    QList<int> seen;
    QObject::connect(&encoder, &VideoEncoder::Progress, [&seen](int frames, int) { seen << frames; });
    // The frame count equals the last record. DONE therefore depends on that record being read,
    // even when it arrives right before the process ends.
    const Outcome out = run(encoder, fake_job(dir, body, 1, 10000));
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.result, VideoEncoder::DONE) << out.message.toStdString();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 10000);
    // On success the partial file becomes the final one, so the first must exist and the second
    // must be gone.
    EXPECT_TRUE(QFile::exists(dir.filePath("out.mkv")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.part")));
}

// Whatever goes wrong, an earlier video under the final name must stay as it was, because a new
// one takes its place only after the last pass has succeeded.
TEST(VideoEncoder, FailuresKeepTheOldVideoAndDeleteThePartialOne)
{
    struct Row {
        const char* what;
        QString body;
        int passes;
        int timeLimitMs;
        const char* message;
        int starts; // how many passes were started
    };
    // Reports all 10 frames and leaves a partial file, so the rows that use it fail through the
    // way the process ends and not through missing frames.
    const QString progress = "printf 'frame=   10 fps=1\\r' >&2; echo partial > out.part;";
    // In the second row the encoder exits with 0 but has reported 9 of 10 frames, which must still
    // count as a failure. When pass 1 of 2 fails, pass 2 must not start, hence one start. In the
    // last row 300 ms run out long before the 20 s of sleep.
    const Row rows[] = {
        {"exit 1", progress + "exit 1", 1, 0, "Encoding failed", 1},
        {"no last frame", "printf 'frame=    9 fps=1\\r' >&2; echo partial > out.part; exit 0", 1, 0,
         "Encoding failed", 1},
        {"crash", progress + "kill -9 $$", 1, 0, "Encoding failed", 1},
        {"pass 1 fails", progress + "exit 1", 2, 0, "Encoding failed", 1},
        {"too slow", "echo partial > out.part; sleep 20", 1, 300, "longer than", 1},
    };
    for (const Row& r : rows) {
        QTemporaryDir dir;
        // Written to the path that fake_job uses as finalOutput, before the run starts.
        QFile old(dir.filePath("out.mkv"));
        old.open(QIODevice::WriteOnly);
        old.write("the user's earlier video");
        old.close();
        VideoEncoder::Job job = fake_job(dir, r.body, r.passes);
        // The rows with 0 must end in "Encoding failed" and not in "longer than", so 0 may not be
        // taken as a limit that has run out at once.
        job.passTimeLimitMs = r.timeLimitMs;
        VideoEncoder encoder;
        const Outcome out = run(encoder, job);
        ASSERT_TRUE(out.finished) << r.what;
        EXPECT_EQ(out.result, VideoEncoder::FAILED) << r.what;
        EXPECT_TRUE(out.message.contains(r.message)) << r.what << ": " << out.message.toStdString();
        EXPECT_FALSE(QFile::exists(job.partialOutput)) << r.what;
        QFile kept(job.finalOutput);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << r.what;
        EXPECT_EQ(kept.readAll(), QByteArray("the user's earlier video")) << r.what;
        QFile args(dir.filePath("args.txt"));
        args.open(QIODevice::ReadOnly);
        // The script ends each argument list with a line "--", so their number is the number of
        // processes started.
        EXPECT_EQ(QString::fromUtf8(args.readAll()).count("--\n"), r.starts) << r.what;
    }
}

TEST(VideoEncoder, TwoPassesRunInOrderAndArgumentsArriveUntouched)
{
    QTemporaryDir dir;
    const QString body = "printf 'frame=   10 fps=1\\r' >&2; echo video > out.part; exit 0";
    VideoEncoder::Job job = fake_job(dir, body, 2);
    // A shell anywhere on the way would expand "$(touch pwned)" and the backquotes, and "pwned"
    // would appear in the working folder.
    const QString hostile = "x\" -f lavfi -i \"color=red\"; rm -rf ~ $(touch pwned) `id` 50%d";
    // Added to the second pass, so the log also shows that each pass gets its own list.
    job.passes[1] << hostile;
    VideoEncoder encoder;
    QList<int> passes;
    QObject::connect(&encoder, &VideoEncoder::Progress, [&passes](int, int pass) { passes << pass; });
    const Outcome out = run(encoder, job);
    EXPECT_EQ(out.result, VideoEncoder::DONE) << out.message.toStdString();
    // The script prints one record per run, which gives one Progress signal per pass: first 1,
    // then 2.
    EXPECT_EQ(passes, (QList<int>{1, 2}));
    QFile args(dir.filePath("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Compared as a whole, which pins the order of the passes, the order within each list and the
    // text of the last argument.
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              "-pass\n1\nout.part\n--\n-pass\n2\nout.part\n" + hostile + "\n--\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

TEST(VideoEncoder, MissingProgramAndCancel)
{
    QTemporaryDir dir;
    VideoEncoder::Job job = fake_job(dir, "exit 0");
    // A program that is not there must end in Finished like any other failure. The empty name
    // tried next is what video_encoder_program gives when it has no usable program, and the user
    // gets the same message.
    job.program = dir.filePath("no-such-encoder");
    VideoEncoder missing;
    Outcome out = run(missing, job);
    EXPECT_EQ(out.result, VideoEncoder::FAILED);
    EXPECT_EQ(out.message, "Failed to run FFmpeg");
    job.program.clear();
    out = run(missing, job);
    EXPECT_EQ(out.message, "Failed to run FFmpeg");

    // Cancel kills the encoder and deletes what it had written.
    VideoEncoder encoder;
    // The order in the script matters: the partial file is written first and the record printed
    // after it. Once Progress arrives, there is something to delete and pid.txt is complete.
    job = fake_job(dir, "echo partial > out.part; printf 'frame=    1 fps=1\\r' >&2; sleep 30");
    QSignalSpy progress(&encoder, &VideoEncoder::Progress);
    QSignalSpy finished(&encoder, &VideoEncoder::Finished);
    // Started directly and not through run(), which would wait for the end; the test has to act
    // while the encoder sleeps.
    encoder.Start(job);
    ASSERT_TRUE(progress.wait(10000));
    QFile pidFile(dir.filePath("pid.txt"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QString pid = QString::fromUtf8(pidFile.readAll()).trimmed();
    encoder.Cancel();
    // Checked without returning to the event loop, so Cancel itself must emit Finished, and
    // exactly once.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<VideoEncoder::Result>(), VideoEncoder::CANCELLED);
    EXPECT_FALSE(encoder.IsRunning());
    EXPECT_FALSE(QFile::exists(job.partialOutput));
    // A killed process keeps its entry under /proc until its parent has collected it. The missing
    // entry shows that Cancel waited for the end and did not merely send a signal.
    EXPECT_FALSE(QFileInfo::exists("/proc/" + pid)) << "the encoder process is gone";
}

// Goes through the three cases in turn, each block changing the same key: an absolute path is used
// as it is, a relative one gives an empty result, and without the key the search path decides.
TEST(VideoEncoder, ProgramComesFromTheSettingOrTheSearchPath)
{
    QTemporaryDir dir;
    const QString fake = fake_encoder(dir, "exit 0");
    {
        Settings settings;
        settings.beginGroup("final_render");
        settings.setValue("ffmpeg", fake);
    }
    EXPECT_EQ(video_encoder_program(), fake);
    {
        Settings settings;
        settings.beginGroup("final_render");
        settings.setValue("ffmpeg", "relative/ffmpeg");
    }
    EXPECT_TRUE(video_encoder_program().isEmpty()) << "a relative path would depend on the working folder";
    {
        Settings settings;
        settings.beginGroup("final_render");
        settings.remove("ffmpeg");
    }
    // Holds without ffmpeg installed as well, since both sides are empty then.
    EXPECT_EQ(video_encoder_program(), QStandardPaths::findExecutable("ffmpeg"));
}

// Every container and codec the dialog offers, basic and advanced, odd sizes included, with the real
// encoder: the video has every frame, the size and the codec.
TEST(VideoEncoderFfmpeg, EveryOfferedFormatEncodes)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // The probed name is the format as ffprobe calls it, not the encoder: libx265 writes "hevc".
    struct Row {
        const char *format, *codec, *probed;
        bool basic;
        int w, h;
        int expectW, expectH;
    };
    // 33x25 comes out as 32x24 wherever the size has to be even: the width is rounded down and the
    // height follows as 25 * 32 / 33 = 24.2, then 24. Advanced huffyuv is not scaled and keeps
    // 33x25.
    const Row rows[] = {
        {"webm", "libvpx", "vp8", true, 64, 48, 64, 48},
        {"webm", "libvpx", "vp8", false, 33, 25, 32, 24},
        {"avi", "libx264", "h264", true, 64, 48, 64, 48},
        {"avi", "huffyuv", "huffyuv", true, 33, 25, 32, 24},
        {"mkv", "libx264", "h264", true, 33, 25, 32, 24},
        {"mkv", "libx265", "hevc", true, 64, 48, 64, 48},
        {"mkv", "huffyuv", "huffyuv", false, 33, 25, 33, 25},
        {"mov", "libx264", "h264", false, 33, 25, 32, 24},
        {"mov", "libx265", "hevc", true, 33, 25, 32, 24},
    };
    for (const Row& r : rows) {
        // Separate folders for the result and the working files, so nothing but the finished video
        // should turn up in out.
        QTemporaryDir out, work;
        AnimationFrameFolder frames;
        FinalRenderSettings s = video_record(out.path(), r.format, r.codec);
        s.basic = r.basic;
        const Outcome result = encode(s, r.w, r.h, 3, frames, work);
        const std::string what = std::string(r.format) + "/" + r.codec + (r.basic ? " basic" : " advanced");
        // Stops at the first failing row and prints ffmpeg's own output, as probing a missing
        // video would only add misleading errors.
        ASSERT_EQ(result.result, VideoEncoder::DONE) << what << ": " << result.details.toStdString();
        const Probe p = probe(final_render_video_path(s));
        EXPECT_EQ(p.codec, r.probed) << what;
        EXPECT_EQ(p.frames, 3) << what;
        EXPECT_EQ(p.width, r.expectW) << what;
        EXPECT_NEAR(p.height, r.expectH, 1) << what;
        // Together with the tolerance of 1 above, the parity leaves a single height: of 23, 24 and
        // 25 only 24 is even.
        EXPECT_EQ(p.height % 2, r.expectH % 2) << what;
    }
}

TEST(VideoEncoderFfmpeg, EveryProfileAndTwoPassEncode)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Row {
        const char *format, *codec, *profile, *level;
        bool twoPass, lossless;
        const char* bitrateType;
    };
    // Covers the 8, 10 and 12 bit profiles, both bit rate types and the combinations that drop a
    // setting. In the row with both flags set, lossless overrules two-pass. VP8 and huffyuv have
    // neither profile nor level, so theirs are empty.
    const Row rows[] = {
        {"mkv", "libx264", "baseline", "1.0", false, false, "VBR"},
        {"mkv", "libx264", "main", "4.2", true, false, "VBR"},
        {"mov", "libx264", "high", "5.1", true, false, "CBR"},
        {"mkv", "libx264", "high10", "4.2", false, false, "VBR"},
        {"mov", "libx264", "high422", "4.1", false, false, "CBR"},
        {"mkv", "libx264", "high444", "5.1", false, false, "VBR"},
        {"mkv", "libx264", "high", "4.2", true, true, "VBR"},
        {"mkv", "libx265", "main", "4.1", true, false, "VBR"},
        {"mov", "libx265", "main444-8", "5.1", false, false, "CBR"},
        {"mkv", "libx265", "main10", "1", false, false, "VBR"},
        {"mkv", "libx265", "main422-10", "6.2", false, false, "VBR"},
        {"mkv", "libx265", "main444-10", "5.1", false, false, "VBR"},
        {"mkv", "libx265", "main12", "8.5", false, false, "VBR"},
        {"mkv", "libx265", "main422-12", "4", false, false, "VBR"},
        {"mkv", "libx265", "main444-12", "3.1", false, false, "VBR"},
        {"mkv", "libx265", "main", "4.1", false, true, "VBR"},
        {"webm", "libvpx", "", "", true, false, "CBR"},
        {"avi", "huffyuv", "", "", true, false, "VBR"},
    };
    for (const Row& r : rows) {
        QTemporaryDir out, work;
        AnimationFrameFolder frames;
        FinalRenderSettings s = video_record(out.path(), r.format, r.codec);
        // Profile, level, bit rates and keyframes are advanced settings; the basic argument list
        // has no place for them.
        s.basic = false;
        s.profile = r.profile;
        s.level = r.level;
        s.twoPass = r.twoPass;
        s.lossless = r.lossless;
        s.bitrateType = r.bitrateType;
        s.bitrate = 2;
        s.bitrateMax = 4;
        // At a distance of 2, frames 0 and 2 of the three become keyframes, so the expression is
        // used beyond the first frame.
        s.forceKeyframes = true;
        s.keyframes = 2;
        const Outcome result = encode(s, 64, 48, 3, frames, work);
        const std::string what = std::string(r.codec) + " " + r.profile + " " + r.level +
                                 (r.twoPass ? " two-pass" : "") + (r.lossless ? " lossless" : "");
        ASSERT_EQ(result.result, VideoEncoder::DONE) << what << ": " << result.details.toStdString();
        EXPECT_EQ(probe(final_render_video_path(s)).frames, 3) << what;
        // Pass statistics stay in the private working folder.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"anim." + QString(r.format)}) << what;
    }
}

// A hostile file name in a folder with blanks and quotes renders to exactly that file; the first and the
// last frame of the video look like the frames rendered.
TEST(VideoEncoderFfmpeg, HostileNameRendersToExactlyThatFileAndFramesMatch)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir root, work;
    // Quotes, a semicolon and a blank in the folder as well, since the folder is part of the
    // output path.
    const QString folder = root.filePath("my \"renders\"; here");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder next to the target with a file in it: a command that escaped from the name, or a
    // file put in the wrong place, would show in the checks at the end.
    QDir().mkpath(root.filePath("sibling"));
    QFile marker(root.filePath("sibling/keep.txt"));
    marker.open(QIODevice::WriteOnly);
    marker.write("keep");
    marker.close();
    // The first starts like an option and holds a "%d" that the image2 reader would take for a
    // frame number. The second is a real ffmpeg option. The third would be a command of its own in
    // a shell.
    const QString names[] = {"-x \"quoted\"; 50%d name", "-y", "; rm -rf ~"};
    for (const QString& name : names) {
        AnimationFrameFolder frames;
        FinalRenderSettings s = video_record(folder, "mkv", "libx264");
        s.filename = name;
        // Quality 100 is CRF 0, which keeps coding losses out of the comparison. What is left
        // comes mostly from the change to yuv420p and back, and the limit of 6.0 below has to
        // cover it.
        s.crf = final_render_crf_from_quality(100, s.codec);
        s.lastFrame = 5;
        ASSERT_TRUE(final_render_problem(s).isEmpty()) << final_render_problem(s).toStdString();
        const Outcome result = encode(s, 64, 48, 5, frames, work);
        ASSERT_EQ(result.result, VideoEncoder::DONE) << name.toStdString() << result.details.toStdString();
        const QString video = final_render_video_path(s);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{name + ".mkv"}) << name.toStdString();
        EXPECT_EQ(probe(video).frames, 5);
        // The video counts from 0 while the frame files start at firstFrame, which is 1, so index
        // 4 is compared with file 5. Looking at both ends catches a sequence that starts late or
        // stops early.
        for (int index : {0, 4}) {
            const QImage decoded = decode_frame(video, index, work.path());
            const QImage rendered =
                QImage(QDir(frames.Path()).filePath(AnimationFrameFolder::FrameFileName(name, index + 1)))
                    .convertToFormat(QImage::Format_RGB32);
            EXPECT_LT(mean_difference(decoded, rendered), 6.0) << name.toStdString() << " frame " << index;
        }
        // The next name expects to be the only file in the folder.
        QFile::remove(video);
    }
    // entryList sorts by name, so the order of the two folders is fixed.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"my \"renders\"; here", "sibling"}));
    EXPECT_TRUE(QFile::exists(root.filePath("sibling/keep.txt")));
}

TEST(VideoEncoderFfmpeg, TestEncodeTouchesNothingOfTheUsers)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir root;
    // This is the path the record itself renders to, final_render_video_path(s), so a test encode
    // that used the real output would overwrite it.
    QFile old(root.filePath("anim.mkv"));
    old.open(QIODevice::WriteOnly);
    old.write("the user's earlier video");
    old.close();
    FinalRenderSettings s = video_record(root.path(), "mkv", "libx265");
    s.basic = false;
    // Two passes with H.265 also write statistics, which must not be left in the user's folder
    // either.
    s.twoPass = true;
    QString details;
    // An empty text means success, as with final_render_problem; on failure the message is
    // returned and the encoder's output goes into details.
    EXPECT_EQ(run_test_encode(s, test_frame(64, 48, 1), 20000, &details), QString()) << details.toStdString();
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"anim.mkv"});
    QFile kept(root.filePath("anim.mkv"));
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), QByteArray("the user's earlier video"));

    // A setting the encoder refuses fails the test with the encoder's words in the details.
    s.codec = "no-such-codec";
    // The returned message is the general one, so the cause has to be looked for in details.
    EXPECT_EQ(run_test_encode(s, test_frame(64, 48, 1), 20000, &details), "Encoding failed");
    EXPECT_TRUE(details.contains("no-such-codec")) << details.toStdString();

    // A frame that cannot be written as a picture names the test frame's path, quoted.
    const QString unsaved = run_test_encode(s, QImage(), 20000, &details);
    // Only the start and the end are compared, because the path between them lies in a temporary
    // folder whose name changes from run to run.
    EXPECT_TRUE(unsaved.startsWith("Can't save image '/") && unsaved.endsWith(".png'"))
        << unsaved.toStdString();
}
