// The two download commands: a file written in one go into the user's Downloads folder under its
// safe file name, replacing a file of that name. No temporary file and no search for a free name:
// the front end saves an export again under the same name to replace it.
#include <filesystem>
#include <system_error>

#include "common/file_io.hpp"
#include "common/file_names.hpp"
#include "common/text.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

namespace fs = std::filesystem;

Outcome<std::string> write_download_file(const AppHandle& app, const std::string& file_name,
                                         std::span<const uint8_t> bytes) {
  if (app.downloads_dir.empty()) return Failure{"Download-Ordner konnte nicht ermittelt werden: unknown path"};
  std::error_code error;
  fs::create_directories(app.downloads_dir, error);
  if (error) return Failure{"Download-Ordner konnte nicht vorbereitet werden: " + error.message()};
  const fs::path file = app.downloads_dir / safe_file_name(file_name);
  if (auto write_error = write_whole_file(file, bytes))
    return Failure{"Datei konnte nicht gespeichert werden: " + write_error.message()};
  return path_to_string(file);
}

}  // namespace tolmek
