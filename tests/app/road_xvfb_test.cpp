// The road a new user walks, on the built program: a separate process with a fresh home folder, driven by
// real X events (xdotool) and watched through grabs of the X root window. Start, new artwork, one
// watercolour stroke with the mouse, undo and redo, Save As through the file dialog, quit, start again,
// open the file, and the canvas is the one that was saved.
#include "support/test_support.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <vector>

namespace {

QString program_path()
{
    return QDir::cleanPath(test_support::test_output_path() + "/../src/tavrine");
}

// The canvas widget paints everything around the artwork in this grey.
const QRgb kCanvasBackground = qRgb(110, 110, 110);

// Watercolour goes on flowing after the stroke: "still" means two grabs this far apart are equal.
const int kStillIntervalMs = 1000;

struct ToolRun {
    int exitCode = -1;
    QString out;
};

// Runs one helper program (xdotool) and waits for it, with a limit against a hung X server.
ToolRun run_tool(const QString& program, const QStringList& arguments, int limitMs = 20000)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(limitMs))
        return run;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return run;
}

ToolRun xdotool(const QStringList& arguments)
{
    return run_tool("xdotool", arguments);
}

bool poll(const std::function<bool()>& condition, int limitMs, int stepMs = 200)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(stepMs);
    }
    return true;
}

QImage grab_screen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Largest difference of one colour channel between two pictures of the same size, and how many pixels
// differ by more than `tolerance`.
struct Difference {
    int maxChannel = 0;
    qint64 pixelsOver = 0;
    bool sameSize = true;
};

Difference compare(const QImage& a, const QImage& b, int tolerance)
{
    Difference d;
    if (a.size() != b.size()) {
        d.sameSize = false;
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int m =
                std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            d.maxChannel = std::max(d.maxChannel, m);
            if (m > tolerance)
                ++d.pixelsOver;
        }
    }
    return d;
}

bool equal(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && compare(a, b, 0).maxChannel == 0;
}

std::string describe(const Difference& d)
{
    if (!d.sameSize)
        return "the pictures differ in size";
    return "largest channel difference " + std::to_string(d.maxChannel) + ", " +
           std::to_string(d.pixelsOver) + " pixels over the tolerance";
}

// The canvas widget's area inside `within`: the rows and columns that hold many pixels of its grey. The
// fitted artwork leaves grey on two opposite sides, so that box is the widget's whole area; stray grey
// pixels elsewhere (panel edges, text) are too few to count.
QRect find_canvas_area(const QImage& screen, const QRect& within)
{
    const QRect r = within.intersected(screen.rect());
    if (r.isEmpty())
        return QRect();
    std::vector<int> columns(std::size_t(r.width()), 0), rows(std::size_t(r.height()), 0);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if ((line[x] & 0xffffff) != (kCanvasBackground & 0xffffff))
                continue;
            ++columns[std::size_t(x - r.left())];
            ++rows[std::size_t(y - r.top())];
        }
    }
    constexpr int enough = 20;
    auto span = [](const std::vector<int>& counts, int* first, int* last) {
        *first = -1;
        *last = -1;
        for (int i = 0; i < int(counts.size()); ++i) {
            if (counts[std::size_t(i)] < enough)
                continue;
            if (*first < 0)
                *first = i;
            *last = i;
        }
        return *first >= 0;
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!span(columns, &left, &right) || !span(rows, &top, &bottom))
        return QRect();
    return QRect(QPoint(r.left() + left, r.top() + top), QPoint(r.left() + right, r.top() + bottom));
}

