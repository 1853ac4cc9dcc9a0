/*
 * Covers the helpers for parsing values, making unique names, and copying, hashing and saving
 * files. Parsers return a default or an empty box for text they do not accept, and the name
 * helpers try numbers until one is free. File tests work in a temporary folder of their own and
 * compare the bytes on disk after each call, including calls that must fail. The save test runs
 * the same steps over three ways of saving, each of which must leave either the old content or the
 * complete new one.
 */
#include "core/file_utils.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <cfloat>
#include <climits>
#include <functional>

TEST(ValueParsing, NumbersFallBackToTheDefault)
{
    // Trailing text rejects the whole value; the leading 12 is not used.
    EXPECT_EQ(string_to_int(QStringLiteral("12abc"), 7), 7);
    EXPECT_EQ(string_to_int(QStringLiteral("-3"), 7), -3);
    EXPECT_FLOAT_EQ(string_to_float(QStringLiteral("1e3"), 0.0f), 1000.0f);
    EXPECT_FLOAT_EQ(string_to_float(QStringLiteral("x"), 2.5f), 2.5f);
    EXPECT_EQ(variant_to_int(QVariant(QStringLiteral("abc")), 9), 9);
    EXPECT_FLOAT_EQ(variant_to_float(QVariant(QStringLiteral("0.5")), 9.0f), 0.5f);
}

TEST(ValueParsing, BoolsTakeOnlyTheWholeText)
{
    for (const char* t : {"TRUE", "T", "1", "true", "t"})
        EXPECT_TRUE(string_to_bool(QString::fromLatin1(t), false)) << t;
    for (const char* f : {"False", "f", "0"})
        EXPECT_FALSE(string_to_bool(QString::fromLatin1(f), true)) << f;
    // Text that is neither true nor false gives back the default, so both defaults are tried. A
    // leading blank is enough to reject "true".
    for (const char* other : {" true", "yes", ""}) {
        EXPECT_TRUE(string_to_bool(QString::fromLatin1(other), true)) << other;
        EXPECT_FALSE(string_to_bool(QString::fromLatin1(other), false)) << other;
    }
}

TEST(ValueParsing, Rectangles)
{
    const BoundingBox<int> none;
    EXPECT_EQ(string_to_rect(QStringLiteral("[1, 2, 3, 4]")), BoundingBox<int>(1, 2, 3, 4));
    EXPECT_EQ(string_to_rect(QStringLiteral("size [1,2,3,4] px")), BoundingBox<int>(1, 2, 3, 4));
    // Fractions, signs, missing brackets and a blank right after the bracket all fail to match and
    // give the default box.
    for (const char* bad : {"[1.5, 2, 3, 4]", "[-1, 2, 3, 4]", "1, 2, 3, 4", "[ 10, 20, 300, 200]"})
        EXPECT_EQ(string_to_rect(QString::fromLatin1(bad)), none) << bad;
    // The digits match the pattern but do not fit an int, so only that coordinate becomes -1 and
    // the others are kept.
    EXPECT_EQ(string_to_rect(QStringLiteral("[1, 2, 12345678901, 4]")), BoundingBox<int>(1, 2, -1, 4));
    EXPECT_EQ(string_to_rect_f(QStringLiteral("[0.5, 1, 2.25, 3]")), BoundingBox<float>(0.5f, 1, 2.25f, 3));
    // A digit is required before the decimal point.
    EXPECT_EQ(string_to_rect_f(QStringLiteral("[.5, 1, 2, 3]")), BoundingBox<float>());
}

