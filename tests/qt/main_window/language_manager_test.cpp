// The language manager over real translation catalogues, compiled with lrelease from sources the test writes.
#include "qt/startup/language_manager.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

// A compiled catalogue with the metadata entries (those given) and one translated interface text.
QByteArray make_catalogue(const QString& code, const QString& nativeName, const QString& version,
                          const QString& save = "Save")
{
    // lrelease works on files, so the source and the compiled catalogue live in a directory that
    // is deleted on return; the result is handed back as bytes.
    QTemporaryDir dir;
    QString ts =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n<context>\n"
        "<name>QObject</name>\n";
    // A null translation leaves the entry out altogether, which is how a test makes a catalogue
    // without metadata. The text goes into the XML unescaped, so it must hold no markup
    // characters.
    auto message = [&ts](const QString& source, const QString& translation) {
        if (translation.isNull())
            return;
        ts += "<message><source>" + source + "</source><translation>" + translation +
              "</translation></message>\n";
    };
    message("language_code", code);
    message("language_native_name", nativeName);
    message("language_file_version", version);
    // The parameter is the translation of "Open", so two catalogues of one language can be told
    // apart by what "Open" turns into.
    message("Open", save);
    ts += "</context>\n</TS>\n";
    QFile source(dir.path() + "/l.ts");
    source.open(QIODevice::WriteOnly);
    source.write(ts.toUtf8());
    // Closing writes out the buffered text before lrelease opens the file.
    source.close();
    QProcess lrelease;
    lrelease.start("lrelease", {"-silent", dir.path() + "/l.ts", "-qm", dir.path() + "/l.qm"});
    // waitForFinished also gives false when lrelease cannot be started. The empty result makes
    // put() fail with the name of the file.
    if (!lrelease.waitForFinished(60000) || lrelease.exitCode() != 0)
        return QByteArray();
    QFile compiled(dir.path() + "/l.qm");
    compiled.open(QIODevice::ReadOnly);
    return compiled.readAll();
}

// Gives each test an empty languages folder and resets the shared manager afterwards. A test fills
// the folder with put() and then calls Reload() before it looks at the list.
class LanguageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(user_data_path()).removeRecursively();
        QDir().mkpath(LanguageManager::LanguagesFolder());
    }
    void TearDown() override
    {
        // The folder goes before Reload(), so the manager finds no catalogues and the next test
        // does not inherit this one's list.
        QDir(user_data_path()).removeRecursively();
        LanguageManager::Instance().Reload();
    }

    void put(const QString& name, const QByteArray& bytes)
    {
        // A failed ASSERT leaves put() but not the test that called it; a caller that must stop as
        // well wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(bytes.isEmpty()) << "lrelease did not make " << name.toStdString();
        QFile file(LanguageManager::LanguagesFolder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Writes the setting without telling the manager. The choice takes effect when the manager
    // reads its list again, through Reload() or an announcement.
    static void storeLanguage(const QString& code)
    {
        Settings settings;
        settings.setValue("language", code);
    }

    // The manager's list in its own order, as "native name|file name". English is built in and has
    // no file, so it shows as "English|".
    static QStringList names()
    {
        QStringList list;
        for (const auto& language : LanguageManager::Instance().GetLanguages())
            list << language.nativeName + "|" + language.fileName;
        return list;
    }
};

} // namespace

TEST(LanguageVersions, NormalFormsAndOrder)
{
    // An empty part counts as zero and short parts are padded to three digits, while a longer part
    // such as 3456 stays whole.
    EXPECT_EQ(LanguageManager::NormalizeVersion("1..3"), "001.000.003");
    EXPECT_EQ(LanguageManager::NormalizeVersion("12.3456"), "012.3456");
    EXPECT_EQ(LanguageManager::NormalizeVersion(""), "000");
    // Parts missing at the end count as zero, so 1.2 equals 1.2.0.
    EXPECT_EQ(LanguageManager::CompareVersions("1.2", "1.2.0"), 0);
    // Padding makes text order agree with number order: 001.010 is above 001.009, though "1.10" is
    // below "1.9" as plain text.
    EXPECT_GT(LanguageManager::CompareVersions("1.10", "1.9"), 0);
    EXPECT_EQ(LanguageManager::CompareVersions("1..3", "1.3"), 0);
    // Three digits are the limit of that agreement: "1000" sorts below "999" because '1' comes
    // before '9'.
    EXPECT_LT(LanguageManager::CompareVersions("1000", "999"), 0);
    EXPECT_GT(LanguageManager::CompareVersions("1.0b", "1.0a"), 0);
    // The comparison of texts, unlike CompareVersions, tells 1.2 and 1.2.0 apart.
    EXPECT_LT(LanguageManager::CompareVersionTexts("1.2", "1.2.0"), 0);
    for (const char* suits : {"2.0.1", "2.0.1.9", "2.0", "1.9.9.9", ""})
        EXPECT_TRUE(LanguageManager::SuitsApplication(suits)) << suits;
    for (const char* later : {"2.0.2", "2.1", "3"})
        EXPECT_FALSE(LanguageManager::SuitsApplication(later)) << later;
}