// The artwork inside the canvas area: the rows and columns where most pixels are not the background
// grey. Snap to Canvas draws its guide ticks over the grey beside the artwork; a tick line holds too few
// pixels of a row or a column to count.
QRect find_artwork(const QImage& area)
{
    std::vector<int> columns(std::size_t(std::max(0, area.width())), 0),
        rows(std::size_t(std::max(0, area.height())), 0);
    for (int y = 0; y < area.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(area.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            if ((line[x] & 0xffffff) == (kCanvasBackground & 0xffffff))
                continue;
            ++columns[std::size_t(x)];
            ++rows[std::size_t(y)];
        }
    }
    auto span = [](const std::vector<int>& counts, int* first, int* last) {
        const int most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
        *first = -1;
        *last = -1;
        for (int i = 0; i < int(counts.size()); ++i) {
            if (most == 0 || counts[std::size_t(i)] * 2 < most)
                continue;
            if (*first < 0)
                *first = i;
            *last = i;
        }
        return *first >= 0;
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!span(columns, &left, &right) || !span(rows, &top, &bottom))
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The key of a command in the shipped keyboard layout, as xdotool names it ("Ctrl+Shift+Z" ->
// "ctrl+shift+z").
QString layout_key(const QString& id)
{
    QFile file(test_support::source_path("resources/configs/keyboard_default.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression pattern("<action id=\"" + QRegularExpression::escape(id) +
                                     "\" shortcut=\"([^\"]*)\"");
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QString();
    return match.captured(1).section(',', 0, 0).trimmed().toLower();
}

// Whether the paper inside the canvas area is all paper: a 4:3 artwork whose pixels are light but for
// a few (the brush outline may be over it). A dialog that has just closed can stay on the screen until
// the window repaints under it, which a busy GUI thread (parked while the painter sets up the artwork)
// may do only seconds later.
bool paper_is_clear(const QImage& area)
{
    const QRect paper = find_artwork(area);
    if (paper.width() < 50 || paper.height() < 50)
        return false;
    if (std::abs(paper.width() * 3 - paper.height() * 4) > paper.width() / 20)
        return false;
    qint64 dark = 0;
    for (int y = paper.top(); y <= paper.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(area.constScanLine(y));
        for (int x = paper.left(); x <= paper.right(); ++x)
            dark += qGray(line[x]) < 160 ? 1 : 0;
    }
    return dark * 100 < qint64(paper.width()) * paper.height();
}

bool is_flat(const QImage& image)
{
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

// One run of the program under test, with its own windows found through their _NET_WM_PID.
class Program {
public:
    explicit Program(const QString& home) : mHome(home) {}
    ~Program()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }

    bool Start(const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", mHome);
        environment.insert("XDG_DATA_HOME", mHome + "/share");
        environment.insert("XDG_CONFIG_HOME", mHome + "/config");
        environment.insert("XDG_CACHE_HOME", mHome + "/cache");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("TAVRINE_TEST_QUIT_AFTER_MS");
        environment.remove("TAVRINE_TEST_SCREENSHOT");
        mProcess.setProcessEnvironment(environment);
        mProcess.setWorkingDirectory(mHome);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.setStandardOutputFile(QProcess::nullDevice());
        mProcess.start(program_path(), arguments);
        return mProcess.waitForStarted(60000);
    }

    bool IsRunning() const { return mProcess.state() != QProcess::NotRunning; }
    QString Pid() const { return QString::number(mProcess.processId()); }

    // Visible top-level windows of this process whose title matches `name` (a regular expression).
    QStringList Windows(const QString& name) const
    {
        const ToolRun run = xdotool({"search", "--all", "--onlyvisible", "--pid", Pid(), "--name", name});
        if (run.exitCode != 0)
            return {};
        return run.out.split('\n', Qt::SkipEmptyParts);
    }

    static QString Title(const QString& window) { return xdotool({"getwindowname", window}).out; }

    static QRect Geometry(const QString& window)
    {
        const ToolRun run = xdotool({"getwindowgeometry", "--shell", window});
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString& line : run.out.split('\n')) {
            const QString key = line.section('=', 0, 0), value = line.section('=', 1);
            if (key == "X")
                x = value.toInt();
            else if (key == "Y")
                y = value.toInt();
            else if (key == "WIDTH")
                w = value.toInt();
            else if (key == "HEIGHT")
                h = value.toInt();
        }
        return QRect(x, y, w, h);
    }

    bool WaitForExit(int limitMs)
    {
        return poll([this]() { return !IsRunning(); }, limitMs);
    }
    int ExitCode() const { return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1; }

    // Ends the run as a crash does: no clean-up of any kind runs.
    bool Kill()
    {
        if (::kill(pid_t(mProcess.processId()), SIGKILL) != 0)
            return false;
        return mProcess.waitForFinished(60000);
    }

private:
    QString mHome;
    QProcess mProcess;
};

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(QFileInfo(program_path()).isExecutable())
            << "build the program first: " << program_path().toStdString();
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty())
            << "xdotool is needed (scripts/install-test-deps)";
        // The tutorial a first start shows has its own window test; these roads begin at the new-artwork
        // offer that follows once it has been seen.
        QDir().mkpath(home.path() + "/share/Dunmoor/Tavrine 2/Data");
        QSettings settings(home.path() + "/share/Dunmoor/Tavrine 2/Data/settings.ini", QSettings::IniFormat);
        settings.setValue("tutorial/shown_v2.0.1", true);
    }

    // Saves a grab of the whole screen as test-output/road_NN_<step>.png.
    QImage Shot(const QString& step)
    {
        const QImage screen = grab_screen();
        screen.save(test_support::output_dir() +
                    QString("/road_%1_%2.png").arg(++mShot, 2, 10, QChar('0')).arg(step));
        return screen;
    }

    // Waits for the main window (the one whose title names the artwork) and returns its id.
    QString WaitForMainWindow(Program& program)
    {
        QString window;
        poll(
            [&]() {
                const QStringList found = program.Windows(" \\| ");
                if (!found.isEmpty())
                    window = found.first();
                return !window.isEmpty() || !program.IsRunning();
            },
            90000, 300);
        return window;
    }

    // The layout's key of a command; the test cannot go on without it.
    static QString Key(const char* id)
    {
        const QString key = layout_key(QString::fromLatin1(id));
        EXPECT_FALSE(key.isEmpty()) << "no key for " << id << " in the keyboard layout";
        return key;
    }

    // Gives the window the keyboard (there is no window manager) and presses keys.
    static void Keys(const QString& window, const QStringList& keys)
    {
        xdotool({"windowfocus", window});
        QStringList arguments{"key", "--clearmodifiers", "--delay", "80"};
        arguments += keys;
        xdotool(arguments);
    }

    // The canvas area of the current screen, once it rests: three grabs a second apart are equal (one
    // slow pass of the painter can hold a frame back for a second).
    QImage WaitUntilStill(const QRect& area, int limitMs, bool* still)
    {
        QImage previous = grab_screen().copy(area);
        int equalInARow = 0;
        QElapsedTimer timer;
        timer.start();
        *still = false;
        while (timer.elapsed() < limitMs) {
            poll([]() { return false; }, kStillIntervalMs, 100);
            QImage now = grab_screen().copy(area);
            equalInARow = equal(now, previous) ? equalInARow + 1 : 0;
            previous = now;
            if (equalInARow >= 2) {
                *still = true;
                break;
            }
        }
        return previous;
    }

    // Waits until the canvas area differs from `before` in more than `pixels` pixels.
    static bool WaitForChange(const QRect& area, const QImage& before, qint64 pixels, int limitMs)
    {
        return poll([&]() { return compare(grab_screen().copy(area), before, 8).pixelsOver > pixels; },
                    limitMs, 250);
    }

    // Waits for the title of `window` to satisfy `condition`.
    static bool WaitForTitle(const QString& window, const std::function<bool(const QString&)>& condition,
                             int limitMs, QString* last)
    {
        return poll(
            [&]() {
                *last = Program::Title(window);
                return condition(*last);
            },
            limitMs, 250);
    }

    // The new-artwork dialog: offered by every start once the painter is ready, and asked for by New.
    QString WaitForNewArtworkDialog(Program& program)
    {
        QString dialog;
        poll(
            [&]() {
                const QStringList found = program.Windows("^New Artwork$");
                if (!found.isEmpty())
                    dialog = found.first();
                return !dialog.isEmpty() || !program.IsRunning();
            },
            90000, 300);
        return dialog;
    }

    // Sends the key to the dialog until it has gone (a key that arrives before it takes the focus is lost).
    bool Dismiss(Program& program, const QString& dialog, const QString& key)
    {
        return poll(
            [&]() {
                if (!program.Windows("^New Artwork$").contains(dialog))
                    return true;
                xdotool({"windowfocus", dialog});
                xdotool({"key", "--clearmodifiers", key});
                return false;
            },
            30000, 750);
    }

    // Answers the program's own file dialog: waits for it, types the whole path into its name field and
    // presses Enter.
    bool UseFileDialog(Program& program, const QString& title, const QString& path)
    {
        QString dialog;
        if (!poll(
                [&]() {
                    const QStringList found = program.Windows("^" + title + "$");
                    if (!found.isEmpty())
                        dialog = found.first();
                    return !dialog.isEmpty();
                },
                30000, 250))
            return false;
        // The dialog has settled once it is the input focus and its name field is ready for typing.
        xdotool({"windowfocus", dialog});
        poll([]() { return false; }, 500, 100);
        xdotool({"windowfocus", dialog});
        xdotool({"key", "--clearmodifiers", "ctrl+a"});
        xdotool({"type", "--delay", "30", path});
        // A busy program takes the typed keys a while later; the picture should show the whole path.
        poll([]() { return false; }, 1500, 100);
        Shot(title == "Open" ? "open_dialog" : "save_dialog");
        xdotool({"key", "--clearmodifiers", "Return"});
        return poll([&]() { return program.Windows("^" + title + "$").isEmpty(); }, 20000, 250);
    }

    QTemporaryDir home{QDir::tempPath() + "/tavrine-road-home-XXXXXX"};
    QTemporaryDir files{QDir::tempPath() + "/tavrine-road-files-XXXXXX"};
    int mShot = 0;
};

