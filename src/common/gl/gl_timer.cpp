/*
 * Measures GPU time with pairs of timestamp queries and reports it per named timer. Start and Stop
 * write the two timestamps of the current slot; once the ring is full, each Stop also fetches the
 * oldest slot into the timer's list of measurements. Enabled timers enter themselves in the
 * manager, which prints, writes out and clears those lists. Separately, a stack of names per
 * thread supplies the paths that timers are named by. The manager and the name stacks are guarded
 * by mutexes, whereas a timer's own ring has no lock.
 */
#include "gl/gl_timer.h"

#include "core/dbg.h"
#include "core/platform_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QOpenGLFunctions_4_3_Core>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

GLTimer::GLTimer(const std::string& name, bool verbose) : mVerbose(verbose), mName(name)
{
    if (!QOpenGLContext::currentContext()) {
        DBG_MSG("OpenGL context not active -> timer " << mName << " disabled");
        return;
    }
    if (!Bind()) {
        DBG_MSG("OpenGL context without OpenGL 4.3 functions -> timer " << mName << " disabled");
        return;
    }
    // Set only after Bind succeeded, and never reset: the destructor relies on it to unregister
    // exactly the timers that registered.
    mEnabled = true;
    GLTimerManager::Instance().Register(this);
}

GLTimer::~GLTimer()
{
    // The connected lambda holds this, so it must not outlive the timer.
    QObject::disconnect(mContextGone);
    if (mEnabled)
        GLTimerManager::Instance().Unregister(this);
}

// Cheap when the context is unchanged, so Start and Stop can call it each time. On a change it
// gives up the old queries before it generates new ones, since query names mean nothing in another
// context.
bool GLTimer::Bind()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (mFunctions && context == mContext)
        return true;
    if (mFunctions)
        OnContextGone(); // another context is current: the old queries belong to the old one
    auto* f = context ? context->versionFunctions<QOpenGLFunctions_4_3_Core>() : nullptr;
    if (!f)
        return false;
    mFunctions = f;
    mContext = context;
    mFunctions->glGenQueries(2 * kSlots, mQueries);
    mIdx = 0;
    mWrapped = false;
    // Direct: the context is destroyed in the thread that owns it, which is the thread that times.
    mContextGone = QObject::connect(
        context, &QOpenGLContext::aboutToBeDestroyed, context, [this] { OnContextGone(); },
        Qt::DirectConnection);
    return true;
}

void GLTimer::OnContextGone()
{
    if (!mFunctions)
        return;
    // Results can only be read with their own context current; otherwise the intervals in flight
    // are dropped.
    if (QOpenGLContext::currentContext() == mContext) {
        // The intervals still in flight are finished once the context goes: fetch them, oldest first.
        if (mWrapped)
            for (int i = 1; i < kSlots; ++i) {
                // Slot mIdx was fetched by the last Stop, so the walk begins behind it: with mIdx
                // 3 it reads slots 4 to 15, then 0 to 2.
                const int slot = (mIdx + i) % kSlots;
                CollectResult(mQueries[2 * slot], mQueries[2 * slot + 1]);
            }
        else
            CollectPending();
    }
    QObject::disconnect(mContextGone);
    // The null pointer makes a second call return at once and the next Bind generate queries anew.
    mFunctions = nullptr;
    mContext = nullptr;
    mIdx = 0;
    mWrapped = false;
}

void GLTimer::Start()
{
    if (!mEnabled || !Bind())
        return;
    if (mVerbose)
        DBG_MSG("name:" << mName << " q0:" << mQueries[2 * mIdx] << " q1:" << mQueries[2 * mIdx + 1]
                        << " mIdx:" << mIdx);
    // The GPU records this time when it has finished the commands issued before it, not when the
    // call is made.
    mFunctions->glQueryCounter(mQueries[2 * mIdx], GL_TIMESTAMP);
}

