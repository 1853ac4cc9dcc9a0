// The final render dialog offscreen: the choices its controls offer, how they follow one another, the
// stored settings through a showing, and Render for an image sequence and for a video (the test encode
// with the real ffmpeg where there is one).
#include "qt/dialogs/dialog_final_render.h"

#include "core/settings.h"
#include "model/animation/animation_manager.h"
#include "model/animation/video_encoder.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/widgets/dpi_manager.h"
#include "support/animation_store_reset.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

// Drives the final render dialog through its named child widgets, without running it modally. A
// new Rig per test clears the settings and the animation store and gives the dialog a painter that
// returns a small canvas. The tests then set controls, call LoadFromSettings, SaveInSettings or
// press Render, and read back the widgets, the record and the stored settings. The test encoder,
// folder chooser and failure presenter are replaced by lambdas where a test needs them.
// LoadFromSettings has to come before a test's own edits, because it fills the controls from the
// store.
class CanvasPainter : public PainterQtInterface {
public:
    Canvas* GetCanvas() override { return &canvas; }
    Canvas canvas{33, 25, "final render dialog canvas"}; // odd on both sides
};

// The order in the constructor matters: building the dialog already writes settings and scales the
// form by the current DPI, so the store is emptied and 96 is set first.
struct Rig {
    Rig()
    {
        test_support::clear_settings();
        test_support::reset_animation_store();
        DpiManager::Instance().SetDpi(96);
        dialog = std::make_unique<DialogFinalRender>();
        dialog->SetPainter(&painter);
    }
    ~Rig() { test_support::reset_animation_store(); }
    // Finds a child by object name and type together; a name that exists on another widget class
    // gives nullptr.
    template <class W> W* w(const char* name) const { return dialog->findChild<W*>(name); }
    QComboBox* combo(const char* name) const { return w<QComboBox>(name); }
    QStringList items(const char* name) const
    {
        QStringList out;
        for (int i = 0; i < combo(name)->count(); ++i)
            out << combo(name)->itemText(i);
        return out;
    }
    // Apply tells whether there are edits not yet stored: off after loading, on after a change,
    // off again after SaveInSettings.
    bool applyEnabled() const
    {
        return dialog->findChild<QDialogButtonBox*>("buttonBox")
            ->button(QDialogButtonBox::Apply)
            ->isEnabled();
    }

    // Declared before the dialog, so it is destroyed after it: the dialog has been given this
    // painter's address.
    CanvasPainter painter;
    std::unique_ptr<DialogFinalRender> dialog;
};

// The control's own switch: those inside the advanced frame also read disabled while the frame is.
bool on(const QWidget* w)
{
    // Qt sets this attribute when the widget itself is disabled, not when only a parent is.
    // isEnabled() would mix the two and read false for every child of a disabled frame.
    return !w->testAttribute(Qt::WA_ForceDisabled);
}

} // namespace

TEST(DialogFinalRender, TheConstructorOffersTheChoicesForAnImageSequence)
{
    Rig rig;
    EXPECT_EQ(rig.items("comboBoxFormat"),
              QStringList({"png", "bmp", "jpg", "tif", "avi", "mov", "mkv", "webm"}));
    EXPECT_EQ(rig.combo("comboBoxFormat")->currentText(), "png");
    EXPECT_EQ(rig.items("comboBoxCodec"), QStringList({"H.264", "H.265"})) << "png keeps the H.26x codecs";
    EXPECT_EQ(rig.items("comboBoxExt"), QStringList({"name.#.format", "#.name.format", "name.format.#"}));
    // The index counts from zero, so this is the fourth bitrate type. Its data is a pair of
    // strings kept apart from the text the user sees.
    EXPECT_EQ(rig.combo("comboBoxBitrateType")->itemData(3).toStringList(), QStringList({"true", "CBR"}));
    EXPECT_EQ(rig.combo("comboBoxProfile")->currentText(), "high");
    EXPECT_EQ(rig.combo("comboBoxLevel")->currentText(), "4.2");
    EXPECT_EQ(rig.w<QSlider>("sliderBitrateTarget")->maximum(), 60);
    EXPECT_EQ(rig.dialog->minimumSize(), QSize(320, 650));
    Settings settings;
    settings.beginGroup("final_render");
    // The default passed is true, so a missing key would fail here: the constructor must really
    // have stored false.
    EXPECT_FALSE(settings.ValueBool("path_change_accepted", true));
}

