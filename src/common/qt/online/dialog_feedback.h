#pragma once

#include <QDialog>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QMovie;
class QPlainTextEdit;
class QPushButton;
class RemoteData;

struct Ui_DialogFeedback {
    QPushButton* buttonTypeBravo = nullptr;
    QPushButton* buttonTypeIdea = nullptr;
    QPushButton* buttonTypeBug = nullptr;
    QLabel* label = nullptr;
    QLineEdit* editEmail = nullptr;
    QPlainTextEdit* editMessage = nullptr;
    QLabel* labelReport = nullptr;
    QLabel* labelMovieProcessing = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    void setupUi(QDialog* dialog);
};

// "Send Feedback": a kind (Bravo, Idea, Bug), the e-mail address and a message, sent to the feedback
// service with the program report. The fields keep their contents between openings.
class DialogFeedback : public QDialog {
    Q_OBJECT

public:
    explicit DialogFeedback(QWidget* parent);
    ~DialogFeedback() override;

    RemoteData* GetRemoteData() const { return mpRemoteData.get(); }
    // "bravo", "bug", "idea" or empty.
    QString FeedbackKind() const;

public slots:
    // Says at once that nothing can be sent while no online site is configured.
    int exec() override;
    void GoToReviewPage();
    void OnSendBegin();
    void OnSendEnd();
    void on_buttonBox_clicked(QAbstractButton* button);
    void Send();

private:
    std::unique_ptr<Ui_DialogFeedback> ui;
    std::unique_ptr<RemoteData> mpRemoteData;
    QMovie* mpMovie = nullptr;
    QButtonGroup* mpKinds = nullptr;
};