void GLTimer::Stop()
{
    if (!mEnabled || !Bind())
        return;
    mFunctions->glQueryCounter(mQueries[2 * mIdx + 1], GL_TIMESTAMP);
    // The first 15 stops only move on, from slot 0 up to 15. The 16th finds mIdx at 15, wraps to
    // slot 0 and fetches the first interval, just before the next Start overwrites it.
    if (!mWrapped && mIdx < kSlots - 1) {
        ++mIdx;
        return;
    }
    mWrapped = true;
    mIdx = (mIdx + 1) % kSlots;
    CollectResult(mQueries[2 * mIdx], mQueries[2 * mIdx + 1]);
}

// Asking for GL_QUERY_RESULT waits until the GPU has delivered it, so callers choose slots that
// are old enough or accept the wait. A read that writes nothing leaves begin at all ones, which
// counts as invalid.
void GLTimer::CollectResult(GLuint beginQuery, GLuint endQuery)
{
    if (!mFunctions)
        return;
    Measurement m;
    mFunctions->glGetQueryObjectui64v(beginQuery, GL_QUERY_RESULT, &m.begin);
    mFunctions->glGetQueryObjectui64v(endQuery, GL_QUERY_RESULT, &m.end);
    if (mVerbose)
        DBG_MSG("name:" << mName << " q0:" << beginQuery << " q1:" << endQuery
                        << " time:" << m.Milliseconds());
    mMeasurements.push_back(m);
}

void GLTimer::CollectPending()
{
    if (mWrapped || !mFunctions)
        return;
    // Unwrapped, slots 0 to mIdx - 1 hold finished intervals: after three stops mIdx is 3 and
    // slots 0, 1 and 2 are read.
    const int n = mIdx;
    mIdx = 0;
    for (int i = 0; i < n; ++i)
        CollectResult(mQueries[2 * i], mQueries[2 * i + 1]);
    mIdx = 0;
}

bool GLTimer::CollectCurrent()
{
    CollectResult(mQueries[2 * mIdx], mQueries[2 * mIdx + 1]);
    return true;
}

// Only asks whether the result is there and does not wait for it, unlike CollectResult.
bool GLTimer::IsResultAvailable(GLuint query)
{
    if (!mFunctions)
        return false;
    GLuint available = 0;
    mFunctions->glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
}

std::ostream& operator<<(std::ostream& os, const GLTimer::Measurement& m)
{
    if (!m.IsValid())
        return os << "(INVALID)";
    return os << "(" << m.Milliseconds() << ")";
}

QTextStream& operator<<(QTextStream& os, const GLTimer::Measurement& m)
{
    if (!m.IsValid())
        return os << "(INVALID)";
    return os << "(" << qulonglong(m.begin) << " " << qulonglong(m.end) << ")";
}

GLTimerManager& GLTimerManager::Instance()
{
    // An enabled static timer registers during its own construction, so the manager is complete
    // before it and destroyed after it; the timer's destructor can still unregister.
    static GLTimerManager manager;
    return manager;
}

GLTimerManager::GLTimerManager() : mFilePath(user_data_path() + QStringLiteral("/Data/gl_timer.dat"))
{
    ResetFile();
}

GLTimerManager::~GLTimerManager()
{
    DBG_MSG("~GLTimerManager()");
}

void GLTimerManager::Register(GLTimer* timer)
{
    QMutexLocker lock(&mMutex);
    // The pointer is not owned; the timer removes it in its destructor.
    mTimers.push_back(timer);
}

void GLTimerManager::Unregister(GLTimer* timer)
{
    QMutexLocker lock(&mMutex);
    mTimers.erase(std::remove(mTimers.begin(), mTimers.end(), timer), mTimers.end());
}

QString GLTimerManager::GetFilePath() const
{
    QMutexLocker lock(&const_cast<QMutex&>(mMutex));
    return mFilePath;
}

void GLTimerManager::SetFilePath(const QString& path)
{
    QMutexLocker lock(&mMutex);
    mFilePath = path;
}