TEST(DialogFinalRender, FormatsOfferTheirCodecsAndCodecsTheirControls)
{
    Rig rig;
    struct Case {
        const char* format;
        const char* codec; // chosen after the format; empty keeps the first
        QStringList codecs;
        bool lossless, profile, basic, advanced;
        // The level text expected; empty where the codec has no level to show, as with VP8 and
        // HuffYUV.
        const char* level;
    };
    const Case cases[] = {
        {"webm", "", {"VP8"}, false, false, true, true, ""},
        {"avi", "", {"H.264", "HuffYUV"}, true, true, true, true, "4.2"},
        {"mkv", "H.265", {"H.264", "H.265", "HuffYUV"}, true, true, true, true, "4.1"},
        {"mkv", "HuffYUV", {"H.264", "H.265", "HuffYUV"}, true, false, false, false, ""},
        {"mov", "H.264", {"H.264", "H.265"}, true, true, true, true, "4.2"},
    };
    // All cases run on one dialog, so each starts from the controls the one before left. The level
    // shows this: 4.2 for H.264 in avi, 4.1 after H.265 in mkv, empty for HuffYUV, and 4.2 again
    // once mov is set to H.264.
    for (const Case& c : cases) {
        rig.combo("comboBoxFormat")->setCurrentText(c.format);
        if (*c.codec)
            rig.combo("comboBoxCodec")->setCurrentText(c.codec);
        EXPECT_EQ(rig.items("comboBoxCodec"), c.codecs) << c.format;
        EXPECT_EQ(on(rig.w<QCheckBox>("checkBoxLossless")), c.lossless) << c.format << c.codec;
        EXPECT_EQ(on(rig.combo("comboBoxProfile")), c.profile) << c.format << c.codec;
        EXPECT_EQ(on(rig.w<QRadioButton>("radioButtonBasic")), c.basic) << c.format << c.codec;
        EXPECT_EQ(on(rig.w<QRadioButton>("radioButtonAdvanced")), c.advanced) << c.format << c.codec;
        EXPECT_EQ(rig.combo("comboBoxLevel")->currentText(), QString(c.level)) << c.format << c.codec;
    }
    // The last case chose H.264, so this reads the choice that was left standing after the HuffYUV
    // case before it.
    EXPECT_TRUE(rig.w<QRadioButton>("radioButtonBasic")->isChecked()) << "HuffYUV has only the basic setting";
    // Lossless H.264 has no profile or level.
    rig.combo("comboBoxCodec")->setCurrentText("H.264");
    rig.w<QCheckBox>("checkBoxLossless")->setChecked(true);
    EXPECT_FALSE(on(rig.combo("comboBoxLevel")));
    rig.w<QCheckBox>("checkBoxLossless")->setChecked(false);
    EXPECT_TRUE(on(rig.combo("comboBoxLevel")));
}

TEST(DialogFinalRender, AConstantBitrateKeepsTheMaximumAtTheTarget)
{
    Rig rig;
    auto* target = rig.w<QSpinBox>("spinboxBitrateTarget");
    auto* maximum = rig.w<QSpinBox>("spinboxBitrateMax");
    target->setValue(12);
    // Well above the target of 12, so that the 12 read after the switch to CBR can only come from
    // the switch.
    maximum->setValue(30);
    rig.combo("comboBoxBitrateType")->setCurrentText("CBR, 1 pass");
    EXPECT_EQ(maximum->value(), 12);
    EXPECT_FALSE(on(maximum));
    // Under CBR the maximum follows each new target, here from 12 up to 20, although its own field
    // is locked.
    target->setValue(20);
    EXPECT_EQ(maximum->value(), 20);
    rig.combo("comboBoxBitrateType")->setCurrentText("VBR, 1 pass");
    EXPECT_TRUE(on(maximum));
    // Back in VBR the target only pushes the maximum upwards: 10 leaves it at 20, while 25 lifts
    // it to 25.
    target->setValue(10);
    EXPECT_EQ(maximum->value(), 20) << "a variable maximum above the target stays";
    target->setValue(25);
    EXPECT_EQ(maximum->value(), 25) << "but never below it";
}

