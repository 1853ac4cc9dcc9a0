/*
 * Drives saving, checking and loading of an artwork archive through damaged, absent and refused
 * data, and compares exact messages, file bytes and layer pixels. Archives come from a real save
 * or are put together entry by entry, sometimes with one byte changed afterwards. Most tests then
 * go through open_with_messages, which runs the check first and loads only into a painter of the
 * size the check returned; load_unchecked leaves the check out to try the loader's own guards. The
 * entry hook, the translator, the OpenMP thread count and the file size limit reach beyond one
 * object, so the tests that change them put them back.
 */
#include "archive_test_support.h"

#include "files/file_format_aquarelle.h"
#include "files/file_format_corona.h"
#include "files/file_format_vorle.h"
#include "files/typed_array.h"
#include "support/file_size_limit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include <omp.h>

using namespace archive_test;

namespace {

// The hook is static and outlives the test that sets it. Clearing it in a destructor also covers
// an early return from a failed ASSERT, so no later save calls a lambda that refers to locals
// already gone.
struct HookGuard {
    ~HookGuard() { FileFormatAquarelle::SetEntryHook({}); }
};

// Encodes count equal values with write_typed_array, the writer for typed arrays, so a test can
// make a well-formed map whose count is wrong for the layer: 7 or 9 values for a layer of 4 x 2 =
// 8 pixels.
QByteArray float_map(int count, float value)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A negative count is raised to 0 here, as it would turn into a huge size once converted to
    // size_t.
    std::vector<float> values(std::size_t(std::max(count, 0)), value);
    write_typed_array<float>(&buffer, values.data(), count);
    return buffer.data();
}

// The unsigned char counterpart of float_map, used for the flow entry, whose elements are bytes
// and not floats.
QByteArray byte_map(int count, unsigned char value)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::vector<unsigned char> values(std::size_t(std::max(count, 0)), value);
    write_typed_array<unsigned char>(&buffer, values.data(), count);
    return buffer.data();
}

