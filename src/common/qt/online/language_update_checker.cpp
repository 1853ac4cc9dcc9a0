#include "qt/online/language_update_checker.h"

#include "core/application_info.h"
#include "core/online_service_settings.h"
#include "qt/online/remote_data.h"
#include "qt/startup/language_manager.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

LanguageManager::Language language_update_entry(const LanguageUpdateChecker::LangHash& record)
{
    return {record.nativeName, record.fileName, record.version, record.languageCode};
}

// A plain catalogue name: the site chooses it, so it never names a folder.
bool language_update_name_ok(const QString& name)
{
    return !name.isEmpty() && name.endsWith(".lang") && !name.contains('/') && !name.contains('\\') &&
           !name.startsWith('.') && !name.contains('?') && !name.contains('#');
}

} // namespace

LanguageUpdateChecker::LanguageUpdateChecker() : mpRemoteData(std::make_unique<RemoteData>()) {}

LanguageUpdateChecker::~LanguageUpdateChecker() = default;

QString LanguageUpdateChecker::Base()
{
    const QString product = OnlineServiceSettings::ProductUrl();
    const QString base = OnlineServiceSettings::LanguagesBasePath();
    return product.isEmpty() || base.isEmpty() ? QString() : product + base;
}

void LanguageUpdateChecker::Check()
{
    const QString base = Base();
    const QString list = OnlineServiceSettings::LanguagesListPath();
    if (mRunning || base.isEmpty() || list.isEmpty())
        return;
    mRunning = true;
    const bool started = mpRemoteData->Get(
        base + list + "?v=" + detail::ApplicationInfo::Instance().GetVersionText(),
        [this](const QByteArray& body) { OnList(body); }, [this](int, int) { mRunning = false; }, 0,
        kListMaxBytes);
    if (!started)
        mRunning = false;
}

std::vector<LanguageUpdateChecker::LangHash> LanguageUpdateChecker::ParseLanguageList(const QByteArray& reply)
{
    std::vector<LangHash> records;
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (!document.isArray())
        return records;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        auto text = [&object](const char* key) {
            const QJsonValue value = object.value(QLatin1String(key));
            return value.isString() ? value.toString() : QString();
        };
        records.push_back(
            {QString(), text("file_name"), text("version"), text("language"), text("hash_md5")});
    }
    return records;
}

void LanguageUpdateChecker::OnList(const QByteArray& body)
{
    const std::vector<LangHash> records = ParseLanguageList(body);
    std::map<QString, LangHash> byFileName;
    std::vector<LanguageManager::Language> offered;
    for (const LangHash& record : records) {
        byFileName.emplace(record.fileName, record);
        offered.push_back(language_update_entry(record));
    }
    std::vector<LangHash> files;
    for (const LanguageManager::Language& chosen :
         LanguageManager::Instance().UniqueByLanguageCode(offered)) {
        const auto found = byFileName.find(chosen.fileName);
        if (found != byFileName.end() && language_update_name_ok(found->second.fileName))
            files.push_back(found->second);
        if (int(files.size()) == kMaxFilesPerRun)
            break;
    }
    UpdateOneByOne(files);
}

void LanguageUpdateChecker::UpdateOneByOne(const std::vector<LangHash>& files)
{
    mFinishedCount = 0;
    mCount = int(files.size());
    mQueue.assign(files.begin(), files.end());
    mRunning = mCount > 0;
    // A few at a time: a long list never opens a socket per file at once.
    while (mActive < kMaxAtOnce && !mQueue.empty())
        StartNext();
}

void LanguageUpdateChecker::StartNext()
{
    const LangHash record = mQueue.front();
    mQueue.pop_front();
    ++mActive;
    const bool started = mpRemoteData->Get(
        Base() + "/" + record.fileName,
        [this, record](const QByteArray& body) {
            const QByteArray expected = QByteArray::fromHex(record.md5.toLatin1());
            if (QCryptographicHash::hash(body, QCryptographicHash::Md5) == expected)
                LanguageManager::Instance().InstallLanguageFile(body, language_update_entry(record));
            OnFileEnded();
        },
        [this](int, int) { OnFileEnded(); }, 0, kFileMaxBytes);
    if (!started)
        OnFileEnded();
}

void LanguageUpdateChecker::OnFileEnded()
{
    --mActive;
    ++mFinishedCount;
    if (!mQueue.empty()) {
        StartNext();
        return;
    }
    if (mFinishedCount == mCount && mActive == 0) {
        mRunning = false;
        LanguageManager::Instance().NotifyLanguagesUpdated();
    }
}