TEST(DialogFinalRender, AShowingStartsFromTheStoredSettingsAndApplyStoresThem)
{
    Rig rig;
    // The store is empty here, so the values below are the defaults.
    rig.dialog->LoadFromSettings();
    EXPECT_EQ(rig.w<QLineEdit>("lineEditFps")->text(), "25");
    EXPECT_EQ(rig.combo("comboBoxBitrateType")->currentText(), "VBR, 2 pass");
    EXPECT_EQ(rig.w<QSpinBox>("spinBoxIterations")->value(), 5000);
    EXPECT_EQ(rig.w<QLineEdit>("lineEditFilename")->text(), "anim");
    // The pattern name.#.format filled in: the frame number is padded to five digits. A video is
    // one file, so its name further down has no number.
    EXPECT_EQ(rig.w<QLabel>("labelPathFinal")->text(), "anim.00001.png");
    EXPECT_FALSE(on(rig.w<QSpinBox>("spinboxKeyframes")));
    EXPECT_TRUE(rig.w<QRadioButton>("radioButtonBasic")->isChecked());
    EXPECT_FALSE(rig.applyEnabled());
    EXPECT_EQ(rig.w<QSpinBox>("spinboxSeqEnd")->value(), 100) << "the range is the play range";

    // A VP8 video at quality 50, an advanced H.26x elsewhere: both come back as they were stored.
    rig.combo("comboBoxFormat")->setCurrentText("webm");
    EXPECT_EQ(rig.w<QLabel>("labelPathFinal")->text(), "anim.webm");
    rig.w<QSpinBox>("spinboxCrf")->setValue(50);
    rig.w<QLineEdit>("lineEditFilename")->setText("walk");
    rig.w<QLineEdit>("lineEditFps")->setText("29.97");
    EXPECT_TRUE(rig.applyEnabled());
    rig.dialog->SaveInSettings();
    EXPECT_FALSE(rig.applyEnabled());
    const FinalRenderSettings stored = rig.dialog->Record();

    // A second dialog shares no widgets with the first, so what it shows must have come through
    // the settings. It gets no painter; loading and recording work without one.
    DialogFinalRender again;
    again.LoadFromSettings();
    const FinalRenderSettings loaded = again.Record();
    EXPECT_EQ(loaded.format, "webm");
    // The record keeps the encoder's name, not the "VP8" that the codec box shows.
    EXPECT_EQ(loaded.codec, "libvpx");
    EXPECT_EQ(again.findChild<QSpinBox*>("spinboxCrf")->value(), 50) << "the quality does not drift";
    EXPECT_EQ(loaded.filename, "walk");
    EXPECT_EQ(loaded.fps, "29.97");
    EXPECT_DOUBLE_EQ(loaded.crf, stored.crf);

    // A frame rate the validator would not finish is not stored: the animation's counts.
    again.findChild<QLineEdit*>("lineEditFps")->setText(".");
    // A lone "." is unfinished input that the field can hold. Record then gives 25, not the 29.97
    // loaded before.
    EXPECT_EQ(again.Record().fps, "25");
}

