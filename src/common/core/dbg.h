#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

// The process-wide diagnostics context: start time, thread numbers and three switches.
class Dbg {
public:
    static Dbg& Instance();

    // The calling thread's number: 0 for the first thread that asks, 1 for the next, and so on.
    int GetThreadNumber();
    // Seconds since the start time, in single precision as the line prefix shows them.
    float GetSecondsSinceStart() const;

    ~Dbg();
    Dbg(const Dbg&) = delete;
    Dbg& operator=(const Dbg&) = delete;

    // Cleared by main; nothing depends on it.
    bool debug_enabled = true;
    // Lines carry "thr#" and the thread number while set.
    bool thread_tags = true;
    // Engines write their statistics when destroyed while set; the tests clear it, so that their
    // output shows what the tests print.
    bool engine_statistics = true;
    const std::chrono::system_clock::time_point start_time;

private:
    Dbg();

    // The number the next thread to ask gets. Numbers are kept by the threads themselves: the system's
    // thread handles are reused once a thread has ended, a number is never.
    int mNextThreadNumber = 0;
    QMutex mMutex{QMutex::Recursive};
};

// True once the Dbg has been destroyed at exit; later lines then print no thread tag and 0 seconds.
bool dbg_destroyed();

// The lock under which every diagnostic line is written; recursive, so a line may be composed by
// code that writes diagnostics itself.
QMutex& dbg_output_mutex();

// Writes the line prefix "[    2.50] thr#0 <file padded to 40>:<line in 5>> ". Leaves the stream in
// fixed notation with its former precision.
std::ostream& write_dbg_prefix(std::ostream& os, const char* file, int line);

// Unprefixed "WARNING: " and "ERROR: " lines on the standard error stream.
void print_warning(const std::string& text);
void print_warning(const QString& text);
void print_error(const std::string& text);
void print_error(const QString& text);

// A prefixed line on the standard error stream.
void print_dbg_line(const char* file, int line, const std::string& text);

// Stream forms: DBG_MSG("size " << n); DBG_WARNING("bad mode " << mode); DBG_ERROR(...).
#define DBG_MSG(expr)                                                                                        \
    do {                                                                                                     \
        QMutexLocker dbg_msg_lock_(&dbg_output_mutex());                                                     \
        write_dbg_prefix(std::cerr, __FILE__, __LINE__) << expr << std::endl;                                \
    } while (false)
#define DBG_WARNING(expr)                                                                                    \
    do {                                                                                                     \
        std::ostringstream dbg_msg_stream_;                                                                  \
        dbg_msg_stream_ << expr;                                                                             \
        print_warning(dbg_msg_stream_.str());                                                                \
    } while (false)
#define DBG_ERROR(expr)                                                                                      \
    do {                                                                                                     \
        std::ostringstream dbg_msg_stream_;                                                                  \
        dbg_msg_stream_ << expr;                                                                             \
        print_error(dbg_msg_stream_.str());                                                                  \
    } while (false)

// Running minimum, maximum, sum and mean of samples.
template <class T> struct StatisticsMinMax {
    T min = std::numeric_limits<T>::max();
    T max = std::numeric_limits<T>::lowest();
    T sum = T();
    float avg = 0.0f;
    int count = 0;

    void Add(T x)
    {
        if (x < min)
            min = x;
        if (x > max)
            max = x;
        sum = sum + x;
        avg = (avg * float(count) + float(x)) / float(count + 1);
        ++count;
    }
};

// Sum and count of samples.
template <class T> struct StatisticsSum {
    double sum = 0.0;
    std::uint64_t count = 0;

    void Add(T x)
    {
        sum += double(x);
        ++count;
    }
};

template <class T> std::ostream& operator<<(std::ostream& os, const StatisticsMinMax<T>& s)
{
    os.precision(6);
    os << "avg: ";
    os.width(12);
    os << s.avg << " min: ";
    os.width(12);
    os << s.min << " max: ";
    os.width(12);
    os << s.max << " sum: ";
    os.width(12);
    os << s.sum << " count: ";
    os.width(12);
    os << s.count;
    return os;
}

template <class T> std::ostream& operator<<(std::ostream& os, const StatisticsSum<T>& s)
{
    return os << "avg:" << s.sum / double(s.count) << " sum: " << s.sum << " count: " << s.count;
}

// The process-wide registry of named statistics ("timer_..." durations, "count_..." counts). Its
// text form belongs with the statistics printers of the OpenGL side.
struct Statistics {
    QHash<QString, StatisticsMinMax<float>> minmax;
    QHash<QString, StatisticsSum<double>> sums;
};

Statistics& GetGlobalStatistics();

// A probe around a stage of work: its time in milliseconds goes to the named entry of statistics while
// engine statistics are on; while they are off nothing is measured.
class StatisticsProbe {
public:
    StatisticsProbe(Statistics& statistics, const char* name)
        : mEntry(Dbg::Instance().engine_statistics ? &statistics.minmax[QLatin1String(name)] : nullptr)
    {
        if (mEntry)
            mStart = std::chrono::steady_clock::now();
    }
    ~StatisticsProbe()
    {
        if (mEntry)
            mEntry->Add(
                float(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mStart)
                          .count()));
    }
    StatisticsProbe(const StatisticsProbe&) = delete;
    StatisticsProbe& operator=(const StatisticsProbe&) = delete;

private:
    StatisticsMinMax<float>* mEntry;
    std::chrono::steady_clock::time_point mStart;
};

// Adds one to the named counter of statistics while engine statistics are on.
inline void count_statistics(Statistics& statistics, const char* name)
{
    if (Dbg::Instance().engine_statistics)
        statistics.sums[QLatin1String(name)].Add(1.0);
}
