// The two download commands: a file written into the user's Downloads folder under its safe file
// name, replacing a file of that name in one step (a temporary file beside it, renamed over it),
// so that a failed or killed download leaves an earlier file of that name whole. No search for a
// free name: the front end saves an export again under the same name to replace it.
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
  const std::string name = safe_file_name(file_name);
  const fs::path file = app.downloads_dir / name;
  remove_stale_temporaries_once(app.downloads_dir);
  FolderHandle folder;
  std::error_code write_error = open_folder_below(app.downloads_dir, {}, false, folder);
  if (!write_error) write_error = replace_file_in(folder, name, FileAccess::umask, bytes);
  if (write_error) return Failure{"Datei konnte nicht gespeichert werden: " + write_error.message()};
  return path_to_string(file);
}

}  // namespace tolmek