TEST_F(LanguageManagerTest, ListsTheNewestSuitableCatalogueOfEachLanguage)
{
    // Two files for one language: 1.2 wins over 1.0, so de_old.lang must not appear in the list.
    put("de_old.lang", make_catalogue("de", "Deutsch", "1.0"));
    put("de_new.lang", make_catalogue("de", "Deutsch", "1.2", "Öffnen"));
    // 2.0.2 is newer than the application accepts, so French is missing from the expected list
    // although the file itself is sound.
    put("fr.lang", make_catalogue("fr", "Français", "2.0.2"));
    put("cs.lang", make_catalogue("cs", "Čeština", "2.0"));
    put("aa.lang", make_catalogue("aa", "Afar", "1"));
    // Without metadata the catalogue is still listed, under its file name without the extension;
    // bytes that are no catalogue are dropped.
    put("nometa.lang", make_catalogue(QString(), QString(), QString()));
    put("broken.lang", "this is no catalogue");
    storeLanguage("de");

    LanguageManager& manager = LanguageManager::Instance();
    manager.Reload();
    // Names compare by code point without case: "Č" comes after the Latin letters.
    EXPECT_EQ(names(), (QStringList{"English|", "Afar|aa.lang", "Deutsch|de_new.lang", "nometa|nometa.lang",
                                    QString::fromUtf8("Čeština|cs.lang")}));
    ASSERT_EQ(manager.GetCurrentLanguage().code, "de");
    EXPECT_EQ(manager.GetCurrentLanguage().fileVersion, "1.2");

    QTranslator translator;
    // Index -1 means the current language, here German from the stored code. "Öffnen" proves that
    // the text came from de_new.lang, as the older file says "Save".
    ASSERT_TRUE(manager.LoadTranslation(&translator, -1));
    EXPECT_EQ(translator.translate("QObject", "Open"), QString::fromUtf8("Öffnen"));
    EXPECT_FALSE(manager.LoadTranslation(&translator, 0)) << "English needs no catalogue";
    EXPECT_FALSE(manager.LoadTranslation(nullptr, -1));

    // No catalogue has this code. The manager falls back to index 0 but must not overwrite the
    // setting, so the choice would work again once its catalogue is there.
    storeLanguage("xx");
    manager.Reload();
    EXPECT_EQ(manager.GetCurrentIndex(), 0) << "an unknown stored code means English";
    Settings settings;
    EXPECT_EQ(settings.value("language").toString(), "xx") << "and the setting stays";
}

TEST_F(LanguageManagerTest, WithoutTheFolderOnlyEnglishExists)
{
    // SetUp made the folder, so it has to be removed again for this case.
    QDir(LanguageManager::LanguagesFolder()).removeRecursively();
    LanguageManager& manager = LanguageManager::Instance();
    manager.Reload();
    EXPECT_EQ(names(), QStringList{"English|"});
    QTranslator translator;
    EXPECT_FALSE(manager.LoadTranslation(&translator, -1));
    // The bytes and their description agree, so the missing folder is the reason for the refusal:
    // installing does not create it.
    EXPECT_FALSE(manager.InstallLanguageFile(make_catalogue("de", "Deutsch", "1.0"),
                                             {"Deutsch", "de.lang", "1.0", "de"}));
}