void GLTimerManager::ResetFile()
{
    // Truncating also makes the file where its folder exists; a missing folder waits for the first print.
    QFile file(GetFilePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

void GLTimerManager::PrintStatistics()
{
    std::vector<GLTimer*> timers;
    {
        QMutexLocker lock(&mMutex);
        timers = mTimers;
    }
    // Sorts the copy, so the registry keeps its order; timers with equal names stay in order of
    // registration.
    std::stable_sort(timers.begin(), timers.end(),
                     [](const GLTimer* a, const GLTimer* b) { return a->GetName() < b->GetName(); });
    DBG_MSG("GLTimerManager measurements [time in milliseconds]:");
    for (GLTimer* timer : timers)
        PrintTimerStatistics(timer);
}

void GLTimerManager::PrintTimerStatistics(GLTimer* timer)
{
    QMutexLocker lock(&mMutex);
    const QString path = mFilePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A file that cannot be written loses its lines; the statistics lines still go out.
    std::ofstream file(QFile::encodeName(path).toStdString(), std::ios::app);
    file << timer->GetName() << " ";
    // Without this a timer stopped fewer than 16 times would report nothing, as only a wrapped
    // ring fetches by itself.
    if (!timer->IsWrapped())
        timer->CollectPending();
    StatisticsMinMax<float> statistics;
    int invalids = 0;
    for (const GLTimer::Measurement& m : timer->GetMeasurements()) {
        // Written as a duration: begin 1000000 and end 3500000 give "(2.5)".
        file << m << " ";
        if (m.IsValid())
            statistics.Add(float(m.Milliseconds()));
        else
            ++invalids;
    }
    file << "\n";
    // Invalid measurements count with the mean of the valid ones.
    const float mean = statistics.avg;
    for (int i = 0; i < invalids; ++i)
        statistics.Add(mean);
    // The next print then covers only intervals fetched after this one.
    timer->ClearMeasurements();
    {
        QMutexLocker output(&dbg_output_mutex());
        const float fraction = float(invalids) / float(statistics.count);
        std::cerr << std::fixed << "GLTimer stats: " << statistics << " invalids:";
        // Without measurements the fraction is 0/0; the fixed text avoids spellings such as "-nan"
        // that depend on the library.
        if (std::isnan(fraction))
            std::cerr << "nan";
        else
            std::cerr << fraction;
        std::cerr << " " << timer->GetName() << std::endl;
    }
}

GLTimerManager::TimerMap& GLTimerManager::TimerMap::Instance()
{
    static TimerMap map;
    return map;
}

// The 1 is the initial bucket count, not an entry.
GLTimerManager::TimerMap::TimerMap() : mStacks(1)
{
    mStacks.max_load_factor(1.0f);
}

void GLTimerManager::TimerMap::Push(const std::string& name)
{
    QMutexLocker lock(&mMutex);
    // The first push of a thread creates its stack here.
    mStacks[std::this_thread::get_id()].push(name);
}

void GLTimerManager::TimerMap::Pop()
{
    QMutexLocker lock(&mMutex);
    auto it = mStacks.find(std::this_thread::get_id());
    // A pop without a matching push is ignored.
    if (it != mStacks.end() && !it->second.empty())
        it->second.pop();
}

std::string GLTimerManager::TimerMap::GetPath()
{
    QMutexLocker lock(&mMutex);
    auto it = mStacks.find(std::this_thread::get_id());
    if (it == mStacks.end())
        return std::string();
    std::vector<std::string> names;
    // A stack cannot be iterated, so a copy is emptied from the top. This yields the innermost
    // name first, hence the reverse walk below.
    for (auto copy = it->second; !copy.empty(); copy.pop())
        names.push_back(copy.top());
    std::string path;
    for (auto n = names.rbegin(); n != names.rend(); ++n)
        path += "/" + *n;
    return path;
}
