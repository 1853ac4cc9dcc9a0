#pragma once

#include "model/animation/final_render_settings.h"

#include <QDialog>

#include <functional>
#include <memory>

class PainterInterface;
class QImage;
class Ui_DialogFinalRender;

// What an accepted final render dialog hands on: the frame range and the render steps.
struct RenderParameters {
    int firstFrame = 1;
    int lastFrame = 100;
    int iterations = 5000;
};

// The final render dialog: where and how the animation is rendered (an image sequence or a video, frame
// rate, codec, quality or bitrate, profile and level, keyframe distance, lossless, frame range, steps,
// file naming). Every showing starts from the stored settings; Apply stores them, Render checks them,
// stores them and, for a video, proves the encoder settings on one frame of the canvas before the dialog
// is accepted. The record is all that is stored: the encoder's arguments are rebuilt from it when a
// render runs. GUI thread.
class DialogFinalRender : public QDialog {
    Q_OBJECT

public:
    // Runs the one-frame test encode; an empty text when it encoded, else the user text (details get the
    // encoder's log). Tests replace it.
    using TestEncoder = std::function<QString(const FinalRenderSettings&, const QImage&, QString* details)>;
    // Shows a failed test encode with the encoder's log.
    using FailurePresenter = std::function<void(const QString& text, const QString& details)>;
    // Asks for a folder, starting at the given one; empty when the user cancelled.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;

    explicit DialogFinalRender(QWidget* parent = nullptr);
    ~DialogFinalRender() override;

    void SetPainter(PainterInterface* painter) { mPainter = painter; }
    void SetTestEncoder(TestEncoder encoder) { mTestEncoder = std::move(encoder); }
    void SetFailurePresenter(FailurePresenter presenter) { mFailurePresenter = std::move(presenter); }
    void SetFolderChooser(FolderChooser chooser) { mFolderChooser = std::move(chooser); }

    // The record the controls show now.
    FinalRenderSettings Record() const;
    const QString& RenderPath() const { return mRenderPath; }
    // The encoder's log of the last failed test.
    const QString& EncoderLog() const { return mFfmpegErrors; }
    // Removes the folders Render made for the render folder that are still empty (nothing was rendered
    // into them), deepest first; a folder that existed before, or holds anything, stays.
    void RemoveEmptyMadeFolders();
    // Fills every control from the stored settings and the play range; done by each exec().
    void LoadFromSettings();

signals:
    void Accepted(RenderParameters& parameters);

public slots:
    int exec() override;
    void SaveInSettings();
    void EnableApplyButton();

    void on_DialogFinalRender_accepted();
    void on_comboBoxFormat_currentTextChanged(const QString& text);
    void on_comboBoxExt_currentTextChanged(const QString&) { UpdateOutputNaming(); }
    void on_spinboxPadding_valueChanged(int) { UpdateOutputNaming(); }
    void on_spinboxSeqStart_valueChanged(int value);
    void on_lineEditFilename_textChanged(const QString&) { UpdateOutputNaming(); }
    void on_buttonGroupSettings_idClicked(int);
    void on_comboBoxBitrateType_currentIndexChanged(int);
    void on_spinboxBitrateTarget_valueChanged(int value);
    void on_buttonRender_clicked();
    void on_buttonChangePath_clicked() { ChooseRenderPath(); }
    void on_spinboxBitrateMax_valueChanged(int) { EnableApplyButton(); }
    void on_lineEditFps_textChanged(const QString&) { EnableApplyButton(); }
    void on_spinboxCrf_valueChanged(int) { EnableApplyButton(); }
    void on_spinBoxIterations_valueChanged(int) { EnableApplyButton(); }
    void on_comboBoxProfile_currentIndexChanged(int) { EnableApplyButton(); }
    void on_comboBoxLevel_currentIndexChanged(int) { EnableApplyButton(); }
    void on_checkBox_toggled(bool checked);
    void on_checkBoxLossless_toggled(bool);
    void on_spinboxKeyframes_valueChanged(int) { EnableApplyButton(); }
    void on_comboBoxCodec_currentIndexChanged(int);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes the number boxes and the dialog for the interface scale and the screen it opens on.
    void FitToScreen();
    bool IsVideo() const;
    QString CurrentCodec() const;
    void UpdateOutputNaming();
    void UpdateProfileLevelControls();
    void ApplyCodecDefaults(const QString& key, const QString& previousProfile, const QString& previousLevel);
    void ChooseRenderPath();
    void ShowRenderPath();
    // The canvas as the test frame, copied under the canvas lock; null without a painter.
    QImage CanvasImage() const;

    std::unique_ptr<Ui_DialogFinalRender> ui;
    PainterInterface* mPainter = nullptr;
    QString mRenderPath;
    QString mFfmpegErrors;
    // The folders Render made for the render folder, deepest first.
    QStringList mMadeFolders;
    bool mPathChangeAccepted = false;
    bool mConstantBitrate = false;
    TestEncoder mTestEncoder;
    FailurePresenter mFailurePresenter;
    FolderChooser mFolderChooser;
};
