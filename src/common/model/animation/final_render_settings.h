#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How and where an animation is rendered: the record the final render dialog fills and stores in the
// settings group "final_render", and from which the encoder's argument lists are rebuilt each time they
// are needed. No command text is ever stored or executed: every pass is a program and a list of
// arguments, so no user text can become an option.
struct FinalRenderSettings {
    int iterations = 5000;
    QString path;              // the render folder (absolute)
    QString filename = "anim"; // one file-name component
    QString format = "png";    // the extension: png, bmp, jpg, tif, avi, mov, mkv, webm
    QString codecString = "H.264";
    QString codec = "libx264"; // libx264, libx265, libvpx, huffyuv
    QString type = "image";    // "image" or "video"
    QString ext = "name.#.format";
    int padding = 5;
    bool basic = true;
    double crf = 23.0; // the encoder's constant rate factor
    int bitrate = 8;   // megabits per second
    int bitrateMax = 8;
    QString fps = "25"; // as typed; see final_render_frame_rate
    bool twoPass = true;
    QString bitrateType = "VBR";
    QString cbBitrateString = "VBR, 2 pass";
    QString level = "4.2";
    QString profile = "high";
    int keyframes = 25;
    bool forceKeyframes = false;
    bool lossless = false;
    bool pathChangeAccepted = false;

    // Not stored: the range comes from the animation store.
    int firstFrame = 1;
    int lastFrame = 100;

    bool IsVideo() const { return type == QLatin1String("video"); }
};

// The CRF scale of a codec as (value at quality 1, value at quality 100): 51..0 for H.264 and H.265,
// 63..4 for VP8; HuffYUV has none and gets 51..0.
void final_render_crf_range(const QString& codec, float* at_worst, float* at_best);
// Quality 1..100 of the dialog to the codec's CRF and back, with the codec's own scale.
double final_render_crf_from_quality(int quality, const QString& codec);
int final_render_quality_from_crf(double crf, const QString& codec);

// The profiles and levels an H.264 ("libx264") or H.265 ("libx265") codec offers, and its defaults; empty
// lists for the other codecs.
QStringList final_render_profiles(const QString& codec);
QStringList final_render_levels(const QString& codec);
QString final_render_default_profile(const QString& codec);
QString final_render_default_level(const QString& codec);
// The codecs a container offers, as encoder names: webm VP8; avi H.264 and HuffYUV; mkv H.264, H.265 and
// HuffYUV; mov H.264 and H.265.
QStringList final_render_codecs(const QString& format);

// The stored record: every key of "final_render" with its defaults; "fps" and "keyframes" default to
// "animation"/"fps". A folder not accepted by the user follows "open_save_file_path" (joined with the
// file name for an image sequence); an empty stored path counts as absent. A stored file name that is
// not a single file-name component becomes "anim".
FinalRenderSettings load_final_render_settings();
// Writes every key (and "path_change_accepted" only when set).
void save_final_render_settings(const FinalRenderSettings& settings);
// The render folder a dialog proposes while the user has chosen none.
QString final_render_default_folder(const QString& open_save_folder, bool image_sequence,
                                    const QString& filename);

// True for one non-empty file-name component: no "/" or "\", not "." or "..", no control characters.
bool is_single_file_name(const QString& name);
// An empty text when the record can be rendered, else a finished user text naming the problem: the file
// name, the folder (absolute, no ".." part), the range, the frame rate.
QString final_render_problem(const FinalRenderSettings& settings);

// One naming rule for every frame file: the pattern's tokens "name", "#" and "format" are replaced in one
// pass, "#" by the frame number zero-padded to at least padding digits; the name is put in literally.
QString final_render_frame_file_name(const QString& pattern, const QString& name, const QString& format,
                                     int padding, int frame);
// What the dialog shows: the first frame's file name of an image sequence, or "name.format" of a video.
QString final_render_preview_name(const FinalRenderSettings& settings);
// The output video: the render folder joined with "name.format".
QString final_render_video_path(const FinalRenderSettings& settings);

// The frame rate as a number: the typed text when it is a finite positive number, else the animation's
// frame rate ("animation"/"fps", 25 when absent).
double final_render_frame_rate(const FinalRenderSettings& settings);

// Where the encoder reads and writes for one run.
struct EncoderFiles {
    QString frameFolder; // absolute folder of the frames "name.##########.png"
    QString frameName;   // the name part of the frames
    QString output;      // absolute file the last pass writes (a private file; renamed later)
    QString nullDevice;  // where pass 1 of two writes
};

// The encoder's passes for the record: one argument list, or two for a two-pass encode. frame_count is
// the number of frames to encode from firstFrame on (the test encode asks for 1). The passes run with the
// run's private folder as working folder: the pass statistics are written there under fixed names.
QList<QStringList> build_encoder_passes(const FinalRenderSettings& settings, int width, int height,
                                        int frame_count, const EncoderFiles& files);
// The muxer the encoder is told to write for a container extension.
QString final_render_muxer(const QString& format);
// The passes as one readable text for logs and error details; never executed.
QString encoder_display_text(const QString& program, const QList<QStringList>& passes);
