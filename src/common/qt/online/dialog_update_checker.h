#pragma once

#include <QDialog>
#include <QMetaType>
#include <QString>

#include <memory>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QVBoxLayout;
class RemoteData;

struct DialogUpdateCheckerMode {
    enum Enum { UPDATE = 0, UPGRADE = 1 };
    // "update", "upgrade", else empty: the name of the mode's settings group.
    static QString ToString(int mode);
};
Q_DECLARE_METATYPE(DialogUpdateCheckerMode::Enum)

struct Ui_DialogUpdateChecker {
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    void setupUi(QDialog* dialog);
};

// The notice of an offer of the update service (update or upgrade), and the check that stores offers
// in the settings groups "update" and "upgrade". The notice page is shown as plain text (no markup, no
// pictures, no live links); its OK button opens the offer's address, which must be http or https, in
// the browser.
class DialogUpdateChecker : public QDialog {
    Q_OBJECT

public:
    static constexpr qint64 kPageMaxBytes = 256 * 1024;

    explicit DialogUpdateChecker(QWidget* parent);
    ~DialogUpdateChecker() override;

    // Announces stored offers newer than this program, then asks the service about both modes. With no
    // site configured nothing is sent.
    void Check();
    QString GetMenuItem(DialogUpdateCheckerMode::Enum mode) const;
    bool ShouldShowPopup(DialogUpdateCheckerMode::Enum mode) const;
    void LoadNotice(DialogUpdateCheckerMode::Enum mode);

    QString GetDownloadAddress() const { return mDownloadAddress; }
    RemoteData* GetRemoteData() const { return mpRemoteData.get(); }
    // The address the offer names, when it is a web address; else the product page.
    static QString SafeOfferAddress(const QString& offered);
    // The download address: the offer's address with "data" (the enciphered report) added, only when
    // it lies on the configured site over https.
    static QString DownloadAddress(const QString& offered, const QString& encipheredReport);

signals:
    void GotUpdate(DialogUpdateCheckerMode::Enum mode);

public slots:
    void Exec(DialogUpdateCheckerMode::Enum mode);
    void ExecUpdate() { Exec(DialogUpdateCheckerMode::UPDATE); }
    void ExecUpgrade() { Exec(DialogUpdateCheckerMode::UPGRADE); }
    void OpenUrl(DialogUpdateCheckerMode::Enum mode);
    void OpenUrlUpdate() { OpenUrl(DialogUpdateCheckerMode::UPDATE); }
    void OpenUrlUpgrade() { OpenUrl(DialogUpdateCheckerMode::UPGRADE); }
    void on_buttonBox_clicked(QAbstractButton* button);
    void OnRejected();

private:
    struct Offer;
    void OnCheckReply(DialogUpdateCheckerMode::Enum mode, const QByteArray& body);
    void OnPageReply(DialogUpdateCheckerMode::Enum mode, const Offer& offer, const QByteArray& body);
    static QString UpdateBase();

    std::unique_ptr<Ui_DialogUpdateChecker> ui;
    std::unique_ptr<RemoteData> mpRemoteData;
    QString mDownloadAddress;
    DialogUpdateCheckerMode::Enum mCurrentMode = DialogUpdateCheckerMode::UPDATE;
};