TEST(ValueParsing, StripPrefixSuffixMovesTheCursor)
{
    QString text = QStringLiteral("$ 12 px");
    int cursor = 4;
    // The cursor stands after "12" in the old text; removing "$" and the blank in front moves it
    // from 4 to 2, still after "12".
    strip_prefix_suffix(QStringLiteral("$"), QStringLiteral(" px"), text, &cursor);
    EXPECT_EQ(text, QStringLiteral("12"));
    EXPECT_EQ(cursor, 2);
    text = QStringLiteral("  7 ");
    // Empty affixes still trim the blanks, and the cursor may be null.
    strip_prefix_suffix(QString(), QString(), text, nullptr);
    EXPECT_EQ(text, QStringLiteral("7"));
    text = QStringLiteral("5 px");
    // The prefix is absent here, yet the suffix is removed: neither depends on the other.
    strip_prefix_suffix(QStringLiteral("$"), QStringLiteral(" px"), text, nullptr);
    EXPECT_EQ(text, QStringLiteral("5"));
}

TEST(ValueParsing, AnglesAndDiagnostics)
{
    // Whole turns are added or removed until the angle lies in -180 to 180: 190 - 360 = -170. Both
    // ends belong to the range and keep their sign, so 540 gives 180 and -540 gives -180.
    const std::pair<double, double> cases[] = {{190, -170},  {-190, 170}, {720, 0},    {180, 180},
                                               {-180, -180}, {540, 180},  {-540, -180}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(normalize_angle(c.first), c.second) << c.first;
    EXPECT_EQ(qevent_type_name(2), "QEvent::MouseButtonPress");
    EXPECT_EQ(qevent_type_name(203), "QEvent::WinIdChange");
    EXPECT_EQ(qevent_type_name(1000), "");
    // Bytes in hex, then their count in parentheses; with no bytes only the count is left.
    EXPECT_EQ(hex_dump("abc"), "61 62 63 (3)");
    EXPECT_EQ(hex_dump(""), "(0)");
    // The two UTF-8 bytes decode to one character, which is the single byte E9 in Latin-1.
    EXPECT_EQ(hex_dump_latin1(QString::fromUtf8("\xC3\xA9")), QStringLiteral("E9 (1)"));
    QObject parent;
    parent.setObjectName(QStringLiteral("top"));
    QObject child(&parent);
    EXPECT_FALSE(object_parent_chain(&parent).contains(QStringLiteral(" <- ")));
    const QString chain = object_parent_chain(&child);
    // One arrow per step up to a parent, so an object without a parent has none.
    EXPECT_EQ(chain.count(QStringLiteral(" <- ")), 1) << chain.toStdString();
    EXPECT_TRUE(chain.contains(QStringLiteral("top"))) << chain.toStdString();
    EXPECT_TRUE(object_parent_chain(nullptr).isEmpty());
}

namespace {

// Matches a number at the end with the blanks around it, so that "Layer 3" is reduced to "Layer"
// before a new number is added.
const QString kNumber = QStringLiteral(" *\\d+ *$");
const QString kNumberFormat = QStringLiteral("%1 %2");
// Matches only a final "copy (n)"; a plain number such as the 3 in "Layer 3" stays in the base
// name.
const QString kCopy = QStringLiteral(" *copy *\\(\\d+\\)$");
const QString kCopyFormat = QStringLiteral("%1 copy (%2)");

QString numbered(const char* name, const QStringList& existing, const QString& excluded = QString())
{
    // Numbering starts at 2, as the name without a number counts as the first.
    return make_unique_name(QString::fromUtf8(name), existing, kNumber, kNumberFormat, 2, Qt::CaseInsensitive,
                            excluded);
}

QString copied(const char* name, const QStringList& existing)
{
    return make_unique_name(QString::fromUtf8(name), existing, kCopy, kCopyFormat, 1, Qt::CaseInsensitive);
}

} // namespace

TEST(UniqueNames, NumberedNamesFillGaps)
{
    // The search starts at 2 and not after the taken number, so the gap at 2 is filled.
    EXPECT_EQ(numbered("Layer 3", {"Layer 1", "Layer 3"}), "Layer 2");
    EXPECT_EQ(numbered("Layer 3", {"Layer 1", "Layer 2", "Layer 3"}), "Layer 4");
    EXPECT_EQ(numbered("Preset", {"Preset", "Preset 2"}), "Preset 3");
    // A name that is still free comes back unchanged, even with lower numbers unused.
    EXPECT_EQ(numbered("Preset 5", {"Preset", "Preset 2"}), "Preset 5");
    // Numbers are compared by value, so 03 clashes with 3. In the next case a bare name clashes
    // with number 0 in the same way.
    EXPECT_EQ(numbered("Preset 03", {"Preset 3"}), "Preset 2");
    EXPECT_EQ(numbered("Preset", {"Preset 0"}), "Preset 2");
    EXPECT_EQ(numbered("preset", {"Preset"}), "preset 2");
    // The excluded name does not count as taken, so an item can keep the name it already has.
    EXPECT_EQ(numbered("Preset 2", {"Preset 2"}, QStringLiteral("Preset 2")), "Preset 2");
    EXPECT_EQ(numbered("Anything", {}), "Anything");
}

TEST(UniqueNames, LayerCopies)
{
    EXPECT_EQ(copied("Layer", {"Layer"}), "Layer copy (1)");
    EXPECT_EQ(copied("Layer", {"Layer", "Layer copy (1)"}), "Layer copy (2)");
    EXPECT_EQ(copied("Layer copy (1)", {"Layer", "Layer copy (1)", "Layer copy (2)"}), "Layer copy (3)");
    EXPECT_EQ(copied("Layer 3", {"Layer 3"}), "Layer 3 copy (1)");
    // The suffix is matched with its case, so "COPY (1)" stays part of the base, although names
    // are compared without case.
    EXPECT_EQ(copied("Layer COPY (1)", {"Layer COPY (1)"}), "Layer COPY (1) copy (1)");
}

TEST(UniqueNames, FileNamesCompareWithoutCase)
{
    // The existing names carry the extension and the given one does not; it is added to the
    // result.
    EXPECT_EQ(make_unique_file_name(QStringLiteral("Paper"), {"Paper.png", "Paper 2.png"}, kNumber,
                                    kNumberFormat, 2, QStringLiteral(".png")),
              "Paper 3.png");
    // "paper.png" blocks "PAPER", but the result keeps the spelling that was passed in.
    EXPECT_EQ(make_unique_file_name(QStringLiteral("PAPER"), {"paper.png"}, kNumber, kNumberFormat, 2,
                                    QStringLiteral(".png")),
              "PAPER 2.png");
    EXPECT_EQ(make_unique_file_name(QStringLiteral("Paper"), {"Paper.png"}, kNumber, kNumberFormat, 2,
                                    QStringLiteral(".png"), QStringLiteral("Paper.png")),
              "Paper.png");
}

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_TRUE returns from this helper only; the calling test is marked as failed but goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(FileHelpers, CopyDirectoryKeepsOrReplacesAndCopiesNoLinks)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("deep/target"));
    QDir().mkpath(source + QStringLiteral("/sub"));
    write(source + QStringLiteral("/a.txt"), "new a");
    write(source + QStringLiteral("/sub/b.txt"), "b");
    // A link back to the source's own root would recurse forever if followed.
    ASSERT_TRUE(QFile::link(source, source + QStringLiteral("/sub/loop")));
    // A linked file would copy whatever it points at (any file of the system) under its own name.
    write(dir.filePath(QStringLiteral("private.txt")), "secret");
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("private.txt")), source + QStringLiteral("/linked.txt")));
    QDir().mkpath(target);
    write(target + QStringLiteral("/a.txt"), "old a");

    EXPECT_TRUE(copy_directory(source, target, false));
    // Without replacing, a file already in the target wins, while files it lacks are still added.
    EXPECT_EQ(read(target + QStringLiteral("/a.txt")), "old a");
    EXPECT_EQ(read(target + QStringLiteral("/sub/b.txt")), "b");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/sub/loop/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/linked.txt")));

    EXPECT_TRUE(copy_directory(source, target, true));
    EXPECT_EQ(read(target + QStringLiteral("/a.txt")), "new a");

    // A target that cannot be replaced (a folder where the file goes) fails the result; the rest is copied.
    write(source + QStringLiteral("/c.txt"), "c");
    write(source + QStringLiteral("/d.txt"), "d");
    // The folder is not empty, so it cannot simply be removed to make room for the file.
    QDir().mkpath(target + QStringLiteral("/d.txt/inside"));
    EXPECT_FALSE(copy_directory(source, target, true));
    EXPECT_EQ(read(target + QStringLiteral("/c.txt")), "c");

    // A missing source copies nothing once the target exists.
    EXPECT_TRUE(
        copy_directory(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("fresh")), false));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("fresh"))).exists());
}

