// What the command bodies ask of the desktop: the address of a file, the default program for an
// address, the file manager. The platform layer gives the system's own (host/platform/desktop.hpp)
// and hands it to the bodies; a test may hand in one of its own, so that no test starts a program.
#pragma once

#include <optional>
#include <string>

namespace tolmek {

// Why a launch did not happen: the system refused the address (nothing registered for it, or
// nothing there to open), or the open action could not be carried out; `text` is the system's.
struct DesktopFailure {
  bool refused = false;
  std::string text;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The file: address of a path; a relative path is taken below the current folder.
  virtual std::string file_uri(const std::string& path) const = 0;

  // The file: address of the folder that holds a path; nothing for the root folder.
  virtual std::optional<std::string> folder_uri(const std::string& path) const = 0;

  // Hands an address, as one argument and never through a shell, to the program registered for
  // its type or scheme; returns once that program has been started or the system has refused.
  virtual std::optional<DesktopFailure> launch_default(const std::string& uri) const = 0;

  // Asks the desktop's file manager to show the file of a file: address selected in its folder;
  // gives the system's text when none did.
  virtual std::optional<std::string> show_in_file_manager(const std::string& uri) const = 0;
};

}  // namespace tolmek
