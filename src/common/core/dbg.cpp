/*
 * Writes debug lines, warnings and errors to the standard error stream, one at a time under a
 * shared recursive mutex. The Dbg singleton supplies the elapsed time and thread numbers for the
 * prefix; a flag set by its destructor tells later callers to do without it, so output still works
 * while statics are torn down.
 */
#include "core/dbg.h"

#include <QMutexLocker>

#include <atomic>
#include <iomanip>
#include <iostream>

namespace {

// Constant-initialised, so it is valid before and after every static object's life.
std::atomic<bool> gDbgDestroyed{false};

} // namespace

Dbg::Dbg() : start_time(std::chrono::system_clock::now()) {}

Dbg::~Dbg()
{
    {
        QMutexLocker lock(&dbg_output_mutex());
        std::cerr << "Dbg destructor" << std::endl;
    }
    gDbgDestroyed.store(true);
}

Dbg& Dbg::Instance()
{
    // Built on the first call, which is therefore when the elapsed time starts counting.
    static Dbg instance;
    return instance;
}

int Dbg::GetThreadNumber()
{
    // Each thread keeps its own number, so the lock is needed only on its first call, to draw the
    // next one from the shared counter.
    thread_local int number = -1;
    if (number < 0) {
        QMutexLocker lock(&mMutex);
        number = mNextThreadNumber++;
    }
    return number;
}

float Dbg::GetSecondsSinceStart() const
{
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start_time)
            .count();
    return float(ns) * 1e-9f;
}

bool dbg_destroyed()
{
    return gDbgDestroyed.load();
}

QMutex& dbg_output_mutex()
{
    // Deliberately never destroyed: lines may still be written while statics are torn down.
    static QMutex* mutex = new QMutex(QMutex::Recursive);
    return *mutex;
}

// The lock ends with this function, so a caller that appends text must hold dbg_output_mutex
// itself to keep the line whole, as print_dbg_line does. That nested locking is why the mutex is
// recursive.
std::ostream& write_dbg_prefix(std::ostream& os, const char* file, int line)
{
    QMutexLocker lock(&dbg_output_mutex());
    const bool alive = !dbg_destroyed();
    const float seconds = alive ? Dbg::Instance().GetSecondsSinceStart() : 0.0f;
    const std::ios::fmtflags flags = os.flags();
    const std::streamsize precision = os.precision();
    // 3.14159 seconds comes out as 3.14 padded on the left to eight characters.
    os << "[" << std::fixed << std::setprecision(2) << std::setw(8) << std::right << seconds << "] ";
    os.precision(precision);
    if (alive && Dbg::Instance().thread_tags)
        os << "thr#" << Dbg::Instance().GetThreadNumber() << " ";
    os << std::left << std::setw(40) << (file ? file : "") << ":" << std::right << std::setw(5) << line
       << "> ";
    // Only the fixed notation stays, as messages have always been printed that way.
    os.flags(flags);
    os.setf(std::ios::fixed, std::ios::floatfield);
    return os;
}

void print_dbg_line(const char* file, int line, const std::string& text)
{
    QMutexLocker lock(&dbg_output_mutex());
    write_dbg_prefix(std::cerr, file, line) << text << std::endl;
}

void print_warning(const std::string& text)
{
    QMutexLocker lock(&dbg_output_mutex());
    std::cerr << "WARNING: " << text << std::endl;
}

void print_warning(const QString& text)
{
    print_warning(text.toStdString());
}

void print_error(const std::string& text)
{
    QMutexLocker lock(&dbg_output_mutex());
    std::cerr << "ERROR: " << text << std::endl;
}

void print_error(const QString& text)
{
    print_error(text.toStdString());
}

Statistics& GetGlobalStatistics()
{
    static Statistics statistics;
    return statistics;
}