// One opaque colour throughout, so the encoded file stays small whatever its dimensions:
// png_of(4000, 3) is a modest entry that still declares a picture far wider than a 4 pixel layer.
QByteArray png_of(int w, int h)
{
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

// A picture of that size with a long text chunk ahead of its image data, which is overwritten: the file
// is far larger than 4096 bytes, and those first bytes are sound.
QByteArray damaged_body_png(int w, int h)
{
    QImage picture(w, h, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    QString text;
    // A fixed start value gives the same text on each run. Each step keeps the top five bits, a
    // number from 0 to 31, so 20000 characters hold roughly 12500 bytes of information and the
    // chunk stays well beyond 4096 bytes even if the PNG writer compresses it.
    quint32 state = 7u;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        text += QChar('a' + int(state >> 27));
    }
    picture.setText("note", text);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QByteArray bytes = buffer.data();
    // Searched from the end, because the text chunk comes before the image data. A position below
    // 4096, or -1 when nothing is found, means the picture lacks the property it is made for, and
    // an empty array is returned.
    const int data = bytes.lastIndexOf("IDAT");
    if (data < 4096)
        return QByteArray();
    // The loop starts after the four letters of the chunk type and stops 12 bytes before the end,
    // which is the length of the closing IEND chunk (length, type and checksum, four bytes each).
    // Signature, header and end stay intact while the compressed pixels are overwritten.
    for (int i = data + 4; i < bytes.size() - 12; ++i)
        bytes[i] = 'x';
    return bytes;
}

// Builds artwork.xml from a canvas element, a layers element and the attributes of the root. The
// closing tag is fixed, so a root passed in must begin with aquarelle_artwork. The paper element
// is always there and names 'x'; an archive without paper.png therefore gets a warning about it
// when it is loaded.
QByteArray description(
    const QString& canvas, const QString& layers,
    const QString& root = "aquarelle_artwork version='201' version_str='2.0.1' file_format_version='2'")
{
    return QString("<?xml version='1.0' encoding='UTF-8'?>\n<%1>\n%2\n\t<paper "
                   "name='x'/>\n%3\n</aquarelle_artwork>\n")
        .arg(root, canvas, layers)
        .toUtf8();
}

// Hidden and system files are listed too, so a temporary file with a leading dot would show. QDir
// sorts by name unless told otherwise, which lets the callers compare with a fixed list.
QStringList folder_files(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The outcome of one open. The painter is null when the check refused the file, error is filled
// only when Load threw, and messages holds what was shown during both steps. The painter is owned
// here so that a test can look at the opened layers afterwards.
struct Loaded {
    bool checked = false;
    bool loaded = false;
    QString error;
    QStringList messages;
    std::unique_ptr<TestPainter> painter;
};

// Load without the check before it, as a caller that skipped it would.
QString load_unchecked(const QString& path, int w, int h, bool* loaded)
{
    // The size comes from the caller, since no check has read it from the file.
    TestPainter p(w, h);
    FileFormatAquarelle format(&p);
    // When Load throws, the text is returned and *loaded keeps the value the caller gave it. An
    // empty result means Load returned by itself and *loaded is its answer.
    try {
        *loaded = format.Load(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return QString();
}

// Checks the file without a document, makes a painter of the size found, and loads into that. A
// refused file returns before a painter exists, so its messages come from the check alone.
Loaded open_with_messages(const QString& path)
{
    Loaded out;
    MessageCatcher catcher;
    std::pair<float, float> size;
    int layers = 0, boundary = 0, units = 0;
    float sampling = 0;
    FileFormatAquarelle check(nullptr);
    out.checked = check.CheckFile(path, &size, &layers, &boundary, &units, &sampling);
    if (out.checked) {
        // The check returns the size as floats and the cast drops the fraction, so a width of 10.5
        // gives a painter 10 pixels wide.
        out.painter = std::make_unique<TestPainter>(int(size.first), int(size.second));
        FileFormatAquarelle format(out.painter.get());
        // The check leaves results on the object it runs on, such as the version that
        // GetFileFormatVersion returns. The loading format is a second object, so it runs its own
        // check before Load.
        format.CheckFile(path, &size, &layers, &boundary, &units, &sampling);
        try {
            out.loaded = format.Load(path);
        } catch (const std::exception& e) {
            out.error = e.what();
        }
    }
    // Read while the catcher is still alive, after both the check and the load had their chance to
    // speak.
    out.messages = catcher.Texts();
    return out;
}

} // namespace

// A first save records the names the hook is called with; then one save per name throws at that
// name. After each, the old file must have the same bytes and the folder no extra file.
TEST(FileFormatAquarelleSafety, AFailureAtAnyEntryLeavesThePreviousFile)
{
    // Declared first and so destroyed last, after the painter and the folder.
    HookGuard guard;
    QTemporaryDir dir;
    TestPainter p(12, 9);
    for (int i = 0; i < 2; ++i)
        p.AddFluid("layer");
    QImage paper(4, 4, QImage::Format_ARGB32);
    paper.fill(Qt::red);
    paper.save(dir.path() + "/paper.png");
    p.FluidSet()
        .GetString(FluidParameterIds::mPaperFilename)
        ->SetValue((dir.path() + "/paper.png").toStdString());
    const QString path = dir.path() + "/art.tav";
    FileFormatAquarelle format(&p);
    format.Save(path, nullptr);
    const QByteArray before = file_bytes(path);
    ASSERT_FALSE(before.isEmpty());

    // Every entry in turn fails as it is opened, and the commit itself at the end (empty name).
    QStringList seen;
    FileFormatAquarelle::SetEntryHook([&](const QString& name) { seen << name; });
    // The third layer makes the document differ from what art.tav holds. Without it, a save that
    // wrongly replaced the file could leave the same bytes and pass unnoticed.
    p.AddFluid("third");
    format.Save(dir.path() + "/probe.tav", nullptr);
    // Removed so that the folder holds just art.tav and paper.png, the list compared after each
    // failure.
    QFile::remove(dir.path() + "/probe.tav");
    // One description, four entries for each of three layers (picture, structure, mida, flow), the
    // canvas and the paper, and the commit with its empty name: 1 + 12 + 2 + 1 = 16. An entry
    // added to the format changes this sum.
    ASSERT_EQ(seen.size(), 1 + 3 * 4 + 2 + 1);
    for (const QString& failing : seen) {
        FileFormatAquarelle::SetEntryHook([&](const QString& name) {
            if (name == failing)
                throw std::runtime_error("Can not add new image to the file.");
        });
        EXPECT_THROW(format.Save(path, nullptr), std::runtime_error) << failing.toStdString();
        EXPECT_EQ(file_bytes(path), before) << "failing at " << failing.toStdString();
        EXPECT_EQ(folder_files(dir.path()), QStringList({"art.tav", "paper.png"}))
            << "no temporary file is left";
    }
}

// Two different outcomes: a target that can not be created makes Save throw, while a paper file
// that is gone only sets a flag in the report and the archive is still written and can be opened.
TEST(FileFormatAquarelleSafety, ReportsUnwritableTargetsAndMissingPapers)
{
    QTemporaryDir dir;
    TestPainter p(6, 6);
    p.AddFluid("only");
    FileFormatAquarelle format(&p);
    try {
        format.Save(dir.path() + "/no/such/folder/art.tav", nullptr);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const std::runtime_error& e) {
        // The system's reason goes with the words.
        EXPECT_EQ(QString::fromUtf8(e.what()), "Can not create the file: " + qt_error_string(ENOENT));
    }
    // A paper that has gone missing does not block the save: the archive goes without it.
    p.FluidSet()
        .GetString(FluidParameterIds::mPaperFilename)
        ->SetValue((dir.path() + "/gone.png").toStdString());
    const ArtworkSaveReport report = format.Save(dir.path() + "/art.tav", nullptr);
    EXPECT_TRUE(report.paperMissing);
    std::vector<Entry> entries;
    ASSERT_TRUE(read_entries(dir.path() + "/art.tav", &entries));
    // The paper is written after the canvas, so canvas.png as the last entry shows that no paper
    // entry was made.
    EXPECT_EQ(entries.back().name, "canvas.png");
    EXPECT_TRUE(open_with_messages(dir.path() + "/art.tav").loaded);
}

// Each archive is refused by the check, and the complete list of messages is compared, so a second
// message would fail the test as well as a wrong one.
TEST(FileFormatAquarelleSafety, TheCheckRefusesDamagedOrForeignFiles)
{
    QTemporaryDir dir;
    const QString layers = "\t<layers active_pos='0'>\n\t</layers>";
    struct Case {
        const char* name;
        QByteArray xml; // empty: no description at all
        const char* message;
    };
    const QString unable = "Unable to open the file '%1'.";
    // Both limits are needed, as 32768 x 32768 is about 1074 million pixels. The case of 40000 x
    // 100 has only 4 million and is refused for its side alone, and 32769 is the first side that
    // is too long.
    const QString limits =
        " Each side of a canvas is from 1 to 32768 pixels, and a canvas has at most 536 million pixels.";
    // The %1 here takes the version and not the path. It is filled when the case is made, so the
    // finished text has no placeholder left by the time the path would be put in.
    const QString newer =
        "The file you are trying to open was saved in Tavrine 2 %1 and is incompatible with your "
        "current version of Tavrine 2.";
    // Each case is paired with its expected text. The values nan and inf have rows of their own
    // because nan fails every ordered comparison, so a simple test for too small or too large
    // would let it through.
    const std::vector<std::pair<Case, QString>> cases = {
        {{"noxml", QByteArray(), ""}, unable + "\n\nMissing entry: artwork.xml"},
        {{"v3",
          description("\t<canvas width='10' height='10'/>", layers,
                      "aquarelle_artwork version_str='3.1.0' file_format_version='3'"),
          ""},
         newer.arg("3.1.0")},
        {{"v3nostr",
          description("\t<canvas width='10' height='10'/>", layers,
                      "aquarelle_artwork file_format_version='3'"),
          ""},
         newer.arg("not available")},
        {{"noheight", description("\t<canvas width='10'/>", layers), ""}, unable},
        {{"zerowidth", description("\t<canvas width='0' height='10'/>", layers), ""}, unable},
        {{"nan", description("\t<canvas width='nan' height='10'/>", layers), ""}, unable},
        {{"inf", description("\t<canvas width='10' height='inf'/>", layers), ""}, unable},
        // Larger than any canvas: refused with the canvas's limits, also for one side alone.
        {{"huge", description("\t<canvas width='100000' height='100000'/>", layers), ""},
         QString("The picture in '%1' is too large to open (100000 x 100000).") + limits},
        {{"wide", description("\t<canvas width='40000' height='100'/>", layers), ""},
         QString("The picture in '%1' is too large to open (40000 x 100).") + limits},
        {{"tall", description("\t<canvas width='10' height='32769'/>", layers), ""},
         QString("The picture in '%1' is too large to open (10 x 32769).") + limits},
        {{"nolayers", description("\t<canvas width='10' height='10'/>", ""), ""}, unable},
        {{"notxml", QByteArray("<aquarelle_artwork><canvas"), ""}, unable + "\n\nDamaged entry: artwork.xml"},
    };
    for (const auto& [c, message] : cases) {
        const QString path = dir.path() + "/" + c.name + ".tav";
        std::vector<Entry> entries;
        // Without a description the archive is still a valid zip, because canvas.png is added in
        // each case. The refusal then concerns the absent entry and not the container.
        if (!c.xml.isEmpty())
            entries.push_back({"artwork.xml", c.xml});
        entries.push_back({"canvas.png", png_of(2, 2)});
        ASSERT_TRUE(write_entries(path, entries));
        const Loaded l = open_with_messages(path);
        EXPECT_FALSE(l.checked) << c.name;
        // The path goes only into texts that still have their placeholder. The two about a newer
        // version are compared as they stand.
        EXPECT_EQ(
            l.messages,
            QStringList(message.contains("%1") ? message.arg(QFileInfo(path).absoluteFilePath()) : message))
            << c.name;
    }
    // Not a zip at all.
    const QString text = dir.path() + "/text.tav";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some words");
    f.close();
    EXPECT_EQ(open_with_messages(text).messages, QStringList(unable.arg(text) + "\n\nNot an archive"));

    // Accepted: no version (0), a negative one, an empty layers element, comments counted.
    FileFormatAquarelle check(nullptr);
    std::pair<float, float> size;
    // The start values differ from the expected ones, so the comparisons below also show that the
    // check wrote each output, including the defaults for attributes the description leaves out:
    // boundary 0, units 0 and sampling 1.
    int count = -1, boundary = -1, units = -1;
    float sampling = 0;
    const QString ok = dir.path() + "/ok.tav";
    ASSERT_TRUE(write_entries(
        ok, {{"artwork.xml", description("\t<canvas width='10.5' height='7'/>",
                                         "\t<layers>\n\t\t<!-- c -->\n\t\t<layer/>\n\t</layers>",
                                         "aquarelle_artwork file_format_version='-4'")}}));
    ASSERT_TRUE(check.CheckFile(ok, &size, &count, &boundary, &units, &sampling));
    EXPECT_EQ(check.GetFileFormatVersion(), -4);
    EXPECT_EQ(size, std::make_pair(10.5f, 7.0f));
    // One comment node and one layer element make 2: the count is of the nodes below layers.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(boundary, 0);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(sampling, 1.0f);
}

// Each file is tried twice. The check has to refuse it with its reason, and the loader, called
// without the check, has to fail as well, either by throwing the given text or, where loaderError
// is empty, by returning false.
TEST(FileFormatAquarelleSafety, TheCheckRefusesWhatWouldFailAfterTheDocumentIsGone)
{
    QTemporaryDir dir;
    const QByteArray xml =
        description("\t<canvas width='4' height='2'/>",
                    "\t<layers active_pos='0'>\n\t\t<layer type='fluid' width='4' height='2'/>\n\t</layers>");
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* reason;
        // What the loader itself says when the check is skipped: its own guards hold too.
        const char* loaderError;
    };
    // These archives hold the description alone. The layer's size has to be refused from the XML,
    // before the absence of its picture could be what is reported.
    const auto one_layer = [](const char* canvas, const char* layer) {
        return std::vector<Entry>{
            {"artwork.xml", description(canvas, QString("\t<layers>\n\t\t%1\n\t</layers>").arg(layer))}};
    };
    // In the margin case the layer is the canvas plus the boundary on both sides, 6 + 2 x 1 = 8 by
    // 4 + 2 x 1 = 6, and is still refused. The chunk case keeps the 8 byte signature and the 25
    // byte header of a sound PNG; its 12 added bytes contain zeros, so their length is given
    // explicitly instead of being taken from a terminator.
    const Case cases[] = {
        {"hugepng",
         {{"artwork.xml", xml}, {"layer0.png", png_of(4000, 3)}},
         "Layer picture too large: layer0.png",
         ""},
        // Pictures the loader would fail on once the layers are gone: no picture at all, and one whose
        // first 4096 bytes (its header among them) are sound and whose image data is not.
        {"notpng",
         {{"artwork.xml", xml}, {"layer0.png", QByteArray("not a picture")}},
         "Damaged layer picture: layer0.png",
         ""},
        {"body",
         {{"artwork.xml", xml}, {"layer0.png", damaged_body_png(4, 2)}},
         "Damaged layer picture: layer0.png",
         ""},
        // A text chunk that declares 900 MB and holds a few bytes: refused before the PNG library takes
        // what it declares.
        {"chunk",
         {{"artwork.xml", xml},
          {"layer0.png", png_of(4, 2).left(8 + 25) + QByteArray("\x35\xa4\xe9\x00tEXtk\0ab", 12)}},
         "Damaged layer picture: layer0.png",
         ""},
        {"wide", one_layer("\t<canvas width='4' height='2'/>", "<layer type='Fluid' width='5' height='2'/>"),
         "Invalid layer dimensions", "Invalid layer dimensions"},
        // A layer of the canvas's size with its margin is not what the loader reads either.
        {"margin",
         one_layer("\t<canvas width='6' height='4' safe_boundary='1'/>",
                   "<layer type='fluid' width='8' height='6'/>"),
         "Invalid layer dimensions", "Invalid layer dimensions"},
        {"vector",
         one_layer("\t<canvas width='4' height='2'/>", "<layer type='vector' width='4' height='3'/>"),
         "Invalid layer dimensions", "Invalid layer dimensions"},
        {"corona",
         one_layer("\t<canvas width='4' height='2'/>", "<layer type='Corona' width='0' height='2'/>"),
         "Invalid layer dimensions", "Invalid layer dimensions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/" + c.name + ".tav";
        ASSERT_TRUE(write_entries(path, c.entries));
        const Loaded l = open_with_messages(path);
        EXPECT_FALSE(l.checked) << c.name;
        EXPECT_EQ(l.messages, QStringList("Unable to open the file '" + QFileInfo(path).absoluteFilePath() +
                                          "'.\n\n" + c.reason));
        // Set to true beforehand, so that false can only have come from Load itself. After a throw
        // the flag says nothing, which is why it is looked at only when the error is empty.
        bool loaded = true;
        const QString error = load_unchecked(path, 4, 2, &loaded);
        EXPECT_EQ(error.toStdString(), c.loaderError);
        if (error.isEmpty()) {
            EXPECT_FALSE(loaded);
        }
    }

    // A picture that decodes but whose entry fails the archive's checksum: stored uncompressed, one
    // letter of its text chunk changed in the file (a text chunk's own checksum only drops the text).
    QImage marked(4, 2, QImage::Format_ARGB32);
    marked.fill(qRgba(10, 20, 30, 255));
    marked.setText("note", "an intact note");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    marked.save(&buffer, "PNG");
    Entry stored("layer0.png", buffer.data());
    // Method 0 stores the entry uncompressed, so the text can be found in the raw archive and
    // changed there.
    stored.method = 0;
    const QString path = dir.path() + "/checksum.tav";
    ASSERT_TRUE(write_entries(path, {{"artwork.xml", xml}, stored}));
    QByteArray raw = file_bytes(path);
    const int at = raw.indexOf("an intact note");
    // The text must occur exactly once, so that the changed letter is certain to lie in the
    // picture's entry and nowhere else.
    ASSERT_GT(at, 0);
    ASSERT_EQ(raw.indexOf("an intact note", at + 1), -1);
    // One letter replaces another, so sizes and offsets in the archive remain right and just the
    // checksum no longer matches.
    raw[at] = 'A';
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(raw), raw.size());
    }
    QImage decoded;
    // Shows that the changed picture is still readable by itself. The refusal that follows must
    // then come from the archive's checksum and not from the PNG decoder.
    ASSERT_TRUE(decoded.loadFromData(raw.mid(raw.indexOf("\x89PNG"), buffer.data().size())))
        << "the picture decodes";
    const Loaded l = open_with_messages(path);
    EXPECT_FALSE(l.checked);
    EXPECT_EQ(l.messages, QStringList("Unable to open the file '" + QFileInfo(path).absoluteFilePath() +
                                      "'.\n\nDamaged layer picture: layer0.png"));
    bool loaded = true;
    // Without the check the loader does not throw for this file: the error is empty and Load
    // returns false.
    EXPECT_EQ(load_unchecked(path, 4, 2, &loaded).toStdString(), "");
    EXPECT_FALSE(loaded) << "the loader refuses it too";
}

// The reason the check gives is translated with the rest of its message.
TEST(FileFormatAquarelleSafety, TheChecksReasonIsTranslated)
{
    QTemporaryDir dir;
    // The source texts must match those in the program exactly, and the first keeps its %1,
    // because a text is looked up before the path is put in.
    const QString ts =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n<context>\n"
        "<name>QObject</name>\n"
        "<message><source>Unable to open the file '%1'.</source>"
        "<translation>Datei '%1' nicht lesbar.</translation></message>\n"
        "<message><source>Invalid layer dimensions</source>"
        "<translation>Falsche Ebenengröße</translation></message>\n"
        "</context>\n</TS>\n";
    {
        QFile source(dir.path() + "/de.ts");
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(ts.toUtf8());
    }
    QProcess lrelease;
    // Qt loads compiled translations, so the text is first turned into a .qm file by the lrelease
    // tool, which has to be on the path of the machine that runs the test.
    lrelease.start("lrelease", {"-silent", dir.path() + "/de.ts", "-qm", dir.path() + "/de.qm"});
    ASSERT_TRUE(lrelease.waitForFinished(30000) && lrelease.exitCode() == 0);
    QTranslator translator;
    ASSERT_TRUE(translator.load(dir.path() + "/de.qm"));
    QCoreApplication::installTranslator(&translator);
    const QString path = dir.path() + "/wide.tav";
    ASSERT_TRUE(write_entries(
        path, {{"artwork.xml",
                description("\t<canvas width='4' height='2'/>",
                            "\t<layers>\n\t\t<layer type='fluid' width='5' height='2'/>\n\t</layers>")}}));
    const Loaded l = open_with_messages(path);
    // An installed translator acts on the whole application. It is removed as soon as the open is
    // done, since the other tests compare the untranslated texts.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_FALSE(l.checked);
    EXPECT_EQ(l.messages, QStringList("Datei '" + QFileInfo(path).absoluteFilePath() + "' nicht lesbar.\n\n" +
                                      QString::fromUtf8("Falsche Ebenengröße")));
}

// The check decodes only what the loader reads: a picture numbered beyond the layers (taken by rank, at
// a place no layer has) does not keep a sound artwork from opening.
TEST(FileFormatAquarelleSafety, APictureTheLoaderSkipsDoesNotBlockTheOpen)
{
    QTemporaryDir dir;
    const QByteArray xml =
        description("\t<canvas width='4' height='2'/>",
                    "\t<layers active_pos='0'>\n\t\t<layer type='fluid' width='4' height='2'/>\n\t</layers>");
    const QString path = dir.path() + "/skipped.tav";
    // The entries of layer0 and the paper are complete, with 8 values for each map of 4 x 2
    // pixels, so nothing else gives cause for a warning. The unreadable layer7.png is second by
    // rank and would belong to position 1, while the description has only one layer.
    ASSERT_TRUE(write_entries(path, {{"artwork.xml", xml},
                                     {"layer0.png", png_of(4, 2)},
                                     {"layer0_structure.dat", float_map(8, 0.0f)},
                                     {"layer0_mida.dat", float_map(8, 0.0f)},
                                     {"layer0_flow.dat", byte_map(8, 0)},
                                     {"paper.png", png_of(2, 2)},
                                     {"layer7.png", QByteArray("not a picture")}}));
    const Loaded l = open_with_messages(path);
    EXPECT_TRUE(l.checked);
    EXPECT_TRUE(l.loaded);
    EXPECT_TRUE(l.messages.isEmpty()) << l.messages.join("\n").toStdString();
}

// The safe boundary is a margin inside the canvas on every side: from 0 to less than half the shorter
// side of the canvas as it is made (rounded halves away from zero). Any other is refused by the check.
TEST(FileFormatAquarelleSafety, TheSafeBoundaryLiesInsideTheCanvas)
{
    QTemporaryDir dir;
    struct Case {
        const char* width;
        const char* height;
        const char* boundary;
        bool accepted;
    };
    // With 10 x 6 the shorter side is 6 and half of it 3, so 2 is accepted and 3 is not; 6 x 10
    // gives the same from the other side. A height of 6.5 becomes 7, half is 3.5 and 3 fits,
    // whereas 6.4 becomes 6 and 3 is refused.
    const Case cases[] = {
        {"10", "6", "-1", false}, {"10", "6", "0", true},    {"10", "6", "2", true},
        {"10", "6", "3", false},  {"6", "10", "3", false},   {"10", "6", "40000", false},
        {"11", "6.5", "3", true}, {"11", "6.4", "3", false},
    };
    const QString layers = "\t<layers active_pos='0'>\n\t</layers>";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height + ", boundary " + c.boundary);
        const QString path = dir.path() + QString("/b%1.tav").arg(n++);
        ASSERT_TRUE(write_entries(
            path,
            {{"artwork.xml", description(QString("\t<canvas width='%1' height='%2' safe_boundary='%3'/>")
                                             .arg(c.width, c.height, c.boundary),
                                         layers)}}));
        MessageCatcher catcher;
        FileFormatAquarelle check(nullptr);
        std::pair<float, float> size;
        // No case uses -7, so finding it afterwards proves that a refused check left the output
        // alone.
        int count = 0, boundary = -7, units = 0;
        float sampling = 0;
        EXPECT_EQ(check.CheckFile(path, &size, &count, &boundary, &units, &sampling), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(boundary, QString(c.boundary).toInt());
            EXPECT_TRUE(catcher.Texts().isEmpty());
        } else {
            EXPECT_EQ(boundary, -7) << "nothing is handed on";
            EXPECT_EQ(catcher.Texts(),
                      QStringList("Unable to open the file '" + QFileInfo(path).absoluteFilePath() + "'."));
        }
    }
}

