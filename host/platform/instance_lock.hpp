// One host per user's stored values. The window and the serve mode keep the user's snapshot and
// the default data folder; two hosts on them at once would overwrite each other's saves. The host
// therefore holds a lock file in the local store's folder while it runs: an advisory lock of the
// system (flock), which the system gives back when the process ends however it ends, so a host
// that was killed never blocks the next start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/router.hpp"

namespace tolmek::platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Takes the lock for `app`'s stored values. Gives the German message for standard error when
  // another host holds it; a lock file that cannot be made at all (no writable folder) holds
  // nothing back: the host then starts without it, and its saves report their own failures.
  static std::optional<std::string> acquire(const AppHandle& app, InstanceLock& lock);

  // The lock file of `app`: ".tolmek-host.lock" in the local store's folder.
  static std::filesystem::path file_of(const AppHandle& app);

 private:
  int fd_ = -1;
};

}  // namespace tolmek::platform
