#include "common/file_io.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::error_code write_whole_file(const fs::path& file, std::span<const uint8_t> bytes) {
  return write_file_flushed(file, FileAccess::umask, [&](const TextSink& sink) { sink(as_text(bytes)); });
}

std::error_code replace_file_atomically(const fs::path& file, std::string_view text) {
  fs::path temp = file;
  temp += ".tmp";
  if (auto error = write_file_flushed(temp, FileAccess::umask, [&](const TextSink& sink) { sink(text); })) {
    ::unlink(temp.c_str());
    return error;
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const std::error_code error = last_system_error();
    ::unlink(temp.c_str());
    return error;
  }
  // The rename itself reaches the disk with the folder's entries; a failure here changes nothing
  // that a reader sees.
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
  return {};
}

}  // namespace tolmek
