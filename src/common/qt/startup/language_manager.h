#pragma once

#include "core/callbacks.h"

#include <QString>

#include <functional>
#include <vector>

class QByteArray;
class QThread;
class QTranslator;
class QWidget;

// Knows which interface languages exist (the "*.lang" catalogues of the data folder's "Languages"
// folder) and which one the user chose ("language" of "general", a language code). The chosen
// translation is loaded once at start-up; a change takes effect at the next start.
//
// A catalogue is Qt's compiled translation format carrying three entries of the context "QObject":
// "language_code", "language_native_name" and "language_file_version".
class LanguageManager {
public:
    struct Language {
        QString nativeName;
        QString fileName;
        QString fileVersion;
        QString code;
    };

    static LanguageManager& Instance();

    // English first (built in, no file), then one catalogue per code, sorted by native name.
    const std::vector<Language>& GetLanguages() const { return mLanguages; }
    int GetCurrentIndex() const { return mCurrentIndex; }
    Language GetCurrentLanguage() const;
    // Stores the choice and tells the user it applies after a restart; nothing when it is the current one.
    void SetLanguage(int index, QWidget* parent);
    // Loads the catalogue of a language (-1: the current one) into the translator; false for English
    // and for anything that did not load.
    bool LoadTranslation(QTranslator* translator, int index = -1);
    void AddCallback(QThread* thread, const std::function<void()>& callback);

    // The online translation update: the offered files worth downloading, the installation of one
    // downloaded file (checked, then written through a temporary file renamed over the old one, so a
    // catalogue in use is never rewritten in place), and the announcement at the end of a batch.
    std::vector<Language> UniqueByLanguageCode(const std::vector<Language>& offered) const;
    bool InstallLanguageFile(const QByteArray& data, const Language& expected);
    void NotifyLanguagesUpdated();

    // Rebuilds the list from the folder and finds the stored choice again.
    void Reload();

    static Language ReadLanguage(const QString& fileName, const QTranslator& translator);
    static QString NormalizeVersion(const QString& version);
    static int CompareVersions(const QString& a, const QString& b);
    static int CompareVersionTexts(const QString& a, const QString& b);
    // Whether a file version suits the running application (not one for a later version).
    static bool SuitsApplication(const QString& fileVersion);
    static std::vector<Language> SelectCompatible(const std::vector<Language>& records);
    static void SortByName(std::vector<Language>& records);
    static QString LanguagesFolder();

private:
    LanguageManager();
    std::vector<Language> ScanLanguageFiles() const;
    void SetCurrentIndex(int index);

    std::vector<Language> mLanguages;
    std::vector<Language> mInstalled;
    int mCurrentIndex = 0;
    Callbacks_Impl<(CallbacksMode)2> mCallbacks;
};
