// Whole-file reads and writes with the system's error as a value, never an exception. A file
// that must not tear is replaced the way Git writes its index: the new text goes to a temporary
// file beside it, is flushed, and is renamed over the old one in one step, so a failure at any
// moment leaves the old or the new file, never a truncated one.
#pragma once

#include <sys/stat.h>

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

// Removes the name `file` (a link is removed, not followed) at once, and leaves freeing the blocks
// of the file it named, when that was its last name, to a thread of its own.
std::error_code remove_file_freeing_later(const std::filesystem::path& file);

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

// An open folder (O_PATH-free, plain O_DIRECTORY descriptor), closed when the object ends.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Creates a folder with every missing parent, each new one with mode 0700 (the data folder holds
// private books). An existing folder, also one reached through a link, is no error.
std::error_code make_private_folders(const std::filesystem::path& folder);

// Opens `base` (links followed: the user chose it) and then each name of `relative` ("/"
// between names) below it without following a link, so that a link planted below `base` never
// leads a write elsewhere (ELOOP or ENOTDIR then). With `create`, missing folders are made with
// mode 0700. "." and ".." and empty names are refused (EINVAL).
std::error_code open_folder_below(const std::filesystem::path& base, std::string_view relative, bool create,
                                  FolderHandle& out);

// The status of the entry `relative` ("/" between names) below `base`, reached as
// open_folder_below reaches folders; a link, also the last name, is reported as the link itself.
std::error_code status_below(const std::filesystem::path& base, std::string_view relative, struct stat& info);

// The whole content of the file `relative` below `base`, reached without following a link below
// `base`, also not the file's own name (ELOOP then). Only a regular file is read: a folder is
// EISDIR, anything else EINVAL.
std::error_code read_file_below(const std::filesystem::path& base, std::string_view relative, std::string& out);

// Removes what a killed write of replace_file_in left behind in `folder`, and with
// `levels_below` in that many levels of folders below it (links are never followed): regular
// files named as its temporary files are, whose process has ended, that no write of this process
// has open, or that nobody has written to for an hour. Everything else stays.
void remove_stale_temporaries(const FolderHandle& folder, int levels_below = 0);

// remove_stale_temporaries for the folder `base` (links in its path followed), once per folder
// and process: at the first use of the data folder or of Downloads.
void remove_stale_temporaries_once(const std::filesystem::path& base, int levels_below = 0);

// Replaces the file `name` in an open folder the way a file that must not tear is written: the
// text goes to a fresh temporary file beside it (created exclusively, never through a link),
// is flushed and renamed over `name` in one step, and the folder is flushed. On any failure the
// temporary file is removed and `name` is as it was: old content whole, never partial or empty.
std::error_code replace_file_in(const FolderHandle& folder, std::string_view name, FileAccess access,
                                const TextSource& text);
std::error_code replace_file_in(const FolderHandle& folder, std::string_view name, FileAccess access,
                                std::span<const uint8_t> bytes);

// replace_file_in for the file `file` of a folder given by path (links in that path followed):
// for the files that the program names itself, such as the index and the marker in the root.
std::error_code replace_file_atomically(const std::filesystem::path& file, std::string_view text,
                                        FileAccess access = FileAccess::owner_only);

// Where tests stop a write or a move as a killed process would, or make it fail as a full disk
// would: each named step ("written <file name>", "flushed <file name>", "moved <file name>")
// calls the hook when one is set, and an error it gives fails the step.
// The product never sets one.
using StepHook = std::error_code (*)(std::string_view step);
void set_step_hook(StepHook hook);
std::error_code step_reached(std::string_view step);

}  // namespace tolmek
