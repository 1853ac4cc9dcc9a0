// The stencils in the artwork archive: saved with the artwork and opened again in place, and damaged
// or hostile stencil data that opens the artwork without those stencils, with one warning and nothing
// else lost.

#include "archive_test_support.h"

#include "files/file_format_aquarelle.h"
#include "files/stencils_archive.h"
#include "model/stencils/stencil_files.h"
#include "painter/stencils_manager.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archive_test;

namespace {

class StencilsArtworkPainter : public TestPainter {
public:
    StencilsArtworkPainter(int w, int h) : TestPainter(w, h), stencils(std::make_shared<StencilsManager>())
    {
        stencils->SetPainter(this);
    }
    ~StencilsArtworkPainter() override { stencils->SetPainter(nullptr); }
    std::shared_ptr<StencilsManagerInterface> GetStencilsManagerInterface() override { return stencils; }
    std::shared_ptr<StencilsManager> stencils;
};

// A grey picture of the given size: coverage 255 in the left half, 0 elsewhere.
QString grey_picture(const QString& path, int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(0);
    for (int y = 0; y < h; ++y)
        std::memset(image.scanLine(y), 255, std::size_t(w / 2));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QByteArray grey_png(int w, int h, int value = 255)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(value);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::unique_ptr<StencilsArtworkPainter> open_artwork(const QString& path, bool* loaded)
{
    FileFormatAquarelle check(nullptr);
    std::pair<float, float> size;
    int layers = 0, boundary = 0, units = 0;
    float sampling = 0.0f;
    *loaded = false;
    if (!check.CheckFile(path, &size, &layers, &boundary, &units, &sampling))
        return nullptr;
    auto painter = std::make_unique<StencilsArtworkPainter>(int(size.first), int(size.second));
    FileFormatAquarelle format(painter.get());
    format.CheckFile(path, &size, &layers, &boundary, &units, &sampling);
    *loaded = format.Load(path);
    return painter;
}

QByteArray entry(const std::vector<Entry>& entries, const QString& name)
{
    for (const Entry& e : entries)
        if (e.name == name)
            return e.data;
    return QByteArray();
}

void set_entry(std::vector<Entry>& entries, const QString& name, const QByteArray& data)
{
    for (Entry& e : entries)
        if (e.name == name) {
            e.data = data;
            return;
        }
    entries.emplace_back(name, data);
}

struct Saved {
    QTemporaryDir dir;
    QString path;
    std::vector<Entry> entries;
};

// An artwork of one named layer and three stencils: the first inverted and locked, the second
// flipped, the third opened.
std::unique_ptr<Saved> save_three(const QString& hash)
{
    auto saved = std::make_unique<Saved>();
    StencilsArtworkPainter p(40, 30);
    p.AddFluid("Paper wash");
    const QString pic = grey_picture(saved->dir.filePath("s.png"), 8, 6);
    const AffineTransform a(0, 1, 1, 1, 1, 2, 3), b(90, 2, 2, -1, 1, 20, 4), c(15, 1.5, 1.5, 1, -1, 10, 10);
    EXPECT_TRUE(p.stencils->AddStencil(pic, hash, &a));
    p.stencils->InvertOpenedStencil();
    EXPECT_TRUE(p.stencils->AddStencil(pic, QString(), &b));
    p.stencils->FlipOpenedStencil(true);
    EXPECT_TRUE(p.stencils->AddStencil(pic, QString(), &c));
    // A paper the archive can carry: an artwork saved without one says so when it opens.
    p.FluidSet()
        .GetString(FluidParameterIds::mPaperFilename)
        ->SetValue(grey_picture(saved->dir.filePath("Aquarelle.png"), 4, 4).toStdString());
    saved->path = saved->dir.filePath("art.tav");
    QImage scratch;
    FileFormatAquarelle(&p).Save(saved->path, &scratch);
    EXPECT_TRUE(read_entries(saved->path, &saved->entries));
    return saved;
}

} // namespace

TEST(StencilsArchive, SavesAndOpensTheStencilsInPlace)
{
    const QString hash = "00112233445566778899aabbccddeeff";
    auto saved = save_three(hash);
    const QByteArray xml = entry(saved->entries, "artwork.xml");
    EXPECT_TRUE(xml.contains("\t<stencils opened='1'>\n"));
    for (const char* name : {"stencil0.png", "stencil1.png", "stencil2.png"})
        EXPECT_FALSE(entry(saved->entries, name).isEmpty()) << name;
    EXPECT_TRUE(xml.contains("origin_hash='" + hash.toLatin1() + "' inverted='1'"));
    // The entry holds the coverage as shown: the inverted stencil's left half is 0.
    const QImage stored = QImage::fromData(entry(saved->entries, "stencil0.png"));
    ASSERT_EQ(stored.format(), QImage::Format_Grayscale8);

    QTemporaryDir cache;
    StencilCacheFolder::SetParentForTests(cache.path());
    bool loaded = false;
    auto opened = open_artwork(saved->path, &loaded);
    ASSERT_TRUE(loaded);
    std::vector<StencilsManager::Stencil> stencils = opened->stencils->GetStencils();
    ASSERT_EQ(stencils.size(), 3u);
    EXPECT_EQ(opened->stencils->GetOpenedId(), stencils.front().id);
    // Collection order as saved: opened (c) first, then the others in their order (b, a).
    EXPECT_EQ(stencils[0].transform, AffineTransform(15, 1.5, 1.5, 1, -1, 10, 10));
    // The flip mirrored b about its picture's centre (4, 3); the text keeps six digits.
    AffineTransform flipped(90, 2, 2, -1, 1, 20, 4);
    flipped.FlipAround(4, 3, 1);
    EXPECT_EQ(stencils[1].transform.GetFlipX(), flipped.GetFlipX());
    EXPECT_NEAR(stencils[1].transform.GetTranslationX(), flipped.GetTranslationX(), 1e-4);
    EXPECT_NEAR(stencils[1].transform.GetTranslationY(), flipped.GetTranslationY(), 1e-4);
    EXPECT_TRUE(stencils[1].content->IsFlippedHorizontally());
    EXPECT_EQ(stencils[2].transform, AffineTransform(0, 1, 1, 1, 1, 2, 3));
    const StencilContent& inverted = *stencils[2].content;
    EXPECT_TRUE(inverted.IsInverted());
    EXPECT_FALSE(inverted.IsLocked());
    // Its look is kept: the mask blocks the right half now.
    EXPECT_EQ(inverted.GetMask()->constScanLine(0)[0], 255);
    EXPECT_EQ(inverted.GetMask()->constScanLine(0)[7], 0);
    // No library has the stencil: its source was rebuilt in this process's folder, before inversion.
    EXPECT_EQ(inverted.GetSourcePath(), StencilCacheFolder::FileForHash(hash));
    const QImage rebuilt(inverted.GetSourcePath());
    ASSERT_FALSE(rebuilt.isNull());
    EXPECT_EQ(qGray(rebuilt.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(rebuilt.pixel(7, 0)), 0);
    EXPECT_EQ(opened->mManager.GetLayerCount(), 1);
    StencilCacheFolder::Remove();
    StencilCacheFolder::SetParentForTests(QString());
}

TEST(StencilsArchive, WithoutStencilsTheElementIsEmptyAndNoPictureIsWritten)
{
    QTemporaryDir dir;
    StencilsArtworkPainter p(10, 10);
    p.AddFluid("a");
    const QString path = dir.filePath("empty.tav");
    QImage scratch;
    FileFormatAquarelle(&p).Save(path, &scratch);
    std::vector<Entry> entries;
    ASSERT_TRUE(read_entries(path, &entries));
    EXPECT_TRUE(entry(entries, "artwork.xml").contains("\t<stencils opened='0'>\n\t</stencils>\n"));
    for (const Entry& e : entries)
        EXPECT_FALSE(e.name.startsWith("stencil")) << e.name.toStdString();
}

// Each case spoils one stencil of three (or adds stencils past the limit): the artwork opens with the
// layer and the other stencils, one warning is shown, and nothing is written outside the process's
// stencil folder.
TEST(StencilsArchive, DamagedOrHostileStencilsAreLeftOutWithOneWarning)
{
    struct Case {
        const char* name;
        std::function<void(QString& xml, std::vector<Entry>& entries)> spoil;
        std::size_t kept;
    };
    const auto replace_attr = [](QString& xml, const QString& from, const QString& to) {
        const int at = xml.indexOf(from);
        ASSERT_GE(at, 0) << from.toStdString();
        xml.replace(at, from.size(), to);
    };
    QByteArray truncated = grey_png(8, 6);
    truncated.chop(truncated.size() / 2);
    const std::vector<Case> cases = {
        {"too wide",
         [](QString&, std::vector<Entry>& e) { set_entry(e, "stencil1.png", grey_png(16385, 1)); }, 2},
        {"too high",
         [](QString&, std::vector<Entry>& e) { set_entry(e, "stencil1.png", grey_png(1, 16385)); }, 2},
        {"truncated", [&](QString&, std::vector<Entry>& e) { set_entry(e, "stencil1.png", truncated); }, 2},
        {"not a picture", [](QString&, std::vector<Entry>& e) { set_entry(e, "stencil1.png", "garbage"); },
         2},
        {"missing entry",
         [&](QString& x, std::vector<Entry>&) {
             replace_attr(x, "filename='stencil1.png'", "filename='gone.png'");
         },
         2},
        {"entry that is no picture name",
         [&](QString& x, std::vector<Entry>&) {
             replace_attr(x, "filename='stencil1.png'", "filename='artwork.xml'");
         },
         2},
        {"path in the hash",
         [&](QString& x, std::vector<Entry>&) {
             replace_attr(x, "origin_hash='00112233445566778899aabbccddeeff'",
                          "origin_hash='../../../escaped'");
         },
         2},
        {"upper-case hash",
         [&](QString& x, std::vector<Entry>&) {
             replace_attr(x, "origin_hash='00112233445566778899aabbccddeeff'",
                          "origin_hash='00112233445566778899AABBCCDDEEFF'");
         },
         2},
        {"a shift far off the canvas",
         [&](QString& x, std::vector<Entry>&) {
             replace_attr(x, "transform = '0 90 2 2", "transform = '0 90 2 2 1 1 1e300 0 ");
         },
         2},
        {"zero scale",
         [&](QString& x, std::vector<Entry>&) {
             replace_attr(x, "transform = '0 90 2 2", "transform = '0 90 0 0");
         },
         2},
        {"more than 256 stencils",
         [](QString& x, std::vector<Entry>& e) {
             QString lines;
             for (int i = 0; i < 300; ++i)
                 lines += QString(
                     "\t\t<stencil filename='extra.png' origin_hash='' transform = '0 0 1 1 1 1 0 0'/>\n");
             x.replace("\t<stencils opened='1'>\n", "\t<stencils opened='1'>\n" + lines);
             set_entry(e, "extra.png", grey_png(2, 2));
         },
         256},
    };
    auto saved = save_three("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QTemporaryDir cache;
        StencilCacheFolder::SetParentForTests(cache.path());
        std::vector<Entry> entries = saved->entries;
        QString xml = QString::fromUtf8(entry(entries, "artwork.xml"));
        // The hash stencil is the one that gets spoilt in the hash cases; make it stencil 1.
        xml.replace("filename='stencil0.png' origin_hash='00112233445566778899aabbccddeeff'",
                    "filename='stencil0.png' origin_hash=''");
        xml.replace("filename='stencil1.png' origin_hash=''",
                    "filename='stencil1.png' origin_hash='00112233445566778899aabbccddeeff'");
        c.spoil(xml, entries);
        set_entry(entries, "artwork.xml", xml.toUtf8());
        const QString path = dir.filePath("spoilt.tav");
        ASSERT_TRUE(write_entries(path, entries));

        MessageCatcher messages;
        bool loaded = false;
        auto opened = open_artwork(path, &loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(opened->mManager.GetLayerCount(), 1);
        EXPECT_EQ(opened->stencils->GetCount(), int(c.kept));
        EXPECT_EQ(messages.Texts(), QStringList{stencils_archive::skipped_warning()})
            << messages.Texts().join(" | ").toStdString();
        // Nothing but the rebuilt source of a well-formed hash lands in the stencil folder, nothing
        // elsewhere.
        QStringList written;
        for (QDirIterator it(cache.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            written << QFileInfo(it.next()).fileName();
        for (const QString& name : written)
            EXPECT_EQ(name, "00112233445566778899aabbccddeeff.png");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"spoilt.tav"});
        StencilCacheFolder::Remove();
    }
    StencilCacheFolder::SetParentForTests(QString());
}

TEST(StencilsArchive, PlacementTextsRoundTripAndRefuseNonsense)
{
    const AffineTransform t(30, 2, 2, -1, 1, 100, 50);
    AffineTransform back;
    ASSERT_TRUE(stencils_archive::parse_transform(stencils_archive::transform_text(t), &back));
    EXPECT_EQ(back, t);
    // The inverse is written for other readers: the inverted matrix's shift, the angle negated, the
    // scales inverted, six significant digits as the stream writes them.
    AffineTransform inverse;
    ASSERT_TRUE(stencils_archive::parse_transform(stencils_archive::inverse_transform_text(t), &inverse));
    EXPECT_EQ(inverse.GetRotation(), -30.0);
    EXPECT_EQ(inverse.GetScaleX(), 0.5);
    EXPECT_NEAR(inverse.GetTranslationX(), t.ToQTransformInverted().dx(), 1e-3);
    EXPECT_NEAR(inverse.GetTranslationY(), t.ToQTransformInverted().dy(), 1e-3);
    for (const char* bad : {"0 0 1 1 0.5 1 0 0", "0 0 0.00001 1 1 1 0 0", "0 0 1 1 1 1 1e300 0"}) {
        EXPECT_FALSE(stencils_archive::parse_transform(bad, &back)) << bad;
        EXPECT_EQ(back, AffineTransform()) << bad;
    }
    EXPECT_TRUE(stencils_archive::parse_transform("", &back));
}

// A short or broken text is read up to its end or its first word that is no number; the rest stays
// as the identity has it.
TEST(StencilsArchive, AShortPlacementTextKeepsTheValuesItHas)
{
    const struct {
        const char* text;
        AffineTransform read;
    } cases[] = {
        {"0 45", AffineTransform(45, 1, 1, 1, 1, 0, 0)},
        {"0 0 1 1 1 1 7", AffineTransform(0, 1, 1, 1, 1, 7, 0)},
        {"0 30 2 abc 1", AffineTransform(30, 2, 1, 1, 1, 0, 0)},
        {"0 inf 3", AffineTransform()},
        {"0", AffineTransform()},
    };
    for (const auto& c : cases) {
        AffineTransform back(5, 5, 5, -1, -1, 5, 5);
        EXPECT_TRUE(stencils_archive::parse_transform(c.text, &back)) << c.text;
        EXPECT_EQ(back, c.read) << c.text;
    }
}