// Maps that are too short, too long, cut off, not finite, wrongly numbered or far too large must
// neither stop the open nor leave their values in the layer. The bad maps mostly hold 5.0, so a
// value that was kept would show against the expected 0.
TEST(FileFormatAquarelleSafety, DamagedLayerDataIsContained)
{
    QTemporaryDir dir;
    const QByteArray xml =
        description("\t<canvas width='4' height='2'/>",
                    "\t<layers active_pos='0'>\n\t\t<layer type='fluid' width='4' height='2'/>\n\t</layers>");
    const float inf = std::numeric_limits<float>::infinity();
    QByteArray nonFinite = float_map(8, 1.0f);
    {
        QBuffer b(&nonFinite);
        b.open(QIODevice::WriteOnly);
        // Eight floats again, written over the sound map from its start, so type, count and length
        // stay right and the first three values are the sole damage.
        const float values[8] = {std::nanf(""), inf, -inf, 2, 2, 2, 2, 2};
        write_typed_array<float>(&b, values, 8);
    }
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool loads;
        const char* error;
        // The lines of the open's warning, in order (after its first line and a blank one).
        QStringList said;
    };
    const QString flowMissing = "layer0_flow.dat (layer '') is missing; its flow map was cleared.";
    const QString structureDamaged =
        "layer0_structure.dat (layer '') is damaged; its structure map was cleared.";
    const QString amountMissing =
        "layer0_mida.dat (layer '') is missing; its paint amount was taken from the layer picture.";
    std::vector<Case> cases;
    cases.push_back(
        {"wrongcount",
         {{"artwork.xml", xml},
          {"layer0.png", png_of(4, 2)},
          {"layer0_mida.dat", float_map(7, 5.0f)},
          {"layer0_structure.dat", float_map(9, 5.0f)}},
         true,
         "",
         {"layer0_mida.dat (layer '') is damaged; its paint amount was taken from the layer picture.",
          structureDamaged, flowMissing}});
    QByteArray truncated = float_map(8, 5.0f);
    // Three bytes less leave the last float incomplete, although the header still announces eight
    // values.
    truncated.chop(3);
    cases.push_back(
        {"truncated",
         {{"artwork.xml", xml}, {"layer0.png", png_of(4, 2)}, {"layer0_structure.dat", truncated}},
         true,
         "",
         {structureDamaged, amountMissing, flowMissing}});
    // No line about the structure map is expected here: the map is kept, and only its values that
    // are not finite are set to 0, without a message.
    cases.push_back(
        {"nonfinite",
         {{"artwork.xml", xml}, {"layer0.png", png_of(4, 2)}, {"layer0_structure.dat", nonFinite}},
         true,
         "",
         {amountMissing, flowMissing}});
    // The number is 2 to the power of 32, which becomes 0 when cut to 32 bits. The entry must not
    // be taken for layer0, so the structure map of layer0 counts as missing.
    cases.push_back({"overflow",
                     {{"artwork.xml", xml},
                      {"layer0.png", png_of(4, 2)},
                      {"layer4294967296_structure.dat", float_map(8, 5.0f)}},
                     true,
                     "",
                     {"layer0_structure.dat (layer '') is missing; its structure map was cleared.",
                      amountMissing, flowMissing}});
    // A map entry that inflates far beyond any map of this size is not read.
    cases.push_back({"bomb",
                     {{"artwork.xml", xml},
                      {"layer0.png", png_of(4, 2)},
                      {"layer0_structure.dat", QByteArray(8 << 20, '\0')}},
                     true,
                     "",
                     {structureDamaged, amountMissing, flowMissing}});
    for (const Case& c : cases) {
        const QString path = dir.path() + "/" + c.name + ".tav";
        ASSERT_TRUE(write_entries(path, c.entries));
        const Loaded l = open_with_messages(path);
        ASSERT_TRUE(l.checked) << c.name;
        EXPECT_EQ(l.loaded, c.loads) << c.name;
        EXPECT_EQ(l.error.toStdString(), c.error) << c.name;
        // The description names a paper the archive does not hold: said first, as it is read first.
        const QStringList said =
            QStringList("paper.png (the paper 'x') is missing; the paper in use was kept.") + c.said;
        // All resets of one open come in a single message, one line each, in the order in which
        // the entries are dealt with.
        EXPECT_EQ(l.messages,
                  QStringList("Parts of this artwork were missing or damaged and have been reset:\n\n" +
                              said.join("\n")))
            << c.name << ": " << l.messages.join(" | ").toStdString();
        if (!c.loads)
            continue;
        auto* layer = dynamic_cast<LayerFluid*>(l.painter->mManager.GetLayerByIndex(0));
        ASSERT_TRUE(layer) << c.name;
        for (int i = 0; i < 8; ++i) {
            const float s = layer->mpStructure[i];
            EXPECT_TRUE(std::isfinite(s)) << c.name;
            if (std::string(c.name) == "nonfinite") {
                // The three values that are not finite become 0 and the five sound ones stay 2, so
                // one bad value does not clear the whole map.
                EXPECT_EQ(s, i < 3 ? 0.0f : 2.0f);
            } else {
                EXPECT_EQ(s, 0.0f) << c.name << " keeps no damaged or foreign values";
            }
        }
        if (std::string(c.name) == "wrongcount") {
            // The picture is opaque, and the amount expected for it is the table's entry cut to a
            // whole number, in place of the 5.0 that the map with seven values held.
            EXPECT_EQ(layer->mpMidA[0], float(int(LayerFluid::OpacityToAmount()[2999])))
                << "a damaged amount map is derived from the intact picture";
        }
    }
}

