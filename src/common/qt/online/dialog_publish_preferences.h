#pragma once

#include <QDialog>

#include <memory>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class RemoteData;

struct Ui_DialogPublishPreferences {
    QLabel* labelAuthor = nullptr;
    QLineEdit* editAuthor = nullptr;
    QLabel* labelEmail = nullptr;
    QLineEdit* editEmail = nullptr;
    QLabel* labelPassword = nullptr;
    QLineEdit* editPassword = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* editWebsite = nullptr;
    QLabel* labelRequired = nullptr;
    QLabel* labelBeforePublishing = nullptr;
    QDialogButtonBox* buttonbox = nullptr;
    void setupUi(QDialog* dialog);
};

// The gallery account: author, e-mail (the user's address, which identifies the account), password and
// website. OK asks the gallery service; only its "true" or "msgNewUser" stores the account (the password
// in the protected store, never in the settings file) and closes. The password travels only over https.
class DialogPublishPreferences : public QDialog {
    Q_OBJECT

public:
    explicit DialogPublishPreferences(QWidget* parent);
    ~DialogPublishPreferences() override;

    RemoteData* GetRemoteData() const { return mpRemoteData.get(); }
    bool IsRequestPending() const;
    // Opened by File > Publish... for an account not yet set up: the dialog says that it comes first and
    // that the publishing dialog follows its OK.
    void SetBeforePublishing(bool before);

public slots:
    int exec() override;
    void on_buttonbox_clicked(QAbstractButton* button);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnReply(const QByteArray& body, const QString& author, const QString& email, const QString& password,
                 const QString& website);
    void OnFailure(int code);

    std::unique_ptr<Ui_DialogPublishPreferences> ui;
    std::unique_ptr<RemoteData> mpRemoteData;
};
