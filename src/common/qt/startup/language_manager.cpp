/*
 * Builds the list of interface languages from the catalogue files of one folder and keeps the
 * choice as an index into it. A reload scans the files, keeps the newest suitable one for each
 * code, sorts them and puts English in front. The settings hold the code instead of the index, so
 * the choice is found again when the list has changed. Downloaded files are filtered against the
 * list, checked and written, and they join it at the next reload.
 */
#include "qt/startup/language_manager.h"
#include "qt/startup/translation_catalogue.h"

#include "core/application_info.h"
#include "core/dbg.h"
#include "core/file_utils.h"
#include "core/platform_paths.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QTranslator>

#include <algorithm>
#include <memory>

namespace {

LanguageManager::Language english()
{
    // With no file name, LoadTranslation returns false for this entry and the source texts stay in
    // use.
    return {QStringLiteral("English"), QString(), QString(), QStringLiteral("en")};
}

} // namespace

// The first call constructs the manager, which reads the folder and the settings at once.
LanguageManager& LanguageManager::Instance()
{
    static LanguageManager manager;
    return manager;
}

LanguageManager::LanguageManager()
{
    // The metadata keys are messages of their own, so that catalogue tools list them.
    (void)QT_TRANSLATE_NOOP("QObject", "language_native_name");
    (void)QT_TRANSLATE_NOOP("QObject", "language_code");
    (void)QT_TRANSLATE_NOOP("QObject", "language_file_version");
    Reload();
}

QString LanguageManager::LanguagesFolder()
{
    return user_data_path() + "/Languages";
}

LanguageManager::Language LanguageManager::GetCurrentLanguage() const
{
    // The index can lie outside the list because SetCurrentIndex stores it unchecked; the answer
    // is then an empty record.
    if (mCurrentIndex < 0 || mCurrentIndex >= int(mLanguages.size()))
        return Language();
    return mLanguages[size_t(mCurrentIndex)];
}

// An entry the catalogue lacks comes back as an empty string. Only the name has a substitute, the
// file name up to its first dot: "fr.lang" gives "fr".
LanguageManager::Language LanguageManager::ReadLanguage(const QString& fileName,
                                                        const QTranslator& translator)
{
    Language language;
    language.fileVersion = translator.translate("QObject", "language_file_version", nullptr, -1);
    language.fileName = fileName;
    language.code = translator.translate("QObject", "language_code", nullptr, -1);
    language.nativeName = translator.translate("QObject", "language_native_name", nullptr, -1);
    if (language.nativeName.isEmpty())
        language.nativeName = fileName.section(QLatin1Char('.'), 0, 0);
    return language;
}

// Pads each part to three digits so that comparing texts orders the numbers: "1.9" becomes
// "001.009" and "1.10" becomes "001.010", which sorts later. This holds for numeric parts below
// 1000. An empty part counts as "000".
QString LanguageManager::NormalizeVersion(const QString& version)
{
    QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (QString& part : parts)
        if (part.size() < 3)
            part = part.rightJustified(3, QLatin1Char('0'));
    return parts.join(QLatin1Char('.'));
}

// Missing parts at the end count as zero, so "1.2" equals "1.2.0" and an empty version equals "0".
// The sign of the result tells which is later, as with QString::compare.
int LanguageManager::CompareVersions(const QString& a, const QString& b)
{
    QStringList pa = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QStringList pb = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    while (pa.size() < pb.size())
        pa << QStringLiteral("0");
    while (pb.size() < pa.size())
        pb << QStringLiteral("0");
    return QString::compare(NormalizeVersion(pa.join('.')), NormalizeVersion(pb.join('.')),
                            Qt::CaseSensitive);
}

// The number of parts matters here, unlike in CompareVersions: "1.2" sorts before "1.2.0" because
// its padded text is a prefix of the other.
int LanguageManager::CompareVersionTexts(const QString& a, const QString& b)
{
    return QString::compare(NormalizeVersion(a), NormalizeVersion(b), Qt::CaseSensitive);
}

