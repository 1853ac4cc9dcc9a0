/*
 * Checks the memory figures twice: loosely against the running machine, and exactly against small
 * files written in the layout of /proc/meminfo and /proc/self/statm. A fixed figure or replaced
 * path stays in force across calls, so a test that sets one resets it before it ends. The last
 * test feeds text straight to the meminfo parser.
 */
#include "core/memory_status.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

namespace {

// WriteOnly truncates, so a second call replaces the earlier figures, and the QFile destructor
// flushes them before anything reads the path. A failed ASSERT leaves only this helper; the
// calling test carries on.
void write_file(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(MemoryStatusTest, RealFiguresOnThisMachine)
{
    const std::uint64_t total = get_total_physical_memory();
    const std::uint64_t available = get_available_physical_memory();
    EXPECT_GT(total, 0u);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);

    // Touching a large block raises the working set by about its size.
    const std::size_t before = get_process_memory_usage();
    EXPECT_GT(before, 0u);
    // Filling with 1 writes to the pages, which makes them resident. The check asks for 32 of the
    // 64 MiB, leaving room for pages released meanwhile.
    std::vector<char> block(64u << 20, 1);
    const std::size_t after = get_process_memory_usage();
    EXPECT_GE(after, before + (32u << 20)) << before << " " << after << int(block[123]);
}

TEST(MemoryStatusTest, AvailableFigureCanBeFixed)
{
    set_available_physical_memory_for_test(123456789ull);
    EXPECT_EQ(get_available_physical_memory(), 123456789ull);
    set_available_physical_memory_for_test(std::nullopt);
    // An odd number can't be a kB figure times 1024, so the real figure never equals it by chance.
    EXPECT_NE(get_available_physical_memory(), 123456789ull);
}

TEST(MemoryStatusTest, FiguresFromGivenFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString meminfo = dir.filePath("meminfo");
    const QString statm = dir.filePath("statm");
    write_file(meminfo, "MemTotal:       16314756 kB\nMemFree:  100 kB\nMemAvailable:    9876543 kB\n"
                        "HugePages_Total:       0\n");
    write_file(statm, "1000 250 30 4 0 60 0\n");
    set_memory_info_paths_for_test(meminfo.toStdString(), statm.toStdString());
    EXPECT_EQ(get_total_physical_memory(), 16314756ull * 1024);
    EXPECT_EQ(get_available_physical_memory(), 9876543ull * 1024);
    // The resident size is the second statm field, in pages: 250 pages of 4096 bytes would be
    // 1024000 bytes.
    EXPECT_EQ(get_process_memory_usage(), 250u * std::size_t(sysconf(_SC_PAGESIZE)));

    // Unreadable figures: the fixed fallback for the available memory, 0 for the working set.
    write_file(meminfo, "MemTotal: 1000 kB\nMemAvailable: lots\n");
    write_file(statm, "");
    EXPECT_EQ(get_available_physical_memory(), kAvailableMemoryFallback);
    EXPECT_EQ(get_process_memory_usage(), 0u);
    set_memory_info_paths_for_test(dir.filePath("missing").toStdString(),
                                   dir.filePath("missing").toStdString());
    // The literal pins the value of kAvailableMemoryFallback, so changing the constant fails here.
    EXPECT_EQ(get_available_physical_memory(), 200000000ull);
    EXPECT_EQ(get_process_memory_usage(), 0u);
    set_memory_info_paths_for_test("", "");
    EXPECT_GT(get_process_memory_usage(), 0u);
}

TEST(MemoryStatusTest, MeminfoEntries)
{
    // MemAvailableX stands before MemAvailable to catch prefix matching, which would give 5120
    // instead of 7 * 1024 = 7168.
    const std::string text = "MemTotal: 10 kB\nMemAvailableX: 5 kB\nMemAvailable: 7 kB\nHugePages_Free: 3\n";
    EXPECT_EQ(parse_meminfo_entry(text, "MemTotal"), std::optional<std::uint64_t>(10240));
    EXPECT_EQ(parse_meminfo_entry(text, "MemAvailable"), std::optional<std::uint64_t>(7168));
    // The entry exists but has no kB unit, so it gives nullopt like an absent one, not 3.
    EXPECT_EQ(parse_meminfo_entry(text, "HugePages_Free"), std::nullopt);
    EXPECT_EQ(parse_meminfo_entry(text, "Swap"), std::nullopt);
}
