// Whole-file reads and writes with the system's error as a value, never an exception. A file
// that must not tear is replaced the way Git writes its index: the new text goes to a temporary
// file beside it, is flushed, and is renamed over the old one in one step, so a failure at any
// moment leaves the old or the new file, never a truncated one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tolmek {

// The whole content of a file (links followed) into `out`, which is reused. A folder is an error
// (EISDIR); so is a file too large to hold in memory (ENOMEM), which never ends the program.
std::error_code read_whole_file(const std::filesystem::path& file, std::string& out);

// Creates the file or empties one of that name, writes all bytes and flushes them to the disk.
std::error_code write_whole_file(const std::filesystem::path& file, std::span<const uint8_t> bytes);

// Writes `text` to "<file>.tmp", flushes it and renames it over `file`; on failure the temporary
// file is removed again and `file` is as it was.
std::error_code replace_file_atomically(const std::filesystem::path& file, std::string_view text);

}  // namespace tolmek