bool LanguageManager::SuitsApplication(const QString& fileVersion)
{
    if (fileVersion.isEmpty())
        return true;
    const QStringList parts = fileVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts).mid(0, 3);
    const QString application = detail::ApplicationInfo::Instance().GetVersionText();
    return QString::compare(NormalizeVersion(parts.join('.')), NormalizeVersion(application),
                            Qt::CaseSensitive) <= 0;
}

// Yields at most one record per code, in the order of the codes; a code whose files are all for a
// later application drops out.
std::vector<LanguageManager::Language> LanguageManager::SelectCompatible(const std::vector<Language>& records)
{
    QMap<QString, std::vector<Language>> byCode;
    for (const Language& record : records)
        byCode[record.code].push_back(record);
    std::vector<Language> result;
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        const Language* best = nullptr;
        for (const Language& record : it.value()) {
            if (!SuitsApplication(record.fileVersion))
                continue;
            // Strictly greater, so among equal versions the earlier record stays. For a folder
            // scan that is the file that comes first by name.
            if (!best || CompareVersions(record.fileVersion, best->fileVersion) > 0)
                best = &record;
        }
        if (best)
            result.push_back(*best);
    }
    return result;
}

// The sort is stable: names that differ only in case keep the order they came in.
void LanguageManager::SortByName(std::vector<Language>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const Language& a, const Language& b) {
        return QString::compare(a.nativeName, b.nativeName, Qt::CaseInsensitive) < 0;
    });
}

// A missing folder is no error; the list then consists of English alone.
std::vector<LanguageManager::Language> LanguageManager::ScanLanguageFiles() const
{
    std::vector<Language> records;
    QDir dir(LanguagesFolder());
    if (!dir.exists())
        return records;
    // Sorted by name, so that "the earlier file wins" means the same on every file system.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.lang")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        QTranslator translator;
        // The structure is checked first, so the translator is given only files whose offsets were
        // found to stay inside their blocks.
        if (!is_sound_translation_file(entry.absoluteFilePath()) ||
            !translator.load(entry.absoluteFilePath())) {
            print_warning(QStringLiteral("The translation file '%1' is no catalogue and is skipped")
                              .arg(entry.absoluteFilePath()));
            continue;
        }
        records.push_back(ReadLanguage(entry.fileName(), translator));
    }
    return records;
}

void LanguageManager::Reload()
{
    std::vector<Language> list = SelectCompatible(ScanLanguageFiles());
    SortByName(list);
    // Inserted after sorting, which keeps English at index 0 whatever the other names are.
    list.insert(list.begin(), english());
    mLanguages = std::move(list);
    Settings settings;
    const QString stored = settings.value(QStringLiteral("language"), QString()).toString();
    // English is the choice when no entry has the stored code. The setting itself is left alone,
    // so the language is chosen again once its file is back and the list is reloaded.
    mCurrentIndex = 0;
    for (size_t i = 0; i < mLanguages.size(); ++i) {
        if (mLanguages[i].code == stored) {
            mCurrentIndex = int(i);
            break;
        }
    }
}

void LanguageManager::SetCurrentIndex(int index)
{
    mCurrentIndex = index;
    Settings settings;
    // For an index outside the list an empty code is stored, while mCurrentIndex keeps the value
    // given.
    const bool inside = index >= 0 && index < int(mLanguages.size());
    settings.setValue(QStringLiteral("language"), inside ? mLanguages[size_t(index)].code : QString());
}

void LanguageManager::SetLanguage(int index, QWidget* parent)
{
    if (index == mCurrentIndex)
        return;
    SetCurrentIndex(index);
    QMessageBox::information(
        parent, QCoreApplication::translate("QObject", "Language changed"),
        QCoreApplication::translate("QObject",
                                    "The new language will be applied after restarting the application."),
        QMessageBox::Ok);
}

