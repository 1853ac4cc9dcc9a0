#include "gl/gl_timer.h"

#include "core/platform_paths.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The error stream of a print, and the file it appends to, in a temporary folder.
class TimerOutput {
public:
    TimerOutput() : mOld(std::cerr.rdbuf(mText.rdbuf()))
    {
        mPreviousPath = GLTimerManager::Instance().GetFilePath();
        GLTimerManager::Instance().SetFilePath(mDir.filePath("sub/gl_timer.dat"));
    }
    ~TimerOutput()
    {
        std::cerr.rdbuf(mOld);
        GLTimerManager::Instance().SetFilePath(mPreviousPath);
    }
    std::string Err() const { return mText.str(); }
    std::string File() const
    {
        QFile file(mDir.filePath("sub/gl_timer.dat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    }

private:
    std::ostringstream mText;
    std::streambuf* mOld;
    QTemporaryDir mDir;
    QString mPreviousPath;
};

GLTimer::Measurement Ms(std::uint64_t begin, std::uint64_t end)
{
    GLTimer::Measurement m;
    m.begin = begin;
    m.end = end;
    return m;
}

// The printed forms, from measurements as the driver delivers them.
TEST(GlTimerStatistics, LinesForEveryKindOfMeasurementList)
{
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    const GLTimer::Measurement invalid;
    struct Case {
        const char* name;
        std::vector<GLTimer::Measurement> measurements;
        std::string fileLine;
        std::string statsLine;
    };
    const Case cases[] = {
        {"/A",
         {Ms(1000000, 1500000), Ms(2000000, 3250000)},
         "/A (0.5) (1.25) \n",
         "GLTimer stats: avg:     0.875000 min:     0.500000 max:     1.250000 sum:     1.750000 count:"
         "            2 invalids:0.000000 /A\n"},
        {"/Empty",
         {},
         "/Empty \n",
         "GLTimer stats: avg:     0.000000 min: 340282346638528859811704183484516925440.000000 max: "
         "-340282346638528859811704183484516925440.000000 sum:     0.000000 count:            0 invalids:nan "
         "/Empty\n"},
        {"/Invalid",
         {invalid, invalid},
         "/Invalid (INVALID) (INVALID) \n",
         "GLTimer stats: avg:     0.000000 min:     0.000000 max:     0.000000 sum:     0.000000 count:"
         "            2 invalids:1.000000 /Invalid\n"},
        {"/Mixed",
         {Ms(0, 1000000), invalid, Ms(0, 2000000), Ms(0, 3000000)},
         "/Mixed (1) (INVALID) (2) (3) \n",
         "GLTimer stats: avg:     2.000000 min:     1.000000 max:     3.000000 sum:     8.000000 count:"
         "            4 invalids:0.250000 /Mixed\n"},
        {"/Backwards", {Ms(10, 5)}, "/Backwards (1.84467e+13) \n", ""},
    };
    for (const Case& c : cases) {
        TimerOutput output;
        GLTimer timer(c.name, false); // no context: disabled, but printable
        EXPECT_FALSE(timer.IsEnabled());
        for (const auto& m : c.measurements)
            timer.AddMeasurement(m);
        const std::string before = output.Err();
        GLTimerManager::Instance().PrintTimerStatistics(&timer);
        EXPECT_EQ(output.File(), c.fileLine) << c.name;
        if (!c.statsLine.empty()) {
            EXPECT_EQ(output.Err().substr(before.size()), c.statsLine) << c.name;
        }
        // The print takes the measurements: a second one shows none.
        GLTimerManager::Instance().PrintTimerStatistics(&timer);
        EXPECT_EQ(output.File(), c.fileLine + c.name + " \n") << c.name;
    }
}

TEST(GlTimerStatistics, MeasurementTextForms)
{
    const GLTimer::Measurement invalid;
    std::ostringstream os;
    os << Ms(1000, 2501000) << invalid;
    EXPECT_EQ(os.str(), "(2.5)(INVALID)");
    QString text;
    QTextStream ts(&text);
    ts << Ms(18446744073709551000ull, 18446744073709551614ull) << invalid;
    ts.flush();
    EXPECT_EQ(text, QStringLiteral("(18446744073709551000 18446744073709551614)(INVALID)"));
}

TEST(GlTimerStatistics, FileLivesInTheDataFolderAndIsMadeAtTheFirstPrint)
{
    const QString path = GLTimerManager::Instance().GetFilePath();
    EXPECT_EQ(path, user_data_path() + "/Data/gl_timer.dat");
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    GLTimerManager::Instance().ResetFile();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath())) << "a reset must not make the folder";
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    GLTimer timer("/DataFolder", false);
    GLTimerManager::Instance().PrintTimerStatistics(&timer);
    std::cerr.rdbuf(old);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_GT(QFileInfo(path).size(), 0);
    GLTimerManager::Instance().ResetFile();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(GlTimerMap, PathIsTheThreadsStackOutermostFirst)
{
    auto& map = GLTimerManager::TimerMap::Instance();
    EXPECT_EQ(map.GetPath(), "");
    map.Push("A");
    map.Push("B");
    EXPECT_EQ(map.GetPath(), "/A/B");
    std::string other = "unset";
    std::thread([&] {
        map.Push("C");
        other = map.GetPath();
        map.Pop();
    }).join();
    EXPECT_EQ(other, "/C");
    map.Pop();
    EXPECT_EQ(map.GetPath(), "/A");
    map.Pop();
    EXPECT_EQ(map.GetPath(), "");
}

using GlTimer = GlContextFixture;

// Fifteen intervals stay in flight; from the sixteenth stop on each stop collects the oldest.
TEST_F(GlTimer, RingCollectsFifteenIntervalsLate)
{
    GLTimer timer("/ring", false);
    ASSERT_TRUE(timer.IsEnabled());
    for (int i = 0; i < 15; ++i) {
        timer.Start();
        timer.Stop();
    }
    EXPECT_TRUE(timer.GetMeasurements().empty());
    EXPECT_FALSE(timer.IsWrapped());
    EXPECT_EQ(timer.GetIndex(), 15);
    timer.Start();
    timer.Stop();
    EXPECT_TRUE(timer.IsWrapped());
    ASSERT_EQ(timer.GetMeasurements().size(), 1u);
    for (int i = 0; i < 3; ++i) {
        timer.Start();
        timer.Stop();
    }
    ASSERT_EQ(timer.GetMeasurements().size(), 4u);
    for (const auto& m : timer.GetMeasurements()) {
        EXPECT_TRUE(m.IsValid());
        EXPECT_GE(m.end, m.begin);
    }
    // A wrapped timer keeps its intervals in flight at a pending collection.
    timer.CollectPending();
    EXPECT_EQ(timer.GetMeasurements().size(), 4u);
    // The slot to be reused next was collected: its result is there, and collecting it again adds one.
    f->glFinish();
    EXPECT_TRUE(timer.CollectCurrent());
    EXPECT_EQ(timer.GetMeasurements().size(), 5u);
}

void Inner()
{
    GL_TIMER_SECTION("inner");
}

// While engine statistics are on, probes name their timers by the path at their first pass, and a print
// reports them sorted by name; while they are off, a probe measures nothing and pushes no name.
TEST_F(GlTimer, ProbesNameTimersByPathAndPrintSorted)
{
    struct Statistics {
        Statistics() { Dbg::Instance().engine_statistics = true; }
        ~Statistics() { Dbg::Instance().engine_statistics = false; }
    } statistics;
    TimerOutput output;
    for (int i = 0; i < 2; ++i) {
        GL_TIMER_SECTION("outer");
        Inner();
    }
    Inner(); // reached outside "outer": still the same timer, named at its first pass
    EXPECT_EQ(GLTimerManager::TimerMap::Instance().GetPath(), "");
    GLTimerManager::Instance().PrintStatistics();
    const std::string file = output.File();
    const auto inner = file.find("/outer/inner (");
    const auto outer = file.find("/outer (");
    ASSERT_NE(outer, std::string::npos) << file;
    ASSERT_NE(inner, std::string::npos) << file;
    EXPECT_LT(outer, inner);
    const std::string innerLine = file.substr(inner, file.find('\n', inner) - inner);
    EXPECT_EQ(std::count(innerLine.begin(), innerLine.end(), '('), 3) << innerLine;
    EXPECT_NE(output.Err().find("GLTimerManager measurements [time in milliseconds]:"), std::string::npos);
    EXPECT_NE(output.Err().find("count:            3 invalids:0.000000 /outer/inner"), std::string::npos)
        << output.Err();

    Dbg::Instance().engine_statistics = false;
    TimerOutput off;
    {
        GL_TIMER_SECTION("outer");
        EXPECT_EQ(GLTimerManager::TimerMap::Instance().GetPath(), "");
        Inner();
    }
    GLTimerManager::Instance().PrintStatistics();
    const std::string quiet = off.File();
    EXPECT_NE(quiet.find("/outer/inner \n"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("/outer/inner ("), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("/outer ("), std::string::npos) << quiet;
}

// A timer outlives its context: the finished intervals are collected when it goes, and a later context
// gets queries of its own instead of the dead ones.
TEST_F(GlTimer, SurvivesItsContextAndMovesToTheNextOne)
{
    GLTimer timer("/moving", false);
    for (int i = 0; i < 3; ++i) {
        timer.Start();
        timer.Stop();
    }
    context.reset(); // destroyed while current, as an engine going away in its thread
    ASSERT_EQ(timer.GetMeasurements().size(), 3u);
    for (const auto& m : timer.GetMeasurements())
        EXPECT_TRUE(m.IsValid());
    timer.Start(); // no context current: nothing happens
    timer.Stop();
    context = gl_create_engine_context(surface.get());
    timer.Start();
    timer.Stop();
    timer.CollectPending();
    ASSERT_EQ(timer.GetMeasurements().size(), 4u);
    EXPECT_TRUE(timer.GetMeasurements().back().IsValid());
    f = context->extraFunctions();
    EXPECT_EQ(f->glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlTimerNoContext, TimerWithoutContextStaysDisabled)
{
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    GLTimer timer("/nowhere", false);
    std::cerr.rdbuf(old);
    EXPECT_NE(err.str().find("OpenGL context not active -> timer /nowhere disabled"), std::string::npos);
    timer.Start();
    timer.Stop();
    EXPECT_FALSE(timer.IsEnabled());
    EXPECT_EQ(timer.GetIndex(), 0);
}

} // namespace
