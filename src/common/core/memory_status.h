#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Figures of the machine's physical memory and of this process, in bytes.
// Total: 0 when it cannot be read.
std::uint64_t get_total_physical_memory();
// Available now; 200000000 when it cannot be read.
std::uint64_t get_available_physical_memory();
// Resident set (working set) of this process; 0 when it cannot be read.
std::size_t get_process_memory_usage();

constexpr std::uint64_t kAvailableMemoryFallback = 200000000;

// Test hooks: fix the available figure (nullopt returns to the real one), or read the memory figures
// from other files than the procfs entries (empty path returns to the real one).
void set_available_physical_memory_for_test(std::optional<std::uint64_t> bytes);
void set_memory_info_paths_for_test(const std::string& meminfo_path, const std::string& statm_path);

// The "<name>: <number> kB" entry of a meminfo text in bytes, or nullopt.
std::optional<std::uint64_t> parse_meminfo_entry(const std::string& text, const std::string& name);
