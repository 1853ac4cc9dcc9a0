// The stencil library over real files: listing and its order, thumbnails with their hash, damaged and
// hostile files, adding, renaming, removing into the private folder, reordering by drag data.

#include "core/file_utils.h"
#include "model/stencils/stencil_files.h"
#include "qt/presets/stencils_list_model.h"
#include "support/test_settings.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

class StencilsListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        ASSERT_TRUE(mDir.isValid());
        mFolder = mDir.filePath(QStringLiteral("Stencils"));
        ASSERT_TRUE(QDir().mkpath(mFolder));
        // Removed stencils are kept in this folder, so it is moved into the temporary tree to keep
        // the tests out of the user's own. The setting is static and outlives the fixture, hence
        // the reset in TearDown; otherwise later tests would point into a deleted directory.
        StencilCacheFolder::SetParentForTests(mDir.filePath(QStringLiteral("cache")));
    }
    void TearDown() override { StencilCacheFolder::SetParentForTests(QString()); }

    // An opaque picture read by its brightness: white covers, black is a hole.
    QString Write(const QString& relative, int w = 40, int h = 40, int grey = 255)
    {
        const QString path = QDir(mFolder).filePath(relative);
        // The relative path may name a subfolder, such as Animals/cat.png, and saving does not
        // create folders by itself.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(grey, grey, grey));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Writes the bytes unchanged, for files that no image writer would produce. The file is
    // closed, and so flushed, when it goes out of scope.
    void WriteBytes(const QString& relative, const QByteArray& bytes)
    {
        QFile file(QDir(mFolder).filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QStringList Names(const StencilsListModel& model)
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row), Qt::DisplayRole).toString();
        return names;
    }
    // Entries are paths relative to the library folder, with their suffix.
    static void StoreOrder(const QStringList& order)
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("stencils"));
        settings.setValue(QStringLiteral("current_stencils"), order);
    }
    static QStringList StoredOrder()
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("stencils"));
        return settings.value(QStringLiteral("current_stencils")).toStringList();
    }
    // Handed out by pointer so that a test decides when the model is destroyed, which matters
    // because the order can also be stored at that moment.
    std::unique_ptr<StencilsListModel> Loaded()
    {
        auto model = std::make_unique<StencilsListModel>(nullptr, mFolder);
        EXPECT_TRUE(model->Load());
        return model;
    }

    // The library is a subfolder, which leaves room beside it for the cache and for pictures that
    // must not be reached.
    QTemporaryDir mDir;
    QString mFolder;
};

// An opaque picture whose white part covers, the black rest being a hole.
void stencils_test_rect(const QString& path, int w, int h, const QRect& covered)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    // The painter is a temporary and ends with this statement, so the image is free again when it
    // is saved.
    QPainter(&image).fillRect(covered, Qt::white);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// The checksum that PNG puts behind its chunks, computed bit by bit: the register starts with all