TEST(DialogFinalRender, TheEndFrameCannotBeSetBeforeTheStart)
{
    Rig rig;
    auto* start = rig.w<QSpinBox>("spinboxSeqStart");
    auto* end = rig.w<QSpinBox>("spinboxSeqEnd");
    end->setValue(10);
    // Raising the start past the end takes the end along, from 10 to 20. From then on 20 is the
    // lowest end possible, so the 5 entered next reads back as 20.
    start->setValue(20);
    EXPECT_EQ(end->value(), 20);
    end->setValue(5);
    EXPECT_EQ(end->value(), 20);
}

// An image sequence needs no test: Render makes the whole folder path, stores the record and accepts.
TEST(DialogFinalRender, RenderOfAnImageSequenceMakesTheFolderAndHandsOnTheRange)
{
    Rig rig;
    QTemporaryDir home;
    const QString folder = home.filePath("Pictures/deep/anim");
    {
        // Must be stored before LoadFromSettings reads it. None of these folders exist yet in the
        // temporary directory, so Render has to create three levels.
        Settings settings;
        settings.setValue("open_save_file_path", home.filePath("Pictures/deep"));
    }
    int tested = 0;
    // Only counts its calls; the count must still be 0 after Render.
    rig.dialog->SetTestEncoder([&](const FinalRenderSettings&, const QImage&, QString*) {
        ++tested;
        return QString();
    });
    rig.dialog->LoadFromSettings();
    EXPECT_EQ(rig.dialog->RenderPath(), folder) << "the folder follows the file name";
    rig.w<QSpinBox>("spinboxSeqStart")->setValue(5);
    rig.w<QSpinBox>("spinboxSeqEnd")->setValue(80);
    rig.w<QSpinBox>("spinBoxIterations")->setValue(3);
    QSignalSpy accepted(rig.dialog.get(), &DialogFinalRender::Accepted);
    RenderParameters got;
    // The spy counts the emissions, while this copies the parameters, which are passed by
    // reference, during the signal.
    QObject::connect(rig.dialog.get(), &DialogFinalRender::Accepted, [&](RenderParameters& p) { got = p; });
    rig.w<QPushButton>("buttonRender")->click();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(rig.dialog->result(), QDialog::Accepted);
    // Stops the test if the signal did not come exactly once, as the fields of got would then mean
    // nothing.
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(got.firstFrame, 5);
    EXPECT_EQ(got.lastFrame, 80);
    EXPECT_EQ(got.iterations, 3);
    EXPECT_EQ(tested, 0);
    EXPECT_EQ(load_final_render_settings().iterations, 3) << "Render stores the record";
}

TEST(DialogFinalRender, RenderRefusesAFileNameThatLeavesTheFolder)
{
    Rig rig;
    test_support::MessageRecorder messages;
    rig.dialog->LoadFromSettings();
    // One name climbs out of the folder, one adds a level below it and one is the parent itself.
    // Each is refused with a message of its own, hence three messages.
    for (const char* name : {"../anim", "a/b", ".."}) {
        rig.w<QLineEdit>("lineEditFilename")->setText(name);
        rig.w<QPushButton>("buttonRender")->click();
        EXPECT_NE(rig.dialog->result(), QDialog::Accepted) << name;
    }
    EXPECT_EQ(messages.messages.size(), 3);
    EXPECT_EQ(load_final_render_settings().filename, "anim") << "nothing was stored";
}

