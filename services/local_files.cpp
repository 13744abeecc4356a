// The command read_local_binary_file: a local file's bytes, read whole. Only regular files count
// as files (a link is followed): a folder, a device or a pipe is "not found", since reading one
// would never end or would not give a file's content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/services_commands.hpp"

namespace tolmek {

Outcome<std::vector<uint8_t>> read_local_binary_file(const std::string& path) {
  constexpr const char* kNotFound = "Lokale Datei wurde nicht gefunden.";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Failure{kNotFound};
  auto failed = [] {
    return Failure{"Lokale Datei konnte nicht gelesen werden: " +
                   std::error_code(errno, std::generic_category()).message()};
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failed();
  std::vector<uint8_t> bytes;
  // The file may have changed since the stat: check again on what was opened, then read to the
  // end whatever its size is now.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failure{kNotFound};
  }
  // One byte of room beyond the size, so that the end of the file shows without a reallocation.
  bytes.resize(static_cast<size_t>(info.st_size) + 1);
  size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);  // it grew meanwhile
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      Failure failure = failed();
      ::close(fd);
      return failure;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  ::close(fd);
  return bytes;
}

}  // namespace tolmek