// Colour tolerance of the canvas brought back by undo, redo or opening: the archive keeps the layer as
// 8-bit pixels, so what is shown may differ from what was shown before by rounding only.
const int kReopenTolerance = 2;

TEST_F(RoadTest, ANewUserPaintsUndoesRedoesSavesQuitsAndOpensTheSameCanvasAgain)
{
    const QString artwork = files.path() + "/a.tav";

    // Start.
    Program first(home.path());
    ASSERT_TRUE(first.Start());
    const QString window = WaitForMainWindow(first);
    Shot("started");
    ASSERT_FALSE(window.isEmpty()) << "no main window appeared";

    // A new user is offered a new artwork at once; this one declines and asks for it from the menu.
    const QString offer = WaitForNewArtworkDialog(first);
    Shot("new_artwork_offer");
    ASSERT_FALSE(offer.isEmpty()) << "no new-artwork dialog at the first start";
    ASSERT_TRUE(Dismiss(first, offer, "Escape")) << "the offered new-artwork dialog did not close";

    // File > New artwork, through its shortcut; a dialog that asks for the size is accepted as it is.
    Keys(window, {Key("menuFile_new")});
    // The new-artwork dialog by its title: other windows of the program (the splash screen of a slow
    // start) come and go meanwhile. A loaded machine may take many seconds to bring it up; a Return that
    // reaches it before it takes the focus is lost, so it is sent again until the dialog has gone.
    const QString asked = WaitForNewArtworkDialog(first);
    ASSERT_FALSE(asked.isEmpty()) << "no new-artwork dialog came after New";
    ASSERT_TRUE(Dismiss(first, asked, "Return")) << "the new-artwork dialog did not close";
    QString title;
    ASSERT_TRUE(WaitForTitle(
        window, [](const QString& t) { return t.contains("TavrineArtwork.") && !t.contains(".tav*"); }, 60000,
        &title))
        << "title: " << title.toStdString();

    const QRect windowRect = Program::Geometry(window);
    QRect area;
    ASSERT_TRUE(poll(
        [&]() {
            area = find_canvas_area(grab_screen(), windowRect);
            return area.width() > 100 && area.height() > 100;
        },
        60000))
        << "no canvas area inside the window at " << windowRect.x() << "," << windowRect.y();
    ASSERT_TRUE(poll([&]() { return paper_is_clear(grab_screen().copy(area)); }, 60000, 250))
        << "the canvas never showed the whole blank paper";
    bool still = false;
    QImage blank = WaitUntilStill(area, 30000, &still);
    // The paper's texture comes with the painter's first pass, which a slow build may start only after
    // a plain white artwork has been shown for a while.
    if (is_flat(blank.copy(find_artwork(blank))) && WaitForChange(area, blank, 1000, 30000))
        blank = WaitUntilStill(area, 30000, &still);
    Shot("new_artwork");
    ASSERT_TRUE(still) << "the blank canvas keeps changing";
    const QRect paper = find_artwork(blank);
    ASSERT_TRUE(paper.width() > 50 && paper.height() > 50) << "no artwork shown in the canvas area";

    // A short watercolour stroke with the mouse in the middle of the paper: press, several moves,
    // release. Short, so that the water comes to rest soon even in a slow build.
    const QPoint centre = area.topLeft() + paper.center();
    const int step = std::max(2, paper.width() / 100);
    QStringList stroke{"mousemove",
                       QString::number(centre.x() - 6 * step),
                       QString::number(centre.y()),
                       "sleep",
                       "0.2",
                       "mousedown",
                       "1"};
    for (int i = 1; i <= 12; ++i) {
        const int x = centre.x() - 6 * step + i * step;
        const int y = centre.y() + ((i % 4) - 2) * step / 2;
        stroke << "sleep"
               << "0.05"
               << "mousemove" << QString::number(x) << QString::number(y);
    }
    stroke << "sleep"
           << "0.1"
           << "mouseup"
           << "1"
           << "sleep"
           << "0.1"
           << "mousemove" << QString::number(windowRect.x() + 5) << QString::number(windowRect.bottom() - 5);
    xdotool({"windowfocus", window});
    ASSERT_EQ(xdotool(stroke).exitCode, 0);

    // Let it flow until it rests.
    ASSERT_TRUE(WaitForChange(area, blank, 200, 90000)) << "the stroke did not show on the canvas";
    QElapsedTimer flowing;
    flowing.start();
    const QImage painted = WaitUntilStill(area, 180000, &still);
    std::cout << "the stroke came to rest after " << flowing.elapsed() << " ms" << std::endl;
    Shot("stroke_flowed");
    ASSERT_TRUE(still) << "the stroke never came to rest";
    const Difference stroked = compare(painted, blank, 8);
    ASSERT_GT(stroked.pixelsOver, 200) << "the stroke did not show on the canvas";
    ASSERT_TRUE(WaitForTitle(
        window, [](const QString& t) { return t.contains(".tav*"); }, 60000, &title))
        << "the painted artwork is not marked as changed: " << title.toStdString();

    // Ctrl+Z takes the stroke away: the blank paper again.
    Keys(window, {Key("menuEdit_undo")});
    QImage undone;
    const bool blankAgain = poll(
        [&]() {
            undone = grab_screen().copy(area);
            return compare(undone, blank, kReopenTolerance).pixelsOver == 0;
        },
        30000, 250);
    Shot("undone");
    EXPECT_TRUE(blankAgain) << "after undo: " << describe(compare(undone, blank, kReopenTolerance));

    // The layout's redo key brings it back. Redo gives back the stroke as the history last recorded it;
    // on a loaded machine a few cells may still have been settling then, so a few pixels may differ.
    const qint64 redoSlack = qint64(area.width()) * area.height() / 2000;
    Keys(window, {Key("menuEdit_redo")});
    QImage redone;
    const bool back = poll(
        [&]() {
            redone = grab_screen().copy(area);
            return compare(redone, painted, kReopenTolerance).pixelsOver <= redoSlack;
        },
        30000, 250);
    Shot("redone");
    EXPECT_TRUE(back) << "after redo: " << describe(compare(redone, painted, kReopenTolerance))
                      << " (at most " << redoSlack << " allowed)";

    // Save As "a.tav" through the file dialog.
    Keys(window, {Key("menuFile_save_as")});
    ASSERT_TRUE(UseFileDialog(first, "Save as", artwork))
        << "the Save As dialog did not come or did not close";
    ASSERT_TRUE(WaitForTitle(
        window, [](const QString& t) { return t.contains("a.tav") && !t.contains("a.tav*"); }, 60000, &title))
        << "title after saving: " << title.toStdString();
    ASSERT_TRUE(QFileInfo(artwork).isFile());
    const QImage saved = WaitUntilStill(area, 60000, &still);
    Shot("saved");
    ASSERT_TRUE(still);

    // Quit: the work is saved, so no question comes and the program ends.
    Keys(window, {"ctrl+q"});
    const bool ended = first.WaitForExit(60000);
    if (!ended) {
        Shot("quit_did_not_end");
        FAIL() << "the program did not end after Ctrl+Q; windows: "
               << first.Windows(".*").join(", ").toStdString();
    }
    EXPECT_EQ(first.ExitCode(), 0);

    // Start again and open "a.tav" the same way.
    Program second(home.path());
    ASSERT_TRUE(second.Start());
    const QString window2 = WaitForMainWindow(second);
    Shot("started_again");
    ASSERT_FALSE(window2.isEmpty());
    // Every start offers a new artwork; this user declines and opens the saved one instead.
    const QString offer2 = WaitForNewArtworkDialog(second);
    ASSERT_FALSE(offer2.isEmpty()) << "no new-artwork dialog at the second start";
    ASSERT_TRUE(Dismiss(second, offer2, "Escape")) << "the offered new-artwork dialog did not close";
    Keys(window2, {Key("menuFile_open")});
    ASSERT_TRUE(UseFileDialog(second, "Open", artwork)) << "the Open dialog did not come or did not close";
    ASSERT_TRUE(WaitForTitle(
        window2, [](const QString& t) { return t.contains("a.tav") && !t.contains("a.tav*"); }, 60000,
        &title))
        << "title after opening: " << title.toStdString();

    // Without a window manager the window may come back elsewhere; put it where it was, so that the
    // artwork is fitted to the same canvas area and the pixels can be compared one for one.
    const QRect windowRect2 = Program::Geometry(window2);
    if (windowRect2 != windowRect) {
        std::cout << "the window came back at " << windowRect2.x() << "," << windowRect2.y() << " "
                  << windowRect2.width() << "x" << windowRect2.height() << " instead of " << windowRect.x()
                  << "," << windowRect.y() << " " << windowRect.width() << "x" << windowRect.height()
                  << std::endl;
        xdotool({"windowsize", window2, QString::number(windowRect.width()),
                 QString::number(windowRect.height())});
        xdotool({"windowmove", window2, QString::number(windowRect.x()), QString::number(windowRect.y())});
    }
    QRect area2;
    const bool sameArea = poll(
        [&]() {
            area2 = find_canvas_area(grab_screen(), Program::Geometry(window2));
            return area2 == area;
        },
        30000, 250);
    Shot("reopened_in_place");
    ASSERT_TRUE(sameArea) << "the canvas area is " << area2.x() << "," << area2.y() << " " << area2.width()
                          << "x" << area2.height() << ", before " << area.x() << "," << area.y() << " "
                          << area.width() << "x" << area.height();
    const QImage reopened = WaitUntilStill(area, 60000, &still);
    Shot("reopened");
    ASSERT_TRUE(still);
    const Difference d = compare(reopened, saved, kReopenTolerance);
    EXPECT_EQ(d.pixelsOver, 0) << describe(d);

    Keys(window2, {"ctrl+q"});
    EXPECT_TRUE(second.WaitForExit(60000)) << "the second run did not end after Ctrl+Q";
    Shot("ended");
}