// Every entry a saved artwork holds, taken out and damaged in turn: an entry the layer cannot be without
// (the description, the layer's picture) refuses the open before the document goes, with a text that
// names it; one the open can make anew (a map, the paper) opens the rest with the layer's pixels as saved
// and says what was reset; the composited canvas is not read.
TEST(FileFormatAquarelleSafety, EachEntryAbsentOrDamagedRefusesOrSaysWhatWasReset)
{
    // A real save supplies the entries, and each case writes them again with one left out or
    // replaced. The layer's name and the paper's name are set here because the warnings quote
    // them.
    QTemporaryDir dir;
    TestPainter p(12, 9);
    LayerFluid* layer = p.AddFluid("Blue");
    layer->GetImage()->FillBox(BoundingBox<int>(2, 2, 9, 6), ColorAPremul(200, 40, 20, 255));
    p.mManager.SetCurrentLayerById(layer->GetId(), true);
    QImage paper(4, 4, QImage::Format_ARGB32);
    paper.fill(Qt::red);
    ASSERT_TRUE(paper.save(dir.path() + "/Rough.png"));
    p.FluidSet()
        .GetString(FluidParameterIds::mPaperFilename)
        ->SetValue((dir.path() + "/Rough.png").toStdString());
    const QString saved = dir.path() + "/saved.tav";
    FileFormatAquarelle(&p).Save(saved, nullptr);
    std::vector<Entry> entries;
    ASSERT_TRUE(read_entries(saved, &entries));
    // Fixes the full list and order of entries. The cases below have two rows for each of these
    // seven, so a new entry in the format fails here until it has rows of its own.
    ASSERT_EQ(entry_names(entries),
              (std::vector<QString>{"artwork.xml", "layer0.png", "layer0_structure.dat", "layer0_mida.dat",
                                    "layer0_flow.dat", "canvas.png", "paper.png"}));
    // A copy of the 12 x 9 pixels of four bytes each, against which the layer is compared after
    // each open that succeeds.
    const std::vector<unsigned char> pixels(layer->GetImage()->GetPixels(),
                                            layer->GetImage()->GetPixels() + 12 * 9 * 4);
    const QString reset = "Parts of this artwork were missing or damaged and have been reset:\n\n";

    struct Case {
        const char* entry;
        bool damaged;
        // Refused: the reason after "Unable to open the file '%1'." (empty: that sentence alone).
        bool refused;
        const char* said; // the reason, or the warning's line; empty: nothing is said
    };
    // One case a row.
    // clang-format off
    const Case cases[] = {
        {"artwork.xml", false, true, "Missing entry: artwork.xml"},
        {"artwork.xml", true, true, "Damaged entry: artwork.xml"},
        {"layer0.png", false, true, "Missing layer picture: layer0.png"},
        {"layer0.png", true, true, "Damaged layer picture: layer0.png"},
        {"layer0_structure.dat", false, false, "layer0_structure.dat (layer 'Blue') is missing; its structure map was cleared."},
        {"layer0_structure.dat", true, false, "layer0_structure.dat (layer 'Blue') is damaged; its structure map was cleared."},
        {"layer0_mida.dat", false, false, "layer0_mida.dat (layer 'Blue') is missing; its paint amount was taken from the layer picture."},
        {"layer0_mida.dat", true, false, "layer0_mida.dat (layer 'Blue') is damaged; its paint amount was taken from the layer picture."},
        {"layer0_flow.dat", false, false, "layer0_flow.dat (layer 'Blue') is missing; its flow map was cleared."},
        {"layer0_flow.dat", true, false, "layer0_flow.dat (layer 'Blue') is damaged; its flow map was cleared."},
        {"canvas.png", false, false, ""},
        {"canvas.png", true, false, ""},
        {"paper.png", false, false, "paper.png (the paper 'Rough') is missing; the paper in use was kept."},
        {"paper.png", true, false, "paper.png (the paper 'Rough') is damaged; the paper in use was kept."},
    };
    // clang-format on
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.damaged ? " damaged" : " absent"));
        std::vector<Entry> changed;
        for (const Entry& e : entries) {
            // The other entries are copied in their order. The one in question is dropped, or
            // keeps its name and place with bytes that are neither XML nor a picture nor a map.
            if (e.name != c.entry)
                changed.push_back(e);
            else if (c.damaged)
                changed.push_back({e.name, QByteArray("not what it was")});
        }
        const QString path = QFileInfo(dir.path() + QString("/case%1.tav").arg(n++)).absoluteFilePath();
        ASSERT_TRUE(write_entries(path, changed));
        const Loaded l = open_with_messages(path);
        if (c.refused) {
            EXPECT_FALSE(l.checked) << "refused before the document goes";
            const QString unable = "Unable to open the file '" + path + "'.";
            // The first character of said tells whether there is a reason to append after the
            // sentence and a blank line.
            EXPECT_EQ(l.messages, QStringList(*c.said ? unable + "\n\n" + c.said : unable));
            // A refused open has no painter, so the checks below would go through a null pointer.
            continue;
        }
        ASSERT_TRUE(l.checked);
        EXPECT_TRUE(l.loaded) << l.error.toStdString();
        EXPECT_EQ(l.messages, *c.said ? QStringList(reset + c.said) : QStringList())
            << l.messages.join(" | ").toStdString();
        auto* opened = dynamic_cast<LayerFluid*>(l.painter->mManager.GetLayerByIndex(0));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(opened->GetImage()->GetPixels(),
                                             opened->GetImage()->GetPixels() + 12 * 9 * 4),
                  pixels)
            << "the layer's pixels are as saved";
    }

    // A map whose entry fails the archive's checksum, found only when it is closed after reading: the map
    // is made anew and the open goes on.
    std::vector<Entry> stored = entries;
    // Only the flow map is stored uncompressed, which lets its bytes be found and changed in the
    // raw file.
    for (Entry& e : stored)
        if (e.name == "layer0_flow.dat")
            e.method = 0;
    const QString path = QFileInfo(dir.path() + "/checksum.tav").absoluteFilePath();
    ASSERT_TRUE(write_entries(path, stored));
    QByteArray raw = file_bytes(path);
    const int at = raw.indexOf("UCHA");
    ASSERT_GT(at, 0);
    // XOR with a value other than zero changes the byte whatever it was. The length stays the
    // same, so the archive's directory still fits and the checksum is what fails.
    raw[at + 12] = char(raw[at + 12] ^ 0x5a);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(raw), raw.size());
    }
    const Loaded l = open_with_messages(path);
    ASSERT_TRUE(l.checked);
    EXPECT_TRUE(l.loaded) << l.error.toStdString();
    EXPECT_EQ(l.messages,
              QStringList(reset + "layer0_flow.dat (layer 'Blue') is damaged; its flow map was cleared."));
}