TEST_F(LanguageManagerTest, InstalledCataloguesAreCheckedAndNeverRewrittenInPlace)
{
    const QByteArray first = make_catalogue("de", "Deutsch", "1.0");
    const QByteArray second = make_catalogue("de", "Deutsch", "1.1", "Öffnen");
    put("de.lang", first);
    storeLanguage("de");
    LanguageManager& manager = LanguageManager::Instance();
    manager.Reload();
    // Stays loaded from the first catalogue while the file of that name is replaced below.
    QTranslator inUse;
    ASSERT_TRUE(manager.LoadTranslation(&inUse, -1));

    // The fields are native name, file name, version and code. The refusals that follow each spoil
    // one thing: a name that leads out of the folder, an empty name, no bytes, bytes that are no
    // catalogue, then a code and a version that differ from the catalogue's own metadata.
    const LanguageManager::Language expected{"Deutsch", "de.lang", "1.1", "de"};
    EXPECT_FALSE(manager.InstallLanguageFile(second, {"Deutsch", "../de.lang", "1.1", "de"}));
    EXPECT_FALSE(manager.InstallLanguageFile(second, {"Deutsch", "", "1.1", "de"}));
    EXPECT_FALSE(manager.InstallLanguageFile(QByteArray(), expected));
    EXPECT_FALSE(manager.InstallLanguageFile("junk", expected));
    EXPECT_FALSE(manager.InstallLanguageFile(second, {"Deutsch", "de.lang", "1.1", "fr"}));
    EXPECT_FALSE(manager.InstallLanguageFile(second, {"Deutsch", "de.lang", "1.0", "de"}));

    // The inode number identifies the file behind the name. Writing into the old file would keep
    // the number; putting a new file in its place changes it.
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(LanguageManager::LanguagesFolder() + "/de.lang").constData(), &before),
              0);
    ASSERT_TRUE(manager.InstallLanguageFile(second, expected));
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(LanguageManager::LanguagesFolder() + "/de.lang").constData(), &after),
              0);
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file took the name; the mapped one was not rewritten";
    EXPECT_EQ(inUse.translate("QObject", "Open"), "Save") << "the running translation keeps its text";

    QTranslator fresh;
    // The stored code is still "de", so after reading the folder again the manager loads the new
    // 1.1 catalogue for a fresh translator.
    manager.Reload();
    ASSERT_TRUE(manager.LoadTranslation(&fresh, -1));
    EXPECT_EQ(fresh.translate("QObject", "Open"), QString::fromUtf8("Öffnen"));

    // German is installed at 1.1 and offered at 1.1 and 1.5, so 1.5 remains. Of the two English
    // files 0.0.1 beats 0, and French is not installed yet. The result comes back sorted, not in
    // the order offered.
    const std::vector<LanguageManager::Language> offered = {{"Deutsch", "de2.lang", "1.1", "de"},
                                                            {"Deutsch", "de3.lang", "1.5", "de"},
                                                            {"Français", "fr.lang", "1.0", "fr"},
                                                            {"English", "en.lang", "0.0.1", "en"},
                                                            {"English", "en0.lang", "0", "en"}};
    const auto wanted = manager.UniqueByLanguageCode(offered);
    QStringList files;
    for (const auto& language : wanted)
        files << language.fileName;
    EXPECT_EQ(files, (QStringList{"de3.lang", "en.lang", "fr.lang"}));
}