// The autosave belongs to a program that did not end normally. A start that finds one offers it; the
// user opens it, quits and declines to save it: that is a normal end, and the next start must not say
// that the program crashed.
TEST_F(RoadTest, ARecoveredCopyDeclinedAtQuitIsNotReportedAsACrashAtTheNextStart)
{
    // The question has the product name for its title; so has the main window before its painter runs.
    const QString question = "^Tavrine 2$";

    // A first start makes the data folder.
    Program first(home.path());
    ASSERT_TRUE(first.Start());
    const QString window = WaitForMainWindow(first);
    ASSERT_FALSE(window.isEmpty()) << "no main window appeared";
    const QString offer = WaitForNewArtworkDialog(first);
    ASSERT_FALSE(offer.isEmpty());
    ASSERT_TRUE(Dismiss(first, offer, "Escape"));
    Keys(window, {"ctrl+q"});
    ASSERT_TRUE(first.WaitForExit(60000)) << "the first run did not end after Ctrl+Q";
    EXPECT_EQ(first.ExitCode(), 0);
    const QDir company(home.path() + "/share/Dunmoor");
    const QStringList data = company.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(data.size(), 1) << data.join(", ").toStdString();
    const QString autosave = company.filePath(data.first()) + "/AutoSave/AutoSave.tav";
    EXPECT_FALSE(QFileInfo::exists(autosave)) << "a clean quit left a copy";

    // The copy a crash left behind.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(autosave).absolutePath()));
    ASSERT_TRUE(QFile::copy(test_support::source_path("fuzz/corpus/artwork_archive/small.tav"), autosave));

    Program second(home.path());
    ASSERT_TRUE(second.Start());
    const QString window2 = WaitForMainWindow(second);
    ASSERT_FALSE(window2.isEmpty());
    QString asked;
    ASSERT_TRUE(poll(
        [&]() {
            for (const QString& w : second.Windows(question))
                if (w != window2)
                    asked = w;
            return !asked.isEmpty();
        },
        90000, 300))
        << "the copy was not offered";
    Shot("recovery_offered");
    // "Open" is the default button.
    Keys(asked, {"Return"});
    QString title;
    ASSERT_TRUE(WaitForTitle(
        window2, [](const QString& t) { return t.contains("TavrineArtwork.tav*"); }, 60000, &title))
        << "the copy did not come back untitled with changes: " << title.toStdString();
    Shot("recovered");

    // Quit and decline to save with the question's own key, N, although the canvas binds N to a tool;
    // the save question has the product name for its title too.
    // A loaded machine may drop a key that reaches the window before it takes the focus: Ctrl+Q is sent
    // again every few seconds until the question shows.
    QString saveQuestion;
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    Keys(window2, {"ctrl+q"});
    ASSERT_TRUE(poll(
        [&]() {
            for (const QString& w : second.Windows(question))
                if (w != window2)
                    saveQuestion = w;
            if (saveQuestion.isEmpty() && second.IsRunning() && sinceQuit.elapsed() > 8000) {
                Keys(window2, {"ctrl+q"});
                sinceQuit.restart();
            }
            return !saveQuestion.isEmpty() || !second.IsRunning();
        },
        90000, 300));
    ASSERT_FALSE(saveQuestion.isEmpty()) << "no save question for the recovered changes";
    Shot("save_question");
    ASSERT_TRUE(poll(
        [&]() {
            if (!second.IsRunning())
                return true;
            xdotool({"windowfocus", saveQuestion});
            xdotool({"key", "--clearmodifiers", "n"});
            return false;
        },
        60000, 750))
        << "the program did not end after No";
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(autosave)) << "the declined copy outlived a normal end";

    // The next start asks nothing about a crash: the new-artwork offer comes, and no question before it.
    Program third(home.path());
    ASSERT_TRUE(third.Start());
    const QString window3 = WaitForMainWindow(third);
    ASSERT_FALSE(window3.isEmpty());
    int questions = 0;
    QString offer3;
    ASSERT_TRUE(poll(
        [&]() {
            for (const QString& w : third.Windows(question))
                questions += w != window3 ? 1 : 0;
            const QStringList found = third.Windows("^New Artwork$");
            if (!found.isEmpty())
                offer3 = found.first();
            return !offer3.isEmpty() || !third.IsRunning();
        },
        90000, 300));
    Shot("started_after_normal_end");
    EXPECT_EQ(questions, 0) << "the start said that the program had crashed";
    ASSERT_FALSE(offer3.isEmpty());
    ASSERT_TRUE(Dismiss(third, offer3, "Escape"));
    Keys(window3, {"ctrl+q"});
    EXPECT_TRUE(third.WaitForExit(60000));
}