TEST(FileHelpers, HashesAndTextFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.txt"));
    write(file, "abc");
    EXPECT_EQ(file_hash_hex(file, QCryptographicHash::Md5),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // A missing file gives the MD5 of no data, so the hash alone does not tell it from an empty
    // file.
    EXPECT_EQ(file_hash_hex(dir.filePath(QStringLiteral("missing")), QCryptographicHash::Md5),
              QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(file_hash(file, QCryptographicHash::Md5).size(), 16);

    const QString text_path = dir.filePath(QStringLiteral("notes.txt"));
    EXPECT_TRUE(write_text_file(QString::fromUtf8("first\nsecond \xC3\xA9\n"), text_path));
    EXPECT_EQ(read_text_file(text_path), QString::fromUtf8("first\nsecond \xC3\xA9\n"));
    write(text_path, "a\r\nb");
    // Line ends are turned into "\n" on reading, so the text can be shorter than the file.
    EXPECT_EQ(read_text_file(text_path), QStringLiteral("a\nb"));
    EXPECT_TRUE(read_text_file(dir.filePath(QStringLiteral("missing"))).isEmpty());
    // Missing folders are not created; the write just reports failure.
    EXPECT_FALSE(write_text_file(QStringLiteral("x"), dir.filePath(QStringLiteral("no/such/folder/x.txt"))));
}

// A save whose last bytes, still buffered by the file when it is committed, cannot be written: the old
// file stays as it was and no temporary file is left beside it.
TEST(FileHelpers, ASaveWhoseLastBytesFailKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    const QByteArray text(1000, 'x');
    const auto save_file = [&]() {
        // write() still accepts all 1000 bytes, so the failure shows only in the result of
        // commit_save_file.
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && commit_save_file(file);
    };
    const auto text_file = [&]() { return write_text_file(QString::fromLatin1(text), path); };
    QString reason;
    const auto whole_file = [&]() { return write_whole_file(path, text, &reason); };
    for (const auto& save : {std::function<bool()>(save_file), std::function<bool()>(text_file),
                             std::function<bool()>(whole_file)}) {
        // Written again for each saver because the one before ended by storing the new text.
        write(path, "old");
        bool saved = true;
        {
            // The limit has to end with this block: the second save below needs all 1000 bytes,
            // twice what is allowed here.
            test_support::FileSizeLimit limit;
            limit.Lower(500);
            saved = save();
        }
        EXPECT_FALSE(saved);
        // Qt gives this text when no error was recorded, so whole_file has to report the cause of
        // the failed save. The other two savers leave reason empty.
        EXPECT_NE(reason, QStringLiteral("Unknown error"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("old"));
        // Hidden entries are listed too, so a leftover temporary file shows up even if its name
        // starts with a dot.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("notes.txt")});

        EXPECT_TRUE(save());
        // This handle was opened before the save replaced the file, so it has to be opened again
        // by path to see the new bytes.
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text);
    }
}

TEST(FileHelpers, GuiThreadAndPlatformFolders)
{
    EXPECT_TRUE(is_gui_thread());
    // Starts as true so that a worker that never ran would fail the check.
    bool in_worker = true;
    QThread* worker = QThread::create([&] { in_worker = is_gui_thread(); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_FALSE(in_worker);
    EXPECT_EQ(platform_resources_path(), platform_application_path());
    EXPECT_FALSE(platform_home_path().isEmpty());
    EXPECT_FALSE(platform_temp_path().isEmpty());
}
