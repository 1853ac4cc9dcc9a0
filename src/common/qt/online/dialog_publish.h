#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class PainterQtInterface;
class QLabel;
class QLineEdit;
class QMovie;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class RemoteData;

struct Ui_DialogPublish {
    QLabel* labelArtworkName = nullptr;
    QLineEdit* editName = nullptr;
    QPlainTextEdit* editDescription = nullptr;
    QLineEdit* editTags = nullptr;
    QLabel* labelInstructions = nullptr;
    QPushButton* buttonGallery = nullptr;
    QPushButton* buttonHowToPublish = nullptr;
    QPushButton* buttonTermsOfUse = nullptr;
    QCheckBox* checkboxAccept = nullptr;
    QPushButton* buttonPublish = nullptr;
    QLabel* labelMovieProcessing = nullptr;
    void setupUi(QDialog* dialog);
};

// Publishes the current artwork to the online gallery: name, description and tags, the accepted terms of
// use, then a JPEG within the gallery's size limits with the account's fields. The picture is copied in
// the painter thread; scaling, encoding and sending run in the GUI thread. A failure leaves the artwork,
// its undo history and the settings as they were.
class DialogPublish : public QDialog {
    Q_OBJECT

public:
    DialogPublish(PainterQtInterface* painter, QWidget* parent);
    ~DialogPublish() override;

    PainterQtInterface* GetPainter() const { return mpPainter; }
    RemoteData* GetRemoteData() const { return mpRemoteData.get(); }
    bool IsAccountComplete() const;
    bool IsBusy() const { return mBusy; }

    // The rendered animation frame to publish instead of the canvas, when the animation store has one
    // (GUI thread); a null image means none. Returns the previous source.
    using FrameSource = std::function<QImage()>;
    static FrameSource SetFrameSource(FrameSource source);
    // Takes the frame source's picture now, to be published in place of the canvas until exec() returns:
    // what the user saw when choosing the command, before stopping the playback renders the layers anew.
    void KeepShownFrame();
    // The request hash: SHA-512 of key, the first n / 2 + 1 characters of the joined text, mark and the
    // rest, as 128 lower-case hexadecimal digits.
    static QString RequestHash(const QString& key, const QString& mark, const QString& joined);
    // Scales within the limits (never enlarges) and lays transparent pixels on white. Null on failure.
    static QImage PrepareForGallery(const QImage& picture, int maxWidth, int maxHeight);

public slots:
    int exec() override;
    void on_buttonGallery_clicked();
    void on_buttonHowToPublish_clicked();
    void on_buttonTermsOfUse_clicked();
    void on_buttonPublish_clicked();
    void Publish();
    void Publish_Process();
    void OnPublishBegin();
    void OnPublishEnd();
    void on_checkboxAccept_toggled(bool checked);

private:
    void PublishCaptured(const QImage& picture);
    void OpenGalleryPage(const QString& path);
    bool RunAccountDialog();

    std::unique_ptr<Ui_DialogPublish> ui;
    PainterQtInterface* mpPainter = nullptr;
    std::unique_ptr<RemoteData> mpRemoteData;
    QMovie* mpMovie = nullptr;
    QString mKindWord;
    QImage mShownFrame;
    bool mBusy = false;
};
