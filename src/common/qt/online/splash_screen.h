#pragma once

#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <vector>

class RemoteData;

// The borderless picture window shown while the program starts: one image in the middle of the screen,
// closed after its display time or by a click, with optional clickable spots that open a web link.
// The image, spots, links and time come from the settings group "splash", which a content update from
// the online service may fill; without that the built-in logo shows for one second.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    // The longest display time a setting or a reply may ask for.
    static constexpr float kMaxTimeout = 30.0f;

    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

    // Arms the close timer: Close() runs after the display time.
    void StartCloseTimer();
    float GetTimeout() const { return mTimeout; }
    void SetTimeout(float seconds);
    const std::vector<QRect>& GetSpots() const { return mSpots; }
    const QStringList& GetTargets() const { return mTargets; }
    // The first spot with a link that holds the point, or -1.
    int SpotIndexAt(int x, int y) const;
    bool IsInsideImage(int x, int y) const;
    void RepaintNow();

    // Where the splash content is asked for: the product page and "splash_path" of the "online"
    // settings; empty (no site, the default) sends no request.
    static QString GetContentAddress();

    // The content reply: applies its display time at once and, when its version is new, fetches its
    // image. Public for the network code and for tests.
    void OnContentReply(const QByteArray& reply);
    // Stores a fetched image under "Data/Splash" and records the new content in the settings; false when
    // nothing was stored.
    static bool StoreImage(const QByteArray& data, const QUrl& imageAddress, const QString& version,
                           float timeout, const QStringList& spots, const QStringList& targets);

public slots:
    void Close();
    void HideAndShow();
    void Download();

signals:
    void OnClose();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static bool IsAllowedLink(const QUrl& url);

    QPixmap mPixmap;
    std::vector<QRect> mSpots;
    QStringList mTargets;
    float mTimeout = 1.0f;
    RemoteData* mpRemoteData = nullptr;
};

// False off Windows and on every Windows after XP; the start-up's and the menus' old-Windows paths
// (canvas updates only after the splash closes) therefore never run here.
bool platform_is_legacy_windows();