// A start with an artwork named on its command line while an earlier run's copy waits: "Open" on the
// recovery question opens the copy first and the named artwork after it, so the named one is left open,
// saved, and a quit asks nothing. The copy is not dropped unasked: before the named artwork replaces it,
// the user is asked whether to save it.
TEST_F(RoadTest, OpenOnTheRecoveryQuestionLeavesTheArtworkNamedOnTheCommandLineOpen)
{
    const QString question = "^Tavrine 2$";
    const QString autosave = home.path() + "/share/Dunmoor/Tavrine 2/AutoSave/AutoSave.tav";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(autosave).absolutePath()));
    const QString small = test_support::source_path("fuzz/corpus/artwork_archive/small.tav");
    ASSERT_TRUE(QFile::copy(small, autosave));
    const QString named = files.filePath("named.tav");
    ASSERT_TRUE(QFile::copy(small, named));

    Program program(home.path());
    ASSERT_TRUE(program.Start({named}));
    const QString window = WaitForMainWindow(program);
    ASSERT_FALSE(window.isEmpty()) << "no main window appeared";
    QString asked;
    ASSERT_TRUE(poll(
        [&]() {
            for (const QString& w : program.Windows(question))
                if (w != window)
                    asked = w;
            return !asked.isEmpty() || !program.IsRunning();
        },
        90000, 300))
        << "the copy was not offered";
    ASSERT_FALSE(asked.isEmpty());
    Shot("recovery_offered_with_a_named_file");
    // "Open" is the default button; a key that comes before the question has the focus is sent again.
    ASSERT_TRUE(poll(
        [&]() {
            if (!program.Windows(question).contains(asked))
                return true;
            xdotool({"windowfocus", asked});
            xdotool({"key", "--clearmodifiers", "Return"});
            return false;
        },
        30000, 750));
    // The recovered copy comes back with changes, so the named artwork's open first asks whether to save
    // them; the user declines, and the named artwork opens.
    QString title;
    bool savedAsked = false;
    ASSERT_TRUE(poll(
        [&]() {
            title = Program::Title(window);
            if (title.contains("named.tav") && !title.contains("*"))
                return true;
            for (const QString& w : program.Windows(question)) {
                if (w == window)
                    continue;
                if (!savedAsked)
                    Shot("save_the_recovered_copy_asked");
                savedAsked = true;
                xdotool({"windowfocus", w});
                xdotool({"key", "--clearmodifiers", "n"});
            }
            return !program.IsRunning();
        },
        90000, 500))
        << "the named artwork is not the one open: " << title.toStdString();
    EXPECT_TRUE(title.contains("named.tav") && !title.contains("*"))
        << "the named artwork is not the one open: " << title.toStdString();
    EXPECT_TRUE(savedAsked) << "the recovered copy was replaced without a word";
    Shot("named_file_left_open");

    // Nothing unsaved is open: the quit ends the program without a save question.
    QString saveQuestion;
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    Keys(window, {"ctrl+q"});
    ASSERT_TRUE(poll(
        [&]() {
            for (const QString& w : program.Windows(question))
                if (w != window)
                    saveQuestion = w;
            if (saveQuestion.isEmpty() && program.IsRunning() && sinceQuit.elapsed() > 8000) {
                Keys(window, {"ctrl+q"});
                sinceQuit.restart();
            }
            return !saveQuestion.isEmpty() || !program.IsRunning();
        },
        90000, 300));
    EXPECT_TRUE(saveQuestion.isEmpty()) << "the quit asked to save: the recovered copy was left open";
    if (!saveQuestion.isEmpty()) {
        Shot("unexpected_save_question");
        poll(
            [&]() {
                if (!program.IsRunning())
                    return true;
                xdotool({"windowfocus", saveQuestion});
                xdotool({"key", "--clearmodifiers", "n"});
                return false;
            },
            60000, 750);
    }
    ASSERT_TRUE(program.WaitForExit(60000));
    EXPECT_EQ(program.ExitCode(), 0);
}

