#include "common/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolmek {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on every road out.
struct Descriptor {
  int fd;
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  std::error_code close() {
    const int result = ::close(fd);
    fd = -1;
    return result == 0 ? std::error_code() : last_system_error();
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

std::error_code out_of_memory() { return std::make_error_code(std::errc::not_enough_memory); }

// Reads a whole file into a buffer that `grow(size)` makes at least `size` bytes long, giving all
// of it (an empty span when there is no memory); gives the number of bytes read in `got`. One byte
// more than the reported size is asked for, so that the end shows in the first pass; a file that
// grows meanwhile is read on to its end.
template <class Grow>
std::error_code read_to_end(Descriptor& in, size_t& got, Grow grow) {
  got = 0;
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) return last_system_error();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  std::span<char> buffer = grow(static_cast<size_t>(info.st_size) + 1);
  if (buffer.empty()) return out_of_memory();
  while (true) {
    if (got == buffer.size()) {
      buffer = grow(buffer.size() * 2);
      if (buffer.empty()) return out_of_memory();
    }
    const ssize_t n = ::read(in.fd, buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    if (n == 0) return {};
    got += static_cast<size_t>(n);
  }
}

template <class Grow>
std::error_code read_to_end(const fs::path& file, size_t& got, Grow grow) {
  got = 0;
  Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return last_system_error();
  return read_to_end(in, got, grow);
}

// The growth of read_whole_file: only characters beyond the text's present size are filled, so a
// buffer reused for files of similar size costs no clearing.
auto grow_text(std::string& out) {
  return [&out](size_t size) -> std::span<char> {
    try {
      if (out.size() < size) out.resize(size);
      return out;
    } catch (const std::bad_alloc&) {
      return {};
    } catch (const std::length_error&) {
      return {};
    }
  };
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::error_code last_system_error() { return std::error_code(errno, std::generic_category()); }

std::error_code remove_file_freeing_later(const fs::path& file) {
  // Open, the file's blocks stay in use after the name is gone; the last close frees them, which
  // for a file of a hundred megabytes takes tens of milliseconds. That close runs on a thread of
  // its own, after whoever waits for the removal has gone on.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (::unlink(file.c_str()) != 0) {
    const std::error_code error = last_system_error();
    if (fd >= 0) ::close(fd);
    return error;
  }
  if (fd < 0) return {};
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
  return {};
}

std::error_code read_whole_file(const fs::path& file, std::string& out) {
  size_t got = 0;
  const std::error_code error = read_to_end(file, got, grow_text(out));
  out.resize(got);
  return error;
}

FileBytes::~FileBytes() {
  if (data_) ::munmap(data_, capacity_);
}

std::error_code FileBytes::read(const fs::path& file) {
  constexpr size_t kHugePage = size_t{2} << 20;
  const auto grow = [&](size_t size) -> std::span<char> {
    if (size <= capacity_) return {data_, capacity_};
    if (size > SIZE_MAX - kHugePage) return {};
    const size_t capacity = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return {};
#ifdef MADV_HUGEPAGE
    ::madvise(memory, capacity, MADV_HUGEPAGE);  // only advice: small pages do as well, slower
#endif
    if (data_) {
      std::memcpy(memory, data_, capacity_);
      ::munmap(data_, capacity_);
    }
    data_ = static_cast<char*>(memory);
    capacity_ = capacity;
    return {data_, capacity_};
  };
  size_ = 0;
  size_t got = 0;
  const std::error_code error = read_to_end(file, got, grow);
  size_ = error ? 0 : got;
  return error;
}

std::error_code write_file_flushed(const fs::path& file, FileAccess access, const TextSource& text) {
  const bool owner_only = access == FileAccess::owner_only;
  Descriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, owner_only ? 0600 : 0666));
  if (out.fd < 0) return last_system_error();
  // An existing file keeps its mode through O_TRUNC, and the umask may take bits of a new one.
  if (owner_only && ::fchmod(out.fd, 0600) != 0) return last_system_error();
  // A large text goes to the disk while the rest of it is still being written: after every few
  // mebibytes the system is asked to start writing them out (only asked: the flush below is what
  // makes them durable), so that the flush waits for the last stretch only, not for all of it.
  constexpr size_t kWriteOut = size_t{4} << 20;
  std::error_code error;
  off_t written = 0;
  off_t written_out = 0;
  text([&](std::string_view piece) {
    while (!error && !piece.empty()) {
      const size_t part = std::min(piece.size(), kWriteOut);
      error = write_all(out.fd, piece.substr(0, part));
      piece.remove_prefix(part);
      written += static_cast<off_t>(part);
      if (!error && written - written_out >= static_cast<off_t>(kWriteOut)) {
        ::sync_file_range(out.fd, written_out, written - written_out, SYNC_FILE_RANGE_WRITE);
        written_out = written;
      }
    }
  });
  if (error) return error;
  // The data and the size, which is all that a read of the file needs: the file is new or emptied,
  // and times and the like may lag.
  if (::fdatasync(out.fd) != 0) return last_system_error();
  return out.close();
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::error_code make_private_folders(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
  if (errno != ENOENT) return last_system_error();
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto error = make_private_folders(parent)) return error;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return last_system_error();
  if (::stat(folder.c_str(), &info) != 0) return last_system_error();
  return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
}