// The system refuses a write at any point of the archive, on the road that encodes in memory on several
// threads and on the one that streams on one: the save says the step that failed and the system's reason
// after it, and the old file stays.
TEST(FileFormatAquarelleSafety, AWriteTheSystemRefusesAnywhereSaysTheStepAndTheReason)
{
    QTemporaryDir dir;
    TestPainter p(64, 64);
    // Noise hardly compresses: three random bytes for each of 4096 pixels come to about 12 KB per
    // layer. The archive thus grows long enough for the limits below to fall inside many different
    // steps.
    quint32 state = 7u;
    for (int i = 0; i < 2; ++i) {
        unsigned char* pixels = p.AddFluid("noise")->GetImage()->GetPixels();
        for (int k = 0; k < 64 * 64; ++k) {
            state = state * 1664525u + 1013904223u;
            // Opaque, because with premultiplied colours no channel may exceed the alpha, and 255
            // allows each random value.
            const unsigned char a = 255;
            pixels[4 * k] = (state >> 8) & 255;
            pixels[4 * k + 1] = (state >> 16) & 255;
            pixels[4 * k + 2] = (state >> 24) & 255;
            pixels[4 * k + 3] = a;
        }
    }
    FileFormatAquarelle format(&p);
    const QString path = dir.path() + "/art.tav";
    format.Save(path, nullptr);
    const QByteArray before = file_bytes(path);
    ASSERT_GT(before.size(), 20000);

    // EFBIG is the error a write gets when it would take a file beyond the process's size limit,
    // and its text is expected at the end of each message.
    const QString reason = ": " + qt_error_string(EFBIG);
    const int threads = omp_get_max_threads();
    QSet<QString> steps;
    // The first round uses as many threads as OpenMP offers and the second just one, which takes
    // the save down its two different ways of writing.
    for (int team : {threads, 1}) {
        omp_set_num_threads(team);
        for (int i = 0; i <= 40; ++i) {
            // Forty limits spread evenly from 0, and at last one byte less than the whole file.
            // For 40000 bytes these are 0, 1000 and so on up to 39000, then 39999. Each is too
            // small for the archive, so no save may succeed.
            const rlim_t limit = i < 40 ? rlim_t(before.size()) * i / 40 : rlim_t(before.size()) - 1;
            // Stays empty if the save does not throw, and the test for the beginning "Can not "
            // then fails.
            QString told;
            {
                // The limit lasts for this block only, so it is lifted again before the file is
                // read and the results are reported.
                test_support::FileSizeLimit guard;
                guard.Lower(limit);
                try {
                    format.Save(path, nullptr);
                } catch (const std::exception& e) {
                    told = QString::fromUtf8(e.what());
                }
            }
            SCOPED_TRACE(QString("%1 threads, limit %2").arg(team).arg(limit).toStdString());
            EXPECT_TRUE(told.startsWith("Can not ") && told.endsWith(reason)) << told.toStdString();
            // Without the system's reason only the step is left, so the set gathers the distinct
            // steps reached over all limits and both thread counts.
            steps.insert(told.left(told.size() - reason.size()));
            EXPECT_EQ(file_bytes(path), before);
            EXPECT_EQ(folder_files(dir.path()), QStringList({"art.tav"})) << "no temporary file is left";
        }
    }
    omp_set_num_threads(threads);
    // Shows that the limits really hit the description, a layer picture and the closing of the
    // file. Messages of the right form from a single step would not be enough.
    for (const char* step :
         {"Can not write xml to the file", "Can not save layer image", "Can not close the file"})
        EXPECT_TRUE(steps.contains(step))
            << step << " in " << QStringList(steps.values()).join(" | ").toStdString();
}

