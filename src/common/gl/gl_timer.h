#pragma once

#include "core/dbg.h"

#include <QMetaObject>
#include <QMutex>
#include <QOpenGLContext>
#include <QString>

#include <cstdint>
#include <ostream>
#include <stack>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class QOpenGLFunctions_4_3_Core;
class QTextStream;

// A named GPU timer: a ring of 16 pairs of timestamp queries, each stopped interval fetched 15 intervals
// later, when the GPU has normally finished it, so measuring never waits for the GPU. The timer is bound
// to the context current when it is built (without one it is disabled for good); when that context goes,
// the finished intervals are collected and the queries forgotten, and the next start on another current
// context makes new queries there.
class GLTimer {
public:
    struct Measurement {
        std::uint64_t begin = ~std::uint64_t(0);
        std::uint64_t end = ~std::uint64_t(0);
        bool IsValid() const { return begin != ~std::uint64_t(0); }
        // end - begin modulo 2^64, in milliseconds.
        double Milliseconds() const { return double(end - begin) * 1e-6; }
    };
    static constexpr int kSlots = 16;

    GLTimer(const std::string& name, bool verbose);
    ~GLTimer();
    GLTimer(const GLTimer&) = delete;
    GLTimer& operator=(const GLTimer&) = delete;

    void Start();
    void Stop();
    void CollectResult(GLuint beginQuery, GLuint endQuery);
    // Before the ring has wrapped: collects the finished slots and starts again at slot 0.
    void CollectPending();
    bool CollectCurrent();
    bool IsResultAvailable(GLuint query);
    void ClearMeasurements() { mMeasurements.clear(); }

    const std::string& GetName() const { return mName; }
    bool IsEnabled() const { return mEnabled; }
    bool IsWrapped() const { return mWrapped; }
    int GetIndex() const { return mIdx; }
    const std::vector<Measurement>& GetMeasurements() const { return mMeasurements; }
    // Test seam: measurements as the driver would have delivered them.
    void AddMeasurement(const Measurement& m) { mMeasurements.push_back(m); }

private:
    // Queries on the current context; false when none is current or it lacks the 4.3 functions.
    bool Bind();
    void OnContextGone();

    int mIdx = 0;
    bool mWrapped = false;
    bool mVerbose = false;
    bool mEnabled = false;
    QOpenGLFunctions_4_3_Core* mFunctions = nullptr;
    GLuint mQueries[2 * kSlots] = {};
    std::string mName;
    std::vector<Measurement> mMeasurements;
    QOpenGLContext* mContext = nullptr;
    QMetaObject::Connection mContextGone;
};

// "(" duration in milliseconds ")" in the stream's number format, or "(INVALID)".
std::ostream& operator<<(std::ostream& os, const GLTimer::Measurement& m);
// "(" begin " " end ")" as raw timestamps, or "(INVALID)".
QTextStream& operator<<(QTextStream& os, const GLTimer::Measurement& m);

// The registry of enabled timers; prints their statistics and appends their raw measurements to
// "gl_timer.dat" in the data folder's "Data" folder when the program closes.
class GLTimerManager {
public:
    static GLTimerManager& Instance();

    void Register(GLTimer* timer);
    void Unregister(GLTimer* timer);
    // Header, then per timer by name one file line and one statistics line on the error stream. Runs on
    // the thread with the timers' context current: collecting pending results calls OpenGL.
    void PrintStatistics();
    void PrintTimerStatistics(GLTimer* timer);

    // "<user data>/Data/gl_timer.dat" unless a test points it elsewhere; the folder is made at the first
    // print, not before.
    QString GetFilePath() const;
    void SetFilePath(const QString& path);
    // Empties the file of an earlier run (start-up does it once); the folder is not made here.
    void ResetFile();

    // The calling thread's stack of probe names: a timer's name is the stack as a path ("/A/B").
    class TimerMap {
    public:
        static TimerMap& Instance();
        void Push(const std::string& name);
        void Pop();
        std::string GetPath();

    private:
        TimerMap();
        std::unordered_map<std::thread::id, std::stack<std::string>> mStacks;
        QMutex mMutex{QMutex::Recursive};
    };

private:
    GLTimerManager();
    ~GLTimerManager();

    QMutex mMutex{QMutex::Recursive};
    std::vector<GLTimer*> mTimers;
    QString mFilePath;
};

// One probe: pushes its name, starts its call site's timer (named by the path at the first pass), and at
// scope exit stops it and pops the name. While engine statistics are off it does nothing at all: the
// timestamp queries are diagnostics, and under llvmpipe they can make a later texture upload wait.
class GLTimerSection {
public:
    explicit GLTimerSection(GLTimer* timer) : mpTimer(timer)
    {
        if (mpTimer)
            mpTimer->Start();
    }
    ~GLTimerSection()
    {
        if (!mpTimer)
            return;
        mpTimer->Stop();
        GLTimerManager::TimerMap::Instance().Pop();
    }
    GLTimerSection(const GLTimerSection&) = delete;
    GLTimerSection& operator=(const GLTimerSection&) = delete;

    // The push comes first so that the timer built at the first pass carries the whole path.
    static GLTimer* Enter(const char* name, GLTimer& (*site)())
    {
        if (!Dbg::Instance().engine_statistics)
            return nullptr;
        GLTimerManager::TimerMap::Instance().Push(name);
        return &site();
    }

private:
    GLTimer* mpTimer;
};

#define TAVRINE_GL_TIMER_CONCAT2(a, b) a##b
#define TAVRINE_GL_TIMER_CONCAT(a, b) TAVRINE_GL_TIMER_CONCAT2(a, b)
// GL_TIMER_SECTION("name"); times the rest of the enclosing scope on the GPU.
#define GL_TIMER_SECTION(name)                                                                               \
    GLTimerSection TAVRINE_GL_TIMER_CONCAT(glTimerSection_,                                                  \
                                           __LINE__)(GLTimerSection::Enter(name, []() -> GLTimer& {          \
        static GLTimer timer(GLTimerManager::TimerMap::Instance().GetPath(), false);                         \
        return timer;                                                                                        \
    }))
