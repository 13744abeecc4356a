// Whole-file reads and writes with the system's error as a value, never an exception. A file
// that must not tear is replaced the way Git writes its index: the new text goes to a temporary
// file beside it, is flushed, and is renamed over the old one in one step, so a failure at any
// moment leaves the old or the new file, never a truncated one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tolmek {

// The error of the system call that just failed (errno).
std::error_code last_system_error();

// The whole content of a file (links followed) into `out`, which is reused. A folder is an error
// (EISDIR); so is a file too large to hold in memory (ENOMEM), which never ends the program.
std::error_code read_whole_file(const std::filesystem::path& file, std::string& out);

// The whole content of a file in memory of its own, given back when the object ends: for a large
// file read once, such as the snapshot. The memory comes in huge pages where the system offers
// them, which spares a page fault for every four kilobytes of a file of tens of megabytes.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // The same errors as read_whole_file.
  std::error_code read(const std::filesystem::path& file);
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Who may read a file that is written: whoever the umask lets (documents the user keeps), or its
// owner alone, mode 0600 whatever the umask (the snapshot holds the provider token and all books).
enum class FileAccess { umask, owner_only };

// Receives a text piece by piece.
using TextSink = std::function<void(std::string_view piece)>;
// Gives a text: hands all its pieces, in order, to the sink it receives.
using TextSource = std::function<void(const TextSink&)>;

// Creates the file or empties one of that name, writes all pieces of `text` and flushes them to
// the disk. A text made piece by piece while it is written (the snapshot) is never held whole.
std::error_code write_file_flushed(const std::filesystem::path& file, FileAccess access, const TextSource& text);

// Creates the file or empties one of that name, writes all bytes and flushes them to the disk.
std::error_code write_whole_file(const std::filesystem::path& file, std::span<const uint8_t> bytes);

// Writes `text` to "<file>.tmp", flushes it and renames it over `file`; on failure the temporary
// file is removed again and `file` is as it was.
std::error_code replace_file_atomically(const std::filesystem::path& file, std::string_view text);

}  // namespace tolmek
