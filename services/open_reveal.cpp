// Opening and revealing through the desktop. Opening hands the target to the default program
// registered for its type or scheme (what xdg-open does), as one argument and never through a
// shell, and returns once that program has been started or the system has refused. Revealing asks
// the desktop's file manager to show the file selected in its folder, and opens the folder itself
// when no file manager answers. Which targets go to the desktop and what the user is told is
// decided here; the desktop itself is the platform layer's (common/desktop.hpp).
#include <optional>

#include "common/text.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

namespace {

// The address that is launched: an absolute path becomes a file: address; a text with a scheme
// stays as it is; any other text is a path below the current folder.
std::string uri_for(const Desktop& desktop, const std::string& target) {
  if (!target.starts_with('/') && uri_scheme(target)) return target;
  return desktop.file_uri(target);
}

constexpr const char* kRefused = "System-Oeffnen wurde vom Betriebssystem abgelehnt.";

}  // namespace

Outcome<Nothing> open_with_system(const Desktop& desktop, const std::string& target) {
  // An empty text would name the current folder, which nobody asked to open.
  if (target.empty()) return Failure{kRefused};
  if (has_control_character(target)) return Failure{"System-Oeffnen fehlgeschlagen: " + std::string(kControlCharacterInPath)};
  if (auto failure = desktop.launch_default(uri_for(desktop, target))) {
    if (failure->refused) return Failure{kRefused};
    return Failure{"System-Oeffnen fehlgeschlagen: " + failure->text};
  }
  return Nothing{};
}

// open_file_path: files and folders only. A text with a scheme ("foo://...", "javascript:...")
// goes nowhere: web and mail addresses have their own command with its own list of schemes.
Outcome<Nothing> open_target(const Desktop& desktop, const std::string& target) {
  if (!target.starts_with('/') && uri_scheme(target)) return Failure{kRefused};
  return open_with_system(desktop, target);
}

Outcome<Nothing> open_external_target(const Desktop& desktop, const std::string& target) {
  const std::string name = uri_scheme(target).value_or("");
  if (name != "http" && name != "https" && name != "mailto" && name != "tel") return Failure{kRefused};
  return open_with_system(desktop, target);
}

Outcome<Nothing> reveal_file_in_folder(const Desktop& desktop, const std::string& path) {
  if (path.empty()) return Failure{"Datei konnte nicht im Ordner angezeigt werden."};
  if (has_control_character(path))
    return Failure{"Datei konnte nicht im Explorer angezeigt werden: " + std::string(kControlCharacterInPath)};
  const std::string uri = desktop.file_uri(path);
  if (!desktop.show_in_file_manager(uri)) return Nothing{};

  // No file manager took it: open the folder, without the selection.
  const std::string folder_uri = desktop.folder_uri(path).value_or(uri);
  if (auto failure = desktop.launch_default(folder_uri)) {
    if (failure->refused) return Failure{"Datei konnte nicht im Ordner angezeigt werden."};
    return Failure{"Datei konnte nicht im Explorer angezeigt werden: " + failure->text};
  }
  return Nothing{};
}

}  // namespace tolmek