// Catalogues whose inner offsets or lengths point outside the file: the translator would read past its
// bytes when asked for a text, so they are neither installed nor listed, and a good one still is.
TEST_F(LanguageManagerTest, DamagedCataloguesAreNeitherInstalledNorListed)
{
    // The cases below patch bytes at computed positions, which needs a real catalogue to start
    // from.
    const QByteArray good = make_catalogue("de", "Deutsch", "1.0");
    ASSERT_FALSE(good.isEmpty());
    // The blocks of the compiled form: a tag byte, a big-endian length, the bytes.
    auto block_at = [](const QByteArray& bytes, char tag) {
        // The blocks begin after the 16 bytes of the file's signature. The result is the position
        // of the block's content, just past tag and length, or -1 if the tag is absent. A block at
        // 16 with length 8 puts the next one at 16 + 5 + 8 = 29.
        for (int at = 16; at + 5 <= bytes.size();) {
            const int length = int(quint8(bytes[at + 1])) << 24 | int(quint8(bytes[at + 2])) << 16 |
                               int(quint8(bytes[at + 3])) << 8 | int(quint8(bytes[at + 4]));
            if (bytes[at] == tag)
                return at + 5;
            at += 5 + length;
        }
        return -1;
    };
    // Works on a copy, so each case carries its own damage and the good catalogue stays intact for
    // the last check.
    auto with = [&](std::function<void(QByteArray&)> change) {
        QByteArray bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        // Found by the language file fuzz target: a context item whose length runs past the end.
        {"context item past the end",
         QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddda70000000264654200000020000566be000000000decba0"
                             "e000000590f318ea50000"
                             "002c0fa07dc50000009469000000d2030000000c00d600660066006e0065006e080000000006000"
                             "000044f70656e07000000"
                             "07514f626a656374010300000004006400650800000000060000000d6c616e67756167655f636f6"
                             "4650700000007514f626a"
                             "65637481030000000a0031002e0030002e0030000000200005000000156c616e67756167655f666"
                             "96c655f76657273696f6e"
                             "0700000007514f626a65637401030000000e0044006500750074007300630068080000000006000"
                             "000146c616e6775616765"
                             "5f6e61746976655f6e616d65070000fff8aeb0626a6563740188000000020101")},
        {"context length past the end", with([](QByteArray& b) {
             // The four bytes before the name are its big-endian length. 00 00 00 07 becomes 00 ff
             // 00 07, that is 16711687 bytes, far past the end of the file.
             const int at = b.indexOf("QObject") - 4;
             b[at] = char(0x00);
             b[at + 1] = char(0xff);
         })},
        {"message offset past the messages", with([&](QByteArray& b) {
             // An entry of this block is a four-byte hash followed by a four-byte offset. Setting
             // the offset's top byte to 7f sends it beyond the messages.
             const int hashes = block_at(b, 0x42);
             b[hashes + 4] = char(0x7f);
         })},
        {"another catalogue named as a dependency", good.left(16) + QByteArray::fromHex("9600000008") +
                                                        QByteArray::fromHex("0000000400780079") +
                                                        good.mid(16)},
    };
    LanguageManager& manager = LanguageManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused install must leave nothing behind under the wanted name.
        EXPECT_FALSE(manager.InstallLanguageFile(c.bytes, {"Deutsch", "de.lang", "1.0", "de"}));
        EXPECT_FALSE(QFileInfo::exists(LanguageManager::LanguagesFolder() + "/de.lang"));
        // The same bytes are now placed in the folder directly, past the check of
        // InstallLanguageFile, so that reading the folder has to reject them itself. Each case
        // overwrites the file of the one before.
        ASSERT_NO_FATAL_FAILURE(put("bad.lang", c.bytes));
        manager.Reload();
        EXPECT_EQ(names(), QStringList{"English|"});
    }
    // bad.lang from the last case is still in the folder, so this also shows that one damaged file
    // does not hide a good one.
    EXPECT_TRUE(manager.InstallLanguageFile(good, {"Deutsch", "de.lang", "1.0", "de"}));
    manager.Reload();
    EXPECT_EQ(names(), (QStringList{"English|", "Deutsch|de.lang"}));
}