std::error_code open_folder_below(const fs::path& base, std::string_view relative, bool create, FolderHandle& out) {
  FolderHandle folder(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd() < 0) return last_system_error();
  while (!relative.empty()) {
    const size_t end = std::min(relative.find('/'), relative.size());
    const std::string name(relative.substr(0, end));
    relative.remove_prefix(std::min(relative.size(), end + 1));
    if (name.empty() || name == "." || name == "..") return std::make_error_code(std::errc::invalid_argument);
    if (create && ::mkdirat(folder.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) return last_system_error();
    FolderHandle next(::openat(folder.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd() < 0) return last_system_error();
    folder = std::move(next);
  }
  out = std::move(folder);
  return {};
}

namespace {

// Splits "a/b/name" into the folder part "a/b" (empty for a plain name) and the last name.
std::pair<std::string_view, std::string_view> split_last_name(std::string_view relative) {
  const size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) return {{}, relative};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::error_code check_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::make_error_code(std::errc::invalid_argument);
  return {};
}

}  // namespace

std::error_code status_below(const fs::path& base, std::string_view relative, struct stat& info) {
  const auto [folder_part, name] = split_last_name(relative);
  if (auto error = check_plain_name(name)) return error;
  FolderHandle folder;
  if (auto error = open_folder_below(base, folder_part, false, folder)) return error;
  const std::string file(name);
  if (::fstatat(folder.fd(), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return last_system_error();
  return {};
}

std::error_code read_file_below(const fs::path& base, std::string_view relative, std::string& out) {
  out.clear();
  const auto [folder_part, name] = split_last_name(relative);
  if (auto error = check_plain_name(name)) return error;
  FolderHandle folder;
  if (auto error = open_folder_below(base, folder_part, false, folder)) return error;
  const std::string file(name);
  // Non-blocking, so that a pipe planted under the name does not hold the open; what is no
  // regular file is refused before anything is read.
  Descriptor in(::openat(folder.fd(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return last_system_error();
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) return last_system_error();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(info.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
  size_t got = 0;
  const std::error_code error = read_to_end(in, got, grow_text(out));
  out.resize(got);
  return error;
}

namespace {

// The temporary files that writes of this process have open, by name: the names carry the
// process's number and a counter of its own, so no two writes share one. A name is entered
// before its file is created and taken out after the file is renamed or removed; a sweep decides
// under the same lock, so it never takes a file that a write of this process still fills.
std::mutex open_temporaries_lock;
std::unordered_set<std::string> open_temporaries;

void enter_temporary(const std::string& name) {
  const std::lock_guard lock(open_temporaries_lock);
  open_temporaries.insert(name);
}

void leave_temporary(const std::string& name) {
  const std::lock_guard lock(open_temporaries_lock);
  open_temporaries.erase(name);
}

// A temporary file's name, entered while the object lives.
struct OpenTemporary {
  std::string name;
  OpenTemporary() = default;
  OpenTemporary(const OpenTemporary&) = delete;
  OpenTemporary& operator=(const OpenTemporary&) = delete;
  ~OpenTemporary() {
    if (!name.empty()) leave_temporary(name);
  }
};

// Creates a fresh temporary file beside `name`, exclusively and never through a link. The name
// is hidden and carries the process and a counter; one left by a killed earlier process of the
// same number is passed over.
int create_temporary(const FolderHandle& folder, std::string_view name, mode_t mode, OpenTemporary& temp) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate(1, '.');
    candidate.append(name).append(".tmp-").append(std::to_string(::getpid())).append("-").append(std::to_string(++counter));
    enter_temporary(candidate);
    const int fd = ::openat(folder.fd(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    const int error = errno;
    if (fd >= 0 || error != EEXIST) {
      temp.name = std::move(candidate);
      errno = error;
      return fd;
    }
    leave_temporary(candidate);
  }
  errno = EEXIST;
  return -1;
}

// The process number in a name of the form ".<name>.tmp-<process>-<counter>", or 0 for any
// other name.
pid_t temporary_owner(std::string_view name) {
  if (name.size() < 2 || name.front() != '.') return 0;
  const size_t marker = name.rfind(".tmp-");
  if (marker == std::string_view::npos || marker < 2) return 0;
  std::string_view rest = name.substr(marker + 5);
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size() || dash > 9) return 0;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
}

// A temporary file of another process is left alone while that process runs, unless nothing
// has written to it for this long (its number then belongs to another program).
constexpr time_t kAbandonedSeconds = 3600;

}  // namespace

void remove_stale_temporaries(const FolderHandle& folder, int levels_below) {
  const int listing = ::dup(folder.fd());
  if (listing < 0) return;
  DIR* items = ::fdopendir(listing);
  if (items == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> folders;
  const pid_t own = ::getpid();
  while (const dirent* item = ::readdir(items)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(folder.fd(), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (levels_below > 0) folders.emplace_back(name);
      continue;
    }
    const pid_t owner = temporary_owner(name);
    if (owner <= 0 || !S_ISREG(info.st_mode)) continue;  // a link or anything else is not ours
    const std::lock_guard lock(open_temporaries_lock);
    bool stale = false;
    if (owner == own) stale = !open_temporaries.contains(std::string(name));
    else stale = (::kill(owner, 0) != 0 && errno == ESRCH) || ::time(nullptr) - info.st_mtime > kAbandonedSeconds;
    if (stale) ::unlinkat(folder.fd(), item->d_name, 0);
  }
  ::closedir(items);
  for (const std::string& name : folders) {
    FolderHandle below(::openat(folder.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (below.fd() >= 0) remove_stale_temporaries(below, levels_below - 1);
  }
}

void remove_stale_temporaries_once(const fs::path& base, int levels_below) {
  static std::mutex lock;
  static std::unordered_set<std::string> swept;
  {
    const std::lock_guard guard(lock);
    if (!swept.insert(base.native()).second) return;
  }
  FolderHandle folder;
  if (open_folder_below(base, {}, false, folder)) return;
  remove_stale_temporaries(folder, levels_below);
}

std::error_code replace_file_in(const FolderHandle& folder, std::string_view name, FileAccess access,
                                const TextSource& text) {
  if (name == "." || name == "..") return std::make_error_code(std::errc::is_a_directory);
  if (name.empty() || name.find('/') != std::string_view::npos) return std::make_error_code(std::errc::invalid_argument);
  const bool owner_only = access == FileAccess::owner_only;
  OpenTemporary open_temp;
  Descriptor out(create_temporary(folder, name, owner_only ? 0600 : 0666, open_temp));
  if (out.fd < 0) return last_system_error();
  const std::string& temp = open_temp.name;
  const auto fail = [&](std::error_code error) {
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    return error;
  };
  std::error_code error;
  text([&](std::string_view piece) {
    if (!error) error = write_all(out.fd, piece);
  });
  if (!error) error = step_reached("written " + std::string(name));
  if (error) return fail(error);
  if (::fsync(out.fd) != 0) return fail(last_system_error());
  if ((error = out.close())) return fail(error);
  if ((error = step_reached("flushed " + std::string(name)))) return fail(error);
  const std::string target(name);
  if (::renameat(folder.fd(), temp.c_str(), folder.fd(), target.c_str()) != 0) return fail(last_system_error());
  // The rename reaches the disk with the folder's entries; a failure here changes nothing that a
  // reader sees.
  ::fsync(folder.fd());
  return {};
}

std::error_code replace_file_in(const FolderHandle& folder, std::string_view name, FileAccess access,
                                std::span<const uint8_t> bytes) {
  return replace_file_in(folder, name, access, [&](const TextSink& sink) { sink(as_text(bytes)); });
}

std::error_code replace_file_atomically(const fs::path& file, std::string_view text, FileAccess access) {
  FolderHandle folder;
  if (auto error = open_folder_below(file.parent_path(), {}, false, folder)) return error;
  return replace_file_in(folder, file.filename().native(), access, [&](const TextSink& sink) { sink(text); });
}

namespace {
std::atomic<StepHook> step_hook{nullptr};
}

void set_step_hook(StepHook hook) { step_hook.store(hook); }

std::error_code step_reached(std::string_view step) {
  if (const StepHook hook = step_hook.load()) return hook(step);
  return {};
}

}  // namespace tolmek