// A second copy started while the first runs, on the same home folder, is no crash of the first: with
// the GPU engine stored it says nothing and keeps the choice. A run killed later is still a crash at the
// next start, also when the second copy ended normally before.
TEST_F(RoadTest, ASecondCopyBesideTheFirstIsNoCrashButAKilledRunIs)
{
    const QString settingsPath = home.path() + "/share/Dunmoor/Tavrine 2/Data/settings.ini";
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue("engine", "OPENGL");
    }
    auto stored_engine = [&]() {
        return QSettings(settingsPath, QSettings::IniFormat).value("engine").toString();
    };
    // The revert message has the product name for its title, as the main window has before its painter
    // runs; the message is the small one.
    struct StartUp {
        QString window;
        QString offer;
        QSet<QString> messages;
    };
    // Waits for the new-artwork offer of a start, answering every message box that comes before it.
    auto start_up = [&](Program& program, const QString& step) {
        StartUp s;
        poll(
            [&]() {
                for (const QString& w : program.Windows("^Tavrine 2$")) {
                    const QRect box = Program::Geometry(w);
                    if (box.width() > 900 || box.height() > 500)
                        continue;
                    if (!s.messages.contains(w))
                        Shot(step + "_message");
                    s.messages.insert(w);
                    Keys(w, {"Return"});
                }
                const QStringList found = program.Windows("^New Artwork$");
                if (!found.isEmpty())
                    s.offer = found.first();
                return !s.offer.isEmpty() || !program.IsRunning();
            },
            120000, 300);
        s.window = WaitForMainWindow(program);
        return s;
    };
    auto quit = [&](Program& program, const StartUp& s) {
        if (!s.offer.isEmpty()) {
            ASSERT_TRUE(Dismiss(program, s.offer, "Escape"));
        }
        Keys(s.window, {"ctrl+q"});
        ASSERT_TRUE(program.WaitForExit(60000)) << "the run did not end after Ctrl+Q";
        EXPECT_EQ(program.ExitCode(), 0);
    };

    Program first(home.path());
    ASSERT_TRUE(first.Start());
    const StartUp one = start_up(first, "first");
    ASSERT_FALSE(one.window.isEmpty()) << "no main window appeared";
    ASSERT_FALSE(one.offer.isEmpty());
    EXPECT_TRUE(one.messages.isEmpty());
    ASSERT_TRUE(Dismiss(first, one.offer, "Escape"));

    // The second copy, the first still open.
    Program second(home.path());
    ASSERT_TRUE(second.Start());
    const StartUp two = start_up(second, "second");
    Shot("second_copy_started");
    ASSERT_FALSE(two.window.isEmpty()) << "no main window appeared";
    EXPECT_TRUE(two.messages.isEmpty()) << "the second copy took the first for a crash";
    EXPECT_EQ(stored_engine().toStdString(), "OPENGL");
    ASSERT_TRUE(first.IsRunning());
    ASSERT_NO_FATAL_FAILURE(quit(second, two));

    // The first run is killed: the next start reverts to the plain engines and says why, once.
    ASSERT_TRUE(first.Kill());
    Program third(home.path());
    ASSERT_TRUE(third.Start());
    const StartUp three = start_up(third, "after_a_kill");
    ASSERT_FALSE(three.window.isEmpty()) << "no main window appeared";
    EXPECT_EQ(three.messages.size(), 1) << "the killed run went unnoticed";
    EXPECT_EQ(stored_engine().toStdString(), "CPP");
    ASSERT_NO_FATAL_FAILURE(quit(third, three));
}