TEST_F(LanguageManagerTest, ChoosingALanguageStoresItsCodeAndNoticesARestart)
{
    put("de.lang", make_catalogue("de", "Deutsch", "1.0"));
    LanguageManager& manager = LanguageManager::Instance();
    manager.Reload();
    ASSERT_EQ(manager.GetLanguages().size(), 2u);

    QString shown;
    // SetLanguage blocks in its message box, so the timer is queued first and fires inside the
    // box's own event loop. Accepting the box lets the call return; if no box is open the cast
    // gives null and the text stays empty.
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    manager.SetLanguage(1, nullptr);
    EXPECT_EQ(shown, "Language changed|The new language will be applied after restarting the application.");
    EXPECT_EQ(Settings().value("language").toString(), "de");
    // The choice counts as current at once, even though the interface changes its language after a
    // restart.
    EXPECT_EQ(manager.GetCurrentIndex(), 1);

    shown.clear();
    manager.SetLanguage(1, nullptr); // the current one: nothing happens, no box
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(LanguageManagerTest, AnnouncementListsEveryInstalledLanguageAndRunsTheCallbacks)
{
    LanguageManager& manager = LanguageManager::Instance();
    manager.Reload();
    // The manager keeps its callbacks for the life of the program: the count must outlive this test,
    // or a repeated run would count into a dead stack frame.
    auto callbacks = std::make_shared<int>(0);
    manager.AddCallback(kAnyThread, [callbacks] { ++*callbacks; });
    // French is installed before Czech, so the order checked below comes from sorting and not from
    // the order of installing.
    ASSERT_TRUE(manager.InstallLanguageFile(make_catalogue("fr", "Français", "1.0"),
                                            {"Français", "fr.lang", "1.0", "fr"}));
    ASSERT_TRUE(manager.InstallLanguageFile(make_catalogue("cs", "Cestina", "1.0"),
                                            {"Cestina", "cs.lang", "1.0", "cs"}));
    QString shown;
    // Queued before the announcement, which does not return until its box is closed.
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    manager.NotifyLanguagesUpdated();
    // Every language installed in this run is listed (earlier tests' too), sorted by name.
    EXPECT_TRUE(shown.startsWith("Languages updated|Languages were updated:\n\n")) << shown.toStdString();
    // indexOf gives -1 for a missing line. With cs at least 0 and fr greater than cs, both are
    // present and in order.
    const int cs = shown.indexOf("Cestina  (cs)");
    const int fr = shown.indexOf(QString::fromUtf8("Français  (fr)"));
    EXPECT_GE(cs, 0) << shown.toStdString();
    EXPECT_GT(fr, cs) << shown.toStdString();
    // Two installs but one announcement: the callback runs once per announcement, not once per
    // language.
    EXPECT_EQ(*callbacks, 1);
    EXPECT_EQ(manager.GetLanguages().size(), 3u) << "the list is read again";
}

namespace {

// Runs the manager's announcement, closing its box.
void announce(LanguageManager& manager)
{
    // The timer has to be waiting before the call below opens its modal box, or nothing would
    // close it.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    manager.NotifyLanguagesUpdated();
}

// The visible texts from top to bottom, so that a test checks contents and order together.
QStringList combo_items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The names as the manager orders them, to compare with what the page shows.
QStringList native_names()
{
    QStringList list;
    for (const auto& language : LanguageManager::Instance().GetLanguages())
        list << language.nativeName;
    return list;
}

} // namespace

// Languages installed while the preferences exist show in the General page's list at once, with the
// stored choice selected; a page already gone is left out.
TEST_F(LanguageManagerTest, TheGeneralPagesListFollowsNewlyInstalledLanguages)
{
    LanguageManager& manager = LanguageManager::Instance();
    manager.Reload();
    DialogPreferencesPageGeneral page(nullptr);
    page.Load();
    QComboBox* combo = page.ui->comboBoxLanguage;
    EXPECT_EQ(combo_items(combo), QStringList{"English"});
    EXPECT_EQ(combo->currentIndex(), 0);

    // The page selects by the stored code, so it is set before the announcement refreshes the
    // list.
    storeLanguage("de");
    ASSERT_TRUE(manager.InstallLanguageFile(make_catalogue("de", "Deutsch", "1.0"),
                                            {"Deutsch", "de.lang", "1.0", "de"}));
    announce(manager);
    EXPECT_EQ(combo_items(combo), (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(combo->currentText(), "Deutsch");

    // A second page that closed before the next announcement; the first one still follows.
    {
        // Destroyed at the end of this block while the manager lives on. The next announcement
        // must no longer reach it, or it would touch a dead widget.
        DialogPreferencesPageGeneral gone(nullptr);
        gone.Load();
        EXPECT_EQ(gone.ui->comboBoxLanguage->count(), 2);
    }
    ASSERT_TRUE(manager.InstallLanguageFile(make_catalogue("cs", "Cestina", "1.0"),
                                            {"Cestina", "cs.lang", "1.0", "cs"}));
    announce(manager);
    // "Cestina" sorts before "Deutsch" and moves it from index 1 to 2, so the selection has to
    // follow the language and not the old position.
    EXPECT_EQ(combo_items(combo), native_names());
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), "Deutsch");
    EXPECT_EQ(combo->currentIndex(), manager.GetCurrentIndex());
}
