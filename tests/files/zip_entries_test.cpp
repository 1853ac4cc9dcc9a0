/*
 * Builds small archives with QuaZip in a temporary directory and reads them back through
 * read_zip_entry, checking its return value and the caller's buffer. The first test covers lookup
 * by name; the second covers input that must be refused. Both preload the buffer with a marker
 * text, so a failed read that wrote to it would show.
 */
#include "files/zip_entries.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// Returns void because the ASSERT macros need it; a failed one leaves only this helper, not the
// calling test.
void make_zip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries)
{
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& entry : entries) {
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)));
        file.write(entry.second);
        file.close();
    }
    zip.close();
}

} // namespace

TEST(ZipEntries, FindsEntriesByExactName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    // The bytes C3 A9 are é in UTF-8; the escape ends at the t because that is no hex digit.
    const QString unicode = QString::fromUtf8("stencils/\xC3\xA9toile.png");
    make_zip(path, {{QStringLiteral("artwork.xml"), "<artwork/>"},
                    {unicode, "star"},
                    {QStringLiteral("empty"), QByteArray()},
                    {QStringLiteral("twice"), "first"},
                    {QStringLiteral("twice"), "second"}});
    QByteArray data = "untouched";
    EXPECT_FALSE(read_zip_entry(path, QStringLiteral("Artwork.xml"), data));
    EXPECT_EQ(data, "untouched");
    EXPECT_TRUE(read_zip_entry(path, QStringLiteral("artwork.xml"), data));
    EXPECT_EQ(data, "<artwork/>");
    EXPECT_TRUE(read_zip_entry(path, unicode, data));
    EXPECT_EQ(data, "star");
    EXPECT_TRUE(read_zip_entry(path, QStringLiteral("empty"), data));
    EXPECT_TRUE(data.isEmpty());
    // With two entries of one name, the one written last is expected.
    EXPECT_TRUE(read_zip_entry(path, QStringLiteral("twice"), data));
    EXPECT_EQ(data, "second");
}

TEST(ZipEntries, RefusesMissingBrokenAndOversizedArchives)
{
    QTemporaryDir dir;
    QByteArray data = "untouched";
    EXPECT_FALSE(
        read_zip_entry(dir.filePath(QStringLiteral("missing.zip")), QStringLiteral("artwork.xml"), data));
    const QString text = dir.filePath(QStringLiteral("text.zip"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a zip archive");
    }
    EXPECT_FALSE(read_zip_entry(text, QStringLiteral("artwork.xml"), data));
    EXPECT_EQ(data, "untouched");

    // A well-compressed entry larger than the caller's limit is refused before it is read.
    const QString bomb = dir.filePath(QStringLiteral("bomb.zip"));
    make_zip(bomb, {{QStringLiteral("artwork.xml"), QByteArray(4 * 1024 * 1024, 'a')}});
    // Shows that the 4 MiB entry really shrank, so the 1 MiB limit below can only trip on the
    // unpacked size.
    EXPECT_LT(QFileInfo(bomb).size(), 64 * 1024);
    EXPECT_FALSE(read_zip_entry(bomb, QStringLiteral("artwork.xml"), data, 1024 * 1024));
    EXPECT_TRUE(read_zip_entry(bomb, QStringLiteral("artwork.xml"), data));
    EXPECT_EQ(data.size(), 4 * 1024 * 1024);

    // A damaged entry (compressed bytes overwritten) fails.
    QFile file(bomb);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The local header takes 30 bytes plus the 11 of the name, so offset 60 lies past both, and
    // the directory at the archive's end stays intact.
    for (int i = 60; i < 400 && i < bytes.size(); ++i)
        bytes[i] = char(0x5A ^ i);
    // readAll left the position at the end, where a write would append instead of overwrite.
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_FALSE(read_zip_entry(bomb, QStringLiteral("artwork.xml"), data));
}
