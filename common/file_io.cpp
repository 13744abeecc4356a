#include "common/file_io.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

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
std::error_code read_to_end(const fs::path& file, size_t& got, Grow grow) {
  got = 0;
  Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return last_system_error();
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

std::error_code read_whole_file(const fs::path& file, std::string& out) {
  size_t got = 0;
  // Only characters beyond the text's present size are filled, so a buffer reused for files of
  // similar size costs no clearing.
  const auto grow = [&](size_t size) -> std::span<char> {
    try {
      if (out.size() < size) out.resize(size);
      return out;
    } catch (const std::bad_alloc&) {
      return {};
    } catch (const std::length_error&) {
      return {};
    }
  };
  const std::error_code error = read_to_end(file, got, grow);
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
  std::error_code error;
  text([&](std::string_view piece) {
    if (!error) error = write_all(out.fd, piece);
  });
  if (error) return error;
  if (::fsync(out.fd) != 0) return last_system_error();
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

// Creates a fresh temporary file beside `name`, exclusively and never through a link. The name
// is hidden and carries the process and a counter; one left by a killed earlier process of the
// same number is passed over.
int create_temporary(const FolderHandle& folder, std::string_view name, mode_t mode, std::string& temp) {
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp.assign(1, '.');
    temp.append(name).append(".tmp-").append(std::to_string(::getpid())).append("-").append(std::to_string(++counter));
    const int fd = ::openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::error_code replace_file_in(const FolderHandle& folder, std::string_view name, FileAccess access,
                                const TextSource& text) {
  if (name == "." || name == "..") return std::make_error_code(std::errc::is_a_directory);
  if (name.empty() || name.find('/') != std::string_view::npos) return std::make_error_code(std::errc::invalid_argument);
  const bool owner_only = access == FileAccess::owner_only;
  std::string temp;
  Descriptor out(create_temporary(folder, name, owner_only ? 0600 : 0666, temp));
  if (out.fd < 0) return last_system_error();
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
