/*
 * Reports the machine's total and available memory and this process's resident memory, in bytes,
 * from the proc text files. The paths and an optional fixed available amount sit in one shared
 * record behind a mutex, which the test setters change. Readers copy what they need under the lock
 * and read files after releasing it.
 */
#include "core/memory_status.h"

#include <QMutex>
#include <QMutexLocker>

#include <fstream>
#include <sstream>

#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

struct MemoryStatusHooks {
    QMutex mutex;
    std::optional<std::uint64_t> available;
    std::string meminfoPath = "/proc/meminfo";
    std::string statmPath = "/proc/self/statm";
};

MemoryStatusHooks& hooks()
{
    // Built on first use, so callers during static initialisation find it ready.
    static MemoryStatusHooks h;
    return h;
}

std::string read_whole_file(const std::string& path, bool* ok)
{
    std::ifstream in(path);
    *ok = bool(in);
    std::ostringstream text;
    if (*ok)
        text << in.rdbuf();
    return text.str();
}

std::string meminfo_path()
{
    QMutexLocker lock(&hooks().mutex);
    return hooks().meminfoPath;
}

} // namespace

// "MemTotal:  16 kB" gives 16384. The colon in the head keeps a longer name with the same
// beginning from matching; the first matching line decides, even when it is malformed.
std::optional<std::uint64_t> parse_meminfo_entry(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    std::string line;
    const std::string head = name + ":";
    while (std::getline(lines, line)) {
        if (line.compare(0, head.size(), head) != 0)
            continue;
        std::istringstream fields(line.substr(head.size()));
        // The classic locale keeps digit grouping of the global locale out of the parsing.
        fields.imbue(std::locale::classic());
        std::uint64_t kb = 0;
        std::string unit;
        if (!(fields >> kb))
            return std::nullopt;
        fields >> unit;
        // Entries without a unit are page or plain counts, not sizes.
        if (unit != "kB")
            return std::nullopt;
        return kb * 1024u;
    }
    return std::nullopt;
}

std::uint64_t get_total_physical_memory()
{
    bool ok = false;
    const std::string text = read_whole_file(meminfo_path(), &ok);
    if (ok) {
        if (auto total = parse_meminfo_entry(text, "MemTotal"))
            return *total;
    }
    struct sysinfo info;
    // totalram counts units of mem_unit bytes, so both are needed.
    if (sysinfo(&info) == 0)
        return std::uint64_t(info.totalram) * std::uint64_t(info.mem_unit);
    return 0;
}

std::uint64_t get_available_physical_memory()
{
    {
        QMutexLocker lock(&hooks().mutex);
        // A set amount wins over the file; it is copied out while the lock is still held.
        if (hooks().available)
            return *hooks().available;
    }
    bool ok = false;
    const std::string text = read_whole_file(meminfo_path(), &ok);
    if (ok) {
        if (auto available = parse_meminfo_entry(text, "MemAvailable"))
            return *available;
    }
    // Reached when the file cannot be opened or has no usable entry.
    return kAvailableMemoryFallback;
}

std::size_t get_process_memory_usage()
{
    std::string path;
    {
        QMutexLocker lock(&hooks().mutex);
        path = hooks().statmPath;
    }
    std::ifstream in(path);
    in.imbue(std::locale::classic());
    std::uint64_t size = 0, resident = 0;
    // The first two numbers are page counts, and the second is the resident part: "500 200" with
    // 4096-byte pages gives 819200. Zero means unknown.
    if (!(in >> size >> resident))
        return 0;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return 0;
    return std::size_t(resident * std::uint64_t(page));
}

// An empty optional brings back the reading from the file.
void set_available_physical_memory_for_test(std::optional<std::uint64_t> bytes)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().available = bytes;
}

// An empty path restores that file's default.
void set_memory_info_paths_for_test(const std::string& meminfo, const std::string& statm)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().meminfoPath = meminfo.empty() ? "/proc/meminfo" : meminfo;
    hooks().statmPath = statm.empty() ? "/proc/self/statm" : statm;
}
