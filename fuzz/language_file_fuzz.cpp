// A translation catalogue read from arbitrary bytes as the language list reads the folder's files (checked,
// then loaded into a translator and its record read), and offered as a downloaded file to the installer.
#include "fuzz_ui_support.h"

#include "qt/startup/language_manager.h"
#include "qt/startup/translation_catalogue.h"

#include <QTranslator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString folder = fuzz::setup_widgets().path();
    const QString path = folder + "/input.qm";
    fuzz::write_file(path, data, size);
    QTranslator translator;
    if (is_sound_translation_file(path) && translator.load(path)) {
        const LanguageManager::Language language = LanguageManager::ReadLanguage("input.qm", translator);
        (void)LanguageManager::SuitsApplication(language.fileVersion);
        (void)translator.translate("QObject", "Open", nullptr, -1);
    }
    LanguageManager::Language expected;
    expected.fileName = "tavrine_xx.qm";
    expected.code = "xx";
    (void)LanguageManager::Instance().InstallLanguageFile(
        QByteArray(reinterpret_cast<const char*>(data), int(size)), expected);
    return 0;
}
