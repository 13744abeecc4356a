/*
 * Keeps a second host off the same data folder by locking one file in it. acquire opens and locks
 * the file that file_of names, then stores the descriptor in the caller's object. Moving passes
 * the descriptor on, and destroying or overwriting the object closes it, which gives up the lock;
 * the file itself stays on disk.
 */
#include "host/platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "common/text.hpp"

namespace tolmek::platform {

namespace fs = std::filesystem;

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path InstanceLock::file_of(const AppHandle& app) {
  if (app.roaming_data_dir.empty()) return {};
  return app.roaming_data_dir / "TOLMEK" / ".tolmek-host.lock";
}

std::optional<std::string> InstanceLock::acquire(const AppHandle& app, InstanceLock& lock) {
  const fs::path file = file_of(app);
  if (file.empty()) return std::nullopt;
  std::error_code error;
  // A failure here is not checked, because the open below then fails too.
  fs::create_directories(file.parent_path(), error);
  // Close-on-exec: a program that the host starts (the default program of a file it opens) must
  // not inherit the lock and hold it after the host has ended.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Saved first, since close may change errno. Only EWOULDBLOCK means that another holder
    // exists.
    const int cause = errno;
    ::close(fd);
    if (cause != EWOULDBLOCK) return std::nullopt;
    return "TOLMEK läuft bereits mit denselben Daten (" + path_to_string(file.parent_path()) +
           "). Bitte das geöffnete TOLMEK verwenden oder es zuerst beenden; ein zweites würde die Speicherungen "
           "des ersten überschreiben.";
  }
  // Drops any lock the object already held before it takes the new descriptor.
  lock = InstanceLock();
  lock.fd_ = fd;
  return std::nullopt;
}

}  // namespace tolmek::platform