bool LanguageManager::LoadTranslation(QTranslator* translator, int index)
{
    // The range is tested after this replacement because the current index may itself be outside
    // the list.
    if (index < 0)
        index = mCurrentIndex;
    if (index < 0 || index >= int(mLanguages.size()) || !translator)
        return false;
    QDir dir(LanguagesFolder());
    if (!dir.exists())
        return false;
    const Language& language = mLanguages[size_t(index)];
    if (language.fileName.isEmpty())
        return false;
    const QString path = dir.absoluteFilePath(language.fileName);
    // Checked again although the scan accepted the file, since it may have been replaced on disk
    // since then.
    if (!is_sound_translation_file(path) || !translator->load(path)) {
        print_warning(QStringLiteral("The translation '%1' could not be loaded; the interface stays English")
                          .arg(path));
        return false;
    }
    return true;
}

// The callbacks are processed by NotifyLanguagesUpdated, after the list has been rebuilt.
void LanguageManager::AddCallback(QThread* thread, const std::function<void()>& callback)
{
    mCallbacks.Add(thread, callback);
}

// Keeps an offered file when its code is new or its version is later than the listed one. With
// "1.2" listed, an offered "1.2.0" is equal and dropped, while "1.3" is kept. The comparison uses
// the list of the last reload, so a file installed since then does not count yet.
std::vector<LanguageManager::Language>
LanguageManager::UniqueByLanguageCode(const std::vector<Language>& offered) const
{
    QMap<QString, Language> known;
    for (const Language& language : mLanguages)
        if (!known.contains(language.code))
            known.insert(language.code, language);
    std::vector<Language> result;
    for (const Language& record : SelectCompatible(offered)) {
        auto it = known.find(record.code);
        if (it == known.end() || CompareVersions(record.fileVersion, it->fileVersion) > 0)
            result.push_back(record);
    }
    return result;
}

bool LanguageManager::InstallLanguageFile(const QByteArray& data, const Language& expected)
{
    const QString& name = expected.fileName;
    // The name must be a bare file name: "../x.lang" differs from its own last part and is
    // refused. The two dot names equal their last part and need tests of their own.
    if (name.isEmpty() || name != QFileInfo(name).fileName() || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    if (data.isEmpty())
        return false;
    // The translator reads from the bytes it is given; they outlive it here.
    QTranslator translator;
    if (!is_sound_translation_catalogue(data) ||
        !translator.load(reinterpret_cast<const uchar*>(data.constData()), data.size()))
        return false;
    const Language record = ReadLanguage(name, translator);
    // The file must carry the very code and version text it was offered with. One with an older
    // version inside would be offered again after every installation.
    if (record.code != expected.code || record.fileVersion != expected.fileVersion)
        return false;
    // The folder must exist already; it is not created here.
    QDir dir(LanguagesFolder());
    if (!dir.exists())
        return false;
    // A running translator maps the file of the language in use: write a new file and rename it over the
    // old name, so the mapping keeps the old pages.
    if (!write_whole_file(dir.absoluteFilePath(name), data)) {
        print_warning(
            QStringLiteral("The translation '%1' could not be written").arg(dir.absoluteFilePath(name)));
        return false;
    }
    // Recorded only after a successful write, so the announcement names no file that failed.
    mInstalled.push_back(record);
    return true;
}

void LanguageManager::NotifyLanguagesUpdated()
{
    // Sorting for display works on a copy and leaves mInstalled in the order of installation.
    std::vector<Language> installed = mInstalled;
    if (installed.empty())
        return;
    SortByName(installed);
    QStringList lines;
    for (const Language& language : installed)
        lines << language.nativeName + "  (" + language.code + ")";
    QMessageBox::information(nullptr, QCoreApplication::translate("QObject", "Languages updated"),
                             QCoreApplication::translate("QObject", "Languages were updated:") + "\n\n" +
                                 lines.join('\n'),
                             QMessageBox::Ok);
    // The list is rebuilt before the callbacks run, so that they find the new languages in it.
    Reload();
    mCallbacks.Process("LanguageManager::NotifyLanguagesUpdated");
}
