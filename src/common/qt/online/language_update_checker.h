#pragma once

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

class RemoteData;

// Brings the translation files of the "Languages" folder up to date from the site: asks for the list
// on offer, lets the language manager choose the newer ones, fetches them (at most a few at a time, and
// a bounded number per run), installs each whose MD5 matches the list, and after the last one lets the
// language manager tell the user. With no site configured nothing is sent. GUI thread only.
class LanguageUpdateChecker {
public:
    static constexpr qint64 kListMaxBytes = 256 * 1024;
    static constexpr qint64 kFileMaxBytes = 8LL * 1024 * 1024;
    static constexpr int kMaxFilesPerRun = 64;
    static constexpr int kMaxAtOnce = 4;

    struct LangHash {
        QString nativeName;
        QString fileName;
        QString version;
        QString languageCode;
        QString md5;
    };

    LanguageUpdateChecker();
    ~LanguageUpdateChecker();
    LanguageUpdateChecker(const LanguageUpdateChecker&) = delete;
    LanguageUpdateChecker& operator=(const LanguageUpdateChecker&) = delete;

    // Starts a run; a run already under way is left alone.
    void Check();
    static std::vector<LangHash> ParseLanguageList(const QByteArray& reply);
    void UpdateOneByOne(const std::vector<LangHash>& files);
    bool IsRunning() const { return mRunning; }
    RemoteData* GetRemoteData() const { return mpRemoteData.get(); }

private:
    void OnList(const QByteArray& body);
    void StartNext();
    void OnFileEnded();
    static QString Base();

    std::unique_ptr<RemoteData> mpRemoteData;
    std::deque<LangHash> mQueue;
    int mFinishedCount = 0;
    int mCount = 0;
    int mActive = 0;
    bool mRunning = false;
};
