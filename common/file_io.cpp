#include "common/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

namespace tolmek {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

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
    return result == 0 ? std::error_code() : last_error();
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

std::error_code write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return {};
}

std::error_code write_and_flush(const fs::path& file, const char* data, size_t size) {
  Descriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.fd < 0) return last_error();
  if (auto error = write_all(out.fd, data, size)) return error;
  if (::fsync(out.fd) != 0) return last_error();
  return out.close();
}

// Grows `out` to at least `size` characters; only characters beyond its present size are filled,
// so a buffer reused for files of similar size costs no clearing.
std::error_code grow(std::string& out, size_t size) {
  try {
    if (out.size() < size) out.resize(size);
    return {};
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  } catch (const std::length_error&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

}  // namespace

std::error_code read_whole_file(const fs::path& file, std::string& out) {
  Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return last_error();
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) return last_error();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  // One byte more than the reported size, so that the end shows in the first pass; a file that
  // grows meanwhile is read on to its end.
  if (auto error = grow(out, static_cast<size_t>(info.st_size) + 1)) return error;
  size_t got = 0;
  while (true) {
    if (got == out.size()) {
      if (auto error = grow(out, out.size() * 2)) return error;
    }
    const ssize_t n = ::read(in.fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return {};
}

std::error_code write_whole_file(const fs::path& file, std::span<const uint8_t> bytes) {
  return write_and_flush(file, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::error_code replace_file_atomically(const fs::path& file, std::string_view text) {
  fs::path temp = file;
  temp += ".tmp";
  if (auto error = write_and_flush(temp, text.data(), text.size())) {
    ::unlink(temp.c_str());
    return error;
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const std::error_code error = last_error();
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