// The vector and the corona archives write through the same archive writer: a refused write says its step
// and the system's reason there too, and the old file stays.
TEST(FileFormatAquarelleSafety, TheOtherArchivesSayTheStepAndTheReasonToo)
{
    // Both formats save through a static function, so each is wrapped in a callable of one shape
    // and the loop can treat them alike.
    struct Case {
        const char* name;
        std::function<void(PainterInterface*, const QString&)> save;
    };
    const std::vector<Case> cases = {
        {"art.vca", [](PainterInterface* p, const QString& path) { FileFormatVorle::Save(p, path); }},
        {"art.nvx", [](PainterInterface* p, const QString& path) { FileFormatCorona::Save(p, path); }},
    };
    QTemporaryDir dir;
    TestPainter p(64, 64);
    p.AddFluid("layer");
    const QString reason = ": " + qt_error_string(EFBIG);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        // Saved once without a limit, for the bytes that must survive and for the length from
        // which the limits are worked out.
        c.save(&p, path);
        const QByteArray before = file_bytes(path);
        ASSERT_FALSE(before.isEmpty());
        for (int i = 0; i <= 10; ++i) {
            // Tenths of the file's length from 0 to nine tenths, then one byte short of the whole,
            // so here too each save has to fail.
            const rlim_t limit = i < 10 ? rlim_t(before.size()) * i / 10 : rlim_t(before.size()) - 1;
            QString told;
            {
                test_support::FileSizeLimit guard;
                guard.Lower(limit);
                try {
                    c.save(&p, path);
                } catch (const std::exception& e) {
                    told = QString::fromUtf8(e.what());
                }
            }
            EXPECT_TRUE(told.startsWith("Can not ") && told.endsWith(reason))
                << limit << ": " << told.toStdString();
            EXPECT_EQ(file_bytes(path), before);
        }
    }
}