TEST(DialogFinalRender, AFailedTestEncodeKeepsTheDialogOpenWithTheLog)
{
    Rig rig;
    QTemporaryDir out;
    rig.dialog->LoadFromSettings();
    // Stands in for the folder dialog that the button would open. It comes after LoadFromSettings,
    // which would set the path from the store again.
    rig.dialog->SetFolderChooser([&](QWidget*, const QString&) { return out.path(); });
    rig.w<QPushButton>("buttonChangePath")->click();
    // A video format is needed here: for an image sequence Render does not call the test encoder.
    rig.combo("comboBoxFormat")->setCurrentText("mkv");
    QString shown, details;
    rig.dialog->SetFailurePresenter([&](const QString& t, const QString& d) {
        shown = t;
        details = d;
    });
    QSize frameSize;
    // The returned text is the failure shown to the user; the log goes out through the pointer and
    // reaches the presenter as the details.
    rig.dialog->SetTestEncoder([&](const FinalRenderSettings&, const QImage& frame, QString* log) {
        frameSize = frame.size();
        *log = "Unknown encoder 'libx264'";
        return QString("Encoding failed");
    });
    rig.w<QPushButton>("buttonRender")->click();
    EXPECT_EQ(frameSize, QSize(33, 25)) << "the canvas is the test frame";
    EXPECT_EQ(shown, "Encoding failed");
    EXPECT_EQ(details, "Unknown encoder 'libx264'");
    EXPECT_NE(rig.dialog->result(), QDialog::Accepted);
    // The record is stored even though the render did not go ahead, so the user's choices survive
    // a failed test.
    EXPECT_EQ(load_final_render_settings().path, out.path()) << "the chosen folder was stored";
}

// The real encoder: the one-frame test of every video choice the dialog offers (odd canvas width
// included) encodes and leaves nothing in the render folder.
TEST(DialogFinalRender, EveryOfferedVideoChoicePassesTheRealTestEncode)
{
    if (video_encoder_program().isEmpty())
        GTEST_SKIP() << "no ffmpeg on this machine";
    Rig rig;
    test_support::MessageRecorder messages;
    QTemporaryDir out;
    rig.dialog->SetTestEncoder([](const FinalRenderSettings& s, const QImage& frame, QString* details) {
        return run_test_encode(s, frame, 20000, details);
    });
    // Turns an encoder failure into a test failure that carries the log.
    rig.dialog->SetFailurePresenter(
        [](const QString& t, const QString& d) { ADD_FAILURE() << t.toStdString() << d.toStdString(); });
    rig.dialog->LoadFromSettings();
    rig.dialog->SetFolderChooser([&](QWidget*, const QString&) { return out.path(); });
    rig.w<QPushButton>("buttonChangePath")->click();
    struct Case {
        const char* format;
        const char* codec;
        bool advanced;
        const char* bitrate;
    };
    const Case cases[] = {
        {"webm", "VP8", false, ""},    {"mkv", "H.264", false, ""},
        {"mov", "H.265", false, ""},   {"mkv", "H.265", true, "VBR, 2 pass"},
        {"avi", "HuffYUV", false, ""},
    };
    for (const Case& c : cases) {
        rig.combo("comboBoxFormat")->setCurrentText(c.format);
        rig.combo("comboBoxCodec")->setCurrentText(c.codec);
        if (c.advanced) {
            rig.w<QRadioButton>("radioButtonAdvanced")->click();
            rig.combo("comboBoxBitrateType")->setCurrentText(c.bitrate);
        } else if (rig.w<QRadioButton>("radioButtonBasic")->isEnabled()) {
            rig.w<QRadioButton>("radioButtonBasic")->click();
        }
        // Without this the Accepted of the case before would remain, and a refused render would
        // pass unnoticed.
        rig.dialog->setResult(0);
        rig.w<QPushButton>("buttonRender")->click();
        EXPECT_EQ(rig.dialog->result(), QDialog::Accepted)
            << c.format << " " << c.codec << " " << messages.messages.join("|").toStdString();
    }
    // Hidden entries are listed too, so a leftover dot file would also be found.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "the test writes nothing into the render folder";
}

TEST(DialogFinalRender, TheFormIsScaledToTheScreen)
{
    test_support::clear_settings();
    // Set before the dialog is built. 144 is 1.5 times 96, so the minimum of 320 x 650 becomes 480
    // x 975.
    DpiManager::Instance().SetDpi(144);
    {
        DialogFinalRender dialog;
        EXPECT_EQ(dialog.minimumSize(), QSize(480, 975));
        EXPECT_EQ(dialog.size(), QSize(860, 987));
    }
    // The DPI manager is shared by the whole process, so later tests would inherit 144.
    DpiManager::Instance().SetDpi(96);
}