// bits set and is inverted at the end.
quint32 crc32_of(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // Going through quint8 matters where char is signed: a byte such as 0xff would otherwise
        // extend its sign and flip the upper 24 bits as well.
        crc ^= quint8(byte);
        // The subtraction turns the lowest bit into a mask, 0 for a clear bit and 0xffffffff for a
        // set one, so the polynomial is applied only after a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims a picture of w x h: decoding it would need gigabytes.
QByteArray png_claiming(quint32 w, quint32 h)
{
    // Starts from a real 2 x 2 picture and patches its header. Only fields of fixed width change,
    // so the file length is the same for any claimed size, and the size comparison on huge.png
    // relies on that.
    QImage small(2, 2, QImage::Format_Grayscale8);
    small.fill(0);
    QByteArray bytes;
    {
        // The inner block ends the stream before the bytes are patched below.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        small.save(out.device(), "PNG");
    }
    // IHDR: type at byte 12, width and height (big-endian) from byte 16, its CRC after 13 data bytes.
    auto put = [&bytes](int at, quint32 v) {
        // Highest byte first: 40000 is 0x9c40 and becomes 00 00 9c 40.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, w);
    put(20, h);
    // Has to come after both sizes. The sum covers the 4 type bytes and 13 data bytes, 12 to 28,
    // and is stored at 29. With a stale sum the file could be rejected as corrupt before its size
    // is ever looked at.
    put(29, crc32_of(bytes.mid(12, 17)));
    return bytes;
}

} // namespace

TEST_F(StencilsListModelTest, ListsNewFilesByNameThenTheStoredOrder)
{
    Write(QStringLiteral("b 2.png"));
    Write(QStringLiteral("B 10.png"));
    Write(QStringLiteral("a.png"));
    // Case is ignored, and digits compare as characters, not as numbers: "B 10" comes before "b 2"
    // because 1 is less than 2.
    EXPECT_EQ(Names(*Loaded()), (QStringList{"a", "B 10", "b 2"}));

    // "B 10" is in no entry and so moves to the front; gone.png has no file and gives no row.
    StoreOrder({QStringLiteral("b 2.png"), QStringLiteral("a.png"), QStringLiteral("gone.png")});
    EXPECT_EQ(Names(*Loaded()), (QStringList{"B 10", "b 2", "a"}));
}

TEST_F(StencilsListModelTest, StoredEntriesOutsideTheLibraryAreIgnored)
{
    Write(QStringLiteral("a.png"));
    Write(QStringLiteral("b.png"));
    // A picture beside the library that a stored order tries to reach.
    QImage outside(8, 8, QImage::Format_RGB32);
    outside.fill(Qt::white);
    // A sound picture, so nothing but its place can keep it out of the list.
    ASSERT_TRUE(outside.save(mDir.filePath(QStringLiteral("outside.png")), "PNG"));
    StoreOrder({mDir.filePath(QStringLiteral("outside.png")), QStringLiteral("../outside.png"),
                QStringLiteral("./b.png"), QStringLiteral("b.png"), QStringLiteral("a.png")});
    // Having b before a shows that the stored order still counts after the entries that lead
    // outside, and b is listed once although two entries name it.
    EXPECT_EQ(Names(*Loaded()), (QStringList{"b", "a"}));
}

TEST_F(StencilsListModelTest, SubfoldersAreListedAndThumbnailFoldersNever)
{
    Write(QStringLiteral("Animals/cat.png"));
    // Skipping is not limited to the exact name "Thumbs": a folder called OldThumbs and one in
    // lower case are passed over as well.
    Write(QStringLiteral("Animals/OldThumbs/dog.png"));
    Write(QStringLiteral("thumbs/x.png"));
    auto model = Loaded();
    ASSERT_EQ(Names(*model), (QStringList{"cat"}));
    // A thumbnail folder sits beside the stencils it belongs to, not once at the top of the
    // library.
    EXPECT_TRUE(QFileInfo::exists(QDir(mFolder).filePath(QStringLiteral("Animals/Thumbs/cat.png"))));
    // Destroying the model stores its order, so this has to happen before the settings are read.
    model.reset();
    EXPECT_EQ(StoredOrder(), (QStringList{"Animals/cat.png"}));
}

TEST_F(StencilsListModelTest, ThumbnailCarriesTheHashAndIsReadInsteadOfTheStencil)
{
    // Covering on the right half only: a hole on the left.
    const QString path = QDir(mFolder).filePath(QStringLiteral("disc.png"));
    // 80 x 40 grows by 3.2 to 256 x 128, centred between y = 64 and y = 192. The covered half
    // therefore starts at x = 128: 140 and above must cover, 115 and below are hole, and y = 10
    // and y = 250 lie outside the picture.
    stencils_test_rect(path, 80, 40, QRect(40, 0, 40, 40));
    const QString hash = file_hash_hex(path, QCryptographicHash::Md5);
    ASSERT_TRUE(is_stencil_hash(hash));
    {
        auto model = Loaded();
        EXPECT_EQ(model->GetHash(model->index(0)), hash);
        EXPECT_EQ(model->GetPathByHash(hash), QFileInfo(path).absoluteFilePath());
        EXPECT_TRUE(model->ContainsHash(hash));
        // Only a known hash leads to a path; text that looks like a path itself gives an empty
        // result.
        EXPECT_TRUE(model->GetPathByHash(QStringLiteral("../../x")).isEmpty());
        // Wider than tall: the full width, centred in height, grey 200 with the coverage as alpha.
        const QImage thumb = model->GetThumbnail(model->index(0));
        ASSERT_EQ(thumb.size(), QSize(256, 256));
        for (const int x : {140, 200, 250}) {
            EXPECT_EQ(qAlpha(thumb.pixel(x, 128)), 255) << x;
            EXPECT_EQ(qRed(thumb.pixel(x, 128)), 200) << x;
        }
        for (const int x : {5, 60, 115})
            EXPECT_EQ(qAlpha(thumb.pixel(x, 128)), 0) << x;
        EXPECT_EQ(qAlpha(thumb.pixel(200, 10)), 0);
        EXPECT_EQ(qAlpha(thumb.pixel(200, 250)), 0);
    }
    const QString thumbPath = QDir(mFolder).filePath(QStringLiteral("Thumbs/disc.png"));
    // The hash travels as a text entry inside the thumbnail, where a later load finds it without
    // reading the stencil.
    QImageReader reader(thumbPath);
    EXPECT_EQ(reader.text(QStringLiteral("HashMd5")), hash);

    // The stencil changes afterwards: the thumbnail's hash stays until the thumbnail is made again.
    Write(QStringLiteral("disc.png"), 80, 40, 0);
    {
        auto model = Loaded();
        EXPECT_EQ(model->GetHash(model->index(0)), hash);
    }
    // Without its thumbnail the stencil is read again on the next load, and only then does the new
    // hash appear.
    ASSERT_TRUE(QFile::remove(thumbPath));
    auto model = Loaded();
    EXPECT_EQ(model->GetHash(model->index(0)), file_hash_hex(path, QCryptographicHash::Md5));
    // Guards the line above: if rewriting had not changed the digest, the comparison there would
    // prove nothing.
    EXPECT_NE(file_hash_hex(path, QCryptographicHash::Md5), hash);
}

TEST_F(StencilsListModelTest, AThumbnailHashThatIsNoDigestIsNotTaken)
{
    Write(QStringLiteral("a.png"));
    // The thumbnail is put in place before the first load and has the full 256 x 256 size, so its
    // text is what decides.
    QDir(mFolder).mkpath(QStringLiteral("Thumbs"));
    QImage thumb(256, 256, QImage::Format_ARGB32);
    thumb.fill(Qt::transparent);
    thumb.setText(QStringLiteral("HashMd5"), QStringLiteral("../../Pictures/photo"));
    ASSERT_TRUE(thumb.save(QDir(mFolder).filePath(QStringLiteral("Thumbs/a.png")), "PNG"));
    auto model = Loaded();
    ASSERT_EQ(model->rowCount(), 1);
    // The row stays and only the hash is left empty; it is not replaced by one computed from the
    // stencil.
    EXPECT_TRUE(model->GetHash(model->index(0)).isEmpty());
    // mimeData hands its result to the caller, which has to delete it.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0)}));
    EXPECT_TRUE(mime->data(QStringLiteral("stencil_hash")).isEmpty());
}

TEST_F(StencilsListModelTest, DamagedAndHostileFilesAreSkippedWithTheirReason)
{
    Write(QStringLiteral("good.png"));
    QByteArray truncated;
    {
        QImage big(300, 300, QImage::Format_RGB32);
        big.fill(Qt::white);
        QPainter(&big).fillRect(20, 20, 100, 100, Qt::black);
        QDataStream out(&truncated, QIODevice::WriteOnly);
        big.save(out.device(), "PNG");
    }
    // Half the file keeps an intact header, so the damage shows only once the pixels are decoded.
    truncated.truncate(truncated.size() / 2);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // For chunk.png, left(8 + 25) keeps the signature and the whole header chunk (4 length, 4
    // type, 13 data, 4 checksum). The declared length 0x35a4e900 is 900,000,000. The explicit 12
    // is needed because the literal contains zero bytes, at which a plain conversion would stop.
    const Case cases[] = {
        {"truncated.png", truncated},
        {"text.png", QByteArray("this is no picture")},
        {"empty.png", QByteArray()},
        {"huge.png", png_claiming(40000, 40000)},
        // The header, then a text chunk that declares 900 MB and holds a few bytes.
        {"chunk.png", png_claiming(2, 2).left(8 + 25) + QByteArray("\x35\xa4\xe9\x00tEXtk\0ab", 12)},
    };
    for (const Case& c : cases)
        WriteBytes(QString::fromLatin1(c.name), c.bytes);
    // A sound stencil whose stored thumbnail is such a file: the thumbnail is made again from the stencil.
    Write(QStringLiteral("kept.png"));
    QDir(mFolder).mkpath(QStringLiteral("Thumbs"));
    // Index 4 is chunk.png, so this line depends on the order of the array above.
    WriteBytes(QStringLiteral("Thumbs/kept.png"), cases[4].bytes);
    auto model = Loaded();
    EXPECT_EQ(Names(*model), (QStringList{"good", "kept"}));
    const QStringList skipped = model->GetSkippedFiles();
    // One entry per damaged stencil. The bad thumbnail of kept.png is not among them, since its
    // stencil is sound.
    ASSERT_EQ(skipped.size(), 5) << skipped.join("\n").toStdString();
    // The entries read "name: reason", and searching with the colon ties the match to the file
    // name.
    for (const Case& c : cases)
        EXPECT_EQ(skipped.filter(QString::fromLatin1(c.name) + QStringLiteral(": ")).size(), 1) << c.name;
    EXPECT_EQ(skipped.filter(QStringLiteral("huge.png: The picture is larger than 16384")).size(), 1);
    EXPECT_EQ(skipped
                  .filter(QStringLiteral(
                      "chunk.png: A part of the picture declares more data than the file holds."))
                  .size(),
              1)
        << skipped.join("\n").toStdString();
    // Row 1 is kept.png by name order.
    EXPECT_EQ(model->GetThumbnail(model->index(1)).size(), QSize(256, 256));
    EXPECT_FALSE(QImageReader(QDir(mFolder).filePath(QStringLiteral("Thumbs/kept.png"))).read().isNull())
        << "the damaged thumbnail was not made again";
    // Nothing of them is changed, and no thumbnail is left for them.
    EXPECT_EQ(QFileInfo(QDir(mFolder).filePath(QStringLiteral("huge.png"))).size(),
              png_claiming(1, 1).size());
    EXPECT_FALSE(QFileInfo::exists(QDir(mFolder).filePath(QStringLiteral("Thumbs/text.png"))));
}

TEST_F(StencilsListModelTest, AddedImagesComeFirstUnderFreeNames)
{
    Write(QStringLiteral("a.png"));
    auto model = Loaded();
    QImage mask(30, 20, QImage::Format_Grayscale8);
    mask.fill(255);
    // The order of the cases matters, because every addition takes a name. An empty wish becomes
    // "Stencil", so the blank one after it gets "Stencil 2"; "a" clashes with the file already
    // there; the slash in "../up" is replaced, so the file stays in the library.
    const struct {
        QString wanted;
        QString file;
    } cases[] = {
        {QString(), QStringLiteral("Stencil.png")},
        {QStringLiteral("   "), QStringLiteral("Stencil 2.png")},
        {QStringLiteral("a"), QStringLiteral("a 2.png")},
        {QStringLiteral("../up"), QStringLiteral("_up.png")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(model->AddImage(c.wanted, mask)) << c.wanted.toStdString();
        // Row 0 every time: the latest addition goes before the earlier ones, which leaves a.png
        // last of the five.
        EXPECT_EQ(model->data(model->index(0), Qt::UserRole).toString(),
                  QDir(mFolder).absoluteFilePath(c.file))
            << c.wanted.toStdString();
        const QImage written(QDir(mFolder).filePath(c.file));
        EXPECT_EQ(written.size(), QSize(30, 20));
    }
    EXPECT_FALSE(QFileInfo::exists(mDir.filePath(QStringLiteral("up.png"))));
    EXPECT_EQ(model->rowCount(), 5);
    // The order is kept at once, not only at a clean exit.
    EXPECT_EQ(StoredOrder().first(), QStringLiteral("_up.png"));
    EXPECT_EQ(StoredOrder().last(), QStringLiteral("a.png"));
    EXPECT_FALSE(model->AddImage(QStringLiteral("null"), QImage()));
}

TEST_F(StencilsListModelTest, RenamingMovesFileAndThumbnail)
{
    Write(QStringLiteral("a.png"));
    Write(QStringLiteral("b.png"));
    auto model = Loaded();
    const QModelIndex first = model->index(0);
    // The row's present name is no rename. The next call is refused for its role, since names are
    // changed through the edit role, the default of setData.
    EXPECT_FALSE(model->setData(first, QStringLiteral("a")));
    EXPECT_FALSE(model->setData(first, QStringLiteral("c"), Qt::DisplayRole));
    ASSERT_TRUE(model->setData(first, QStringLiteral("b")));
    EXPECT_EQ(Names(*model), (QStringList{"b 2", "b"}));
    EXPECT_TRUE(QFileInfo::exists(QDir(mFolder).filePath(QStringLiteral("b 2.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(mFolder).filePath(QStringLiteral("a.png"))));
    // The thumbnail moves with its stencil; one left under the old name would belong to no file.
    EXPECT_TRUE(QFileInfo::exists(QDir(mFolder).filePath(QStringLiteral("Thumbs/b 2.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(mFolder).filePath(QStringLiteral("Thumbs/a.png"))));
    // Read while the model is still alive, so the rename itself has stored the order.
    EXPECT_EQ(StoredOrder(), (QStringList{"b 2.png", "b.png"}));
}

TEST_F(StencilsListModelTest, RemovedStencilsAreKeptOncePerHashInThePrivateFolder)
{
    const QString a = Write(QStringLiteral("a.png"), 40, 40, 255);
    const QString twin = Write(QStringLiteral("twin.png"), 40, 40, 255);
    const QString hash = file_hash_hex(a, QCryptographicHash::Md5);
    // The test only means something if two equal pictures give equal files, so that is asserted
    // first.
    ASSERT_EQ(file_hash_hex(twin, QCryptographicHash::Md5), hash);
    auto model = Loaded();
    ASSERT_EQ(Names(*model), (QStringList{"a", "twin"}));
    // With two rows these are a start past the end, a range that is too long and a start before
    // the list.
    EXPECT_FALSE(model->removeRows(2, 1));
    EXPECT_FALSE(model->removeRows(0, 3));
    EXPECT_FALSE(model->removeRows(-1, 1));

    ASSERT_TRUE(model->removeRows(0, 1));
    // The kept copy is named by its hash, which is why equal contents share a single file.
    const QString kept = StencilCacheFolder::FileForHash(hash);
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(QDir(mFolder).filePath(QStringLiteral("Thumbs/a.png"))));
    // In Qt's permission flags 0x0070 is the group and 0x0007 all others, so the folder must be
    // closed to both.
    EXPECT_EQ(QFile(QFileInfo(kept).absolutePath()).permissions() & 0x0077, 0);
    // The same content again: the copy is there already, the library file just goes.
    ASSERT_TRUE(model->removeRows(0, 1));
    // The first removal moved twin up to row 0, so the same call has now removed it.
    EXPECT_FALSE(QFileInfo::exists(twin));
    EXPECT_EQ(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(StoredOrder().isEmpty());
}

TEST_F(StencilsListModelTest, RemovalAsksFirstAndCancelKeepsEverything)
{
    const QString a = Write(QStringLiteral("a.png"));
    auto model = Loaded();
    QString asked;
    // The function stands in for the dialog: it receives the text, and its result is the answer,
    // so the test runs without a user.
    model->SetQuestion([&](const QString&, const QString& text) {
        asked = text;
        return false;
    });
    EXPECT_FALSE(model->RemoveWithQuestion(model->index(0)));
    EXPECT_EQ(asked, QStringLiteral("Do you want to remove stencil 'a' from the Library?"));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(model->RemoveWithQuestion(QModelIndex()));
    // From here on the answer is yes, and the same call goes through with the removal.
    model->SetQuestion([](const QString&, const QString&) { return true; });
    EXPECT_TRUE(model->RemoveWithQuestion(model->index(0)));
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(StencilsListModelTest, DragReorderingIsRememberedAndCarriesTheStencil)
{
    Write(QStringLiteral("a.png"));
    Write(QStringLiteral("b.png"));
    Write(QStringLiteral("c.png"));
    auto model = Loaded();
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(2)}));
    ASSERT_TRUE(mime);
    EXPECT_EQ(QString::fromUtf8(mime->data(QStringLiteral("stencil_path"))),
              QDir(mFolder).absoluteFilePath(QStringLiteral("c.png")));
    EXPECT_EQ(QString::fromUtf8(mime->data(QStringLiteral("stencil_hash"))),
              file_hash_hex(QDir(mFolder).filePath(QStringLiteral("c.png")), QCryptographicHash::Md5));
    // Row 0 under the root means a drop before the first row: c leaves row 2 and a and b move
    // down, with the count still at three. The test keeps ownership of the drag data.
    ASSERT_TRUE(model->dropMimeData(mime.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(Names(*model), (QStringList{"c", "a", "b"}));
    // Stored at once: a run that ends without the destructor keeps it.
    EXPECT_EQ(StoredOrder(), (QStringList{"c.png", "a.png", "b.png"}));
    // A second model built from the settings alone arrives at the same order.
    EXPECT_EQ(Names(*Loaded()), (QStringList{"c", "a", "b"}));
}

TEST_F(StencilsListModelTest, AModelNeverLoadedLeavesTheStoredOrderAlone)
{
    StoreOrder({QStringLiteral("b.png"), QStringLiteral("a.png")});
    {
        // Destroyed without a Load, it has no rows; storing that empty list would wipe the order
        // the user arranged.
        StencilsListModel model(nullptr, mFolder);
    }
    EXPECT_EQ(StoredOrder(), (QStringList{"b.png", "a.png"}));
}

TEST_F(StencilsListModelTest, IconsFollowTheIconSize)
{
    Write(QStringLiteral("a.png"));
    auto model = Loaded();
    // Until an icon size is set there is no icon to show, although the row itself exists.
    EXPECT_TRUE(model->data(model->index(0), Qt::DecorationRole).value<QIcon>().isNull());
    model->SetIconSize(QSize(51, 51));
    // No second Load is needed: the new size takes effect on the rows already there.
    const QIcon icon = model->data(model->index(0), Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(51, 51));
    // The only row is 0, so index(1) is invalid and must yield an empty value.
    EXPECT_FALSE(model->data(model->index(1), Qt::DisplayRole).isValid());
    EXPECT_TRUE(model->flags(model->index(0)) & Qt::ItemIsEditable);
}