// A new user's first start shows the tutorial in front; Esc closes it, as it closes every other popup, right
// away and also after a click on the page.
TEST_F(RoadTest, TheTutorialOfTheFirstStartClosesWithEscape)
{
    for (const bool clickFirst : {false, true}) {
        SCOPED_TRACE(clickFirst ? "after a click on the page" : "right after the start");
        QTemporaryDir fresh{QDir::tempPath() + "/tavrine-road-home-XXXXXX"};
        ASSERT_TRUE(fresh.isValid());
        Program program(fresh.path());
        ASSERT_TRUE(program.Start());
        QString tutorial;
        ASSERT_TRUE(poll(
            [&]() {
                const QStringList found = program.Windows("^Tutorial$");
                if (!found.isEmpty())
                    tutorial = found.first();
                return !tutorial.isEmpty() || !program.IsRunning();
            },
            90000, 300));
        ASSERT_FALSE(tutorial.isEmpty()) << "no tutorial at the first start";
        // The popup has the keyboard once it is up.
        poll([]() { return false; }, 1000, 100);
        Shot(clickFirst ? "tutorial_clicked" : "tutorial_first_start");
        if (clickFirst) {
            const QRect page = Program::Geometry(tutorial);
            xdotool({"mousemove", QString::number(page.center().x()),
                     QString::number(page.y() + page.height() / 3), "click", "1"});
            poll([]() { return false; }, 300, 100);
        }
        // A key that reaches a busy program late is sent again until the tutorial has gone.
        const bool closed = poll(
            [&]() {
                if (program.Windows("^Tutorial$").isEmpty())
                    return true;
                xdotool({"key", "Escape"});
                return false;
            },
            20000, 1000);
        Shot(clickFirst ? "tutorial_clicked_escape" : "tutorial_escape");
        ASSERT_TRUE(closed) << "Esc left the tutorial open";
        EXPECT_TRUE(program.IsRunning());
        const QString window = WaitForMainWindow(program);
        ASSERT_FALSE(window.isEmpty());
        Keys(window, {"ctrl+q"});
        EXPECT_TRUE(program.WaitForExit(60000));
    }
}

} // namespace
