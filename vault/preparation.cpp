// Preparing, checking and clearing the data folder as a whole. Preparing creates the nine table
// folders and writes the marker; checking creates nothing; clearing empties the table folders
// and drops the file index, but keeps the marker and everything below "betriebe", and only in a
// folder that carries the marker.
#include <sys/stat.h>

#include <system_error>

#include "common/app_identity.hpp"
#include "common/file_io.hpp"
#include "common/json_writer.hpp"
#include "common/text.hpp"
#include "vault/layout.hpp"
#include "vault/vault_commands.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {

// Only what the system answers for the path itself, links followed.
bool stat_path(const fs::path& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

LocalVaultStatus vault_status(bool configured, const fs::path& root, std::string message) {
  return {configured, path_to_string(root), vault_folder_names(), std::move(message)};
}

bool is_prepared(const fs::path& root) {
  struct stat info {};
  if (!stat_path(join_relative(root, kVaultMarkerName), info)) return false;
  for (const std::string_view name : kVaultFolders)
    if (!stat_path(join_relative(root, name), info) || !S_ISDIR(info.st_mode)) return false;
  return true;
}

std::string vault_marker_text() {
  JsonWriter out(JsonStyle::pretty);
  out.begin_object();
  out.key("app").string(kProductName);
  out.key("version").string(kProductVersion);
  out.key("folders").begin_array();
  for (const std::string_view name : kVaultFolders) out.string(name);
  out.end_array();
  out.end_object();
  return out.take();
}

}  // namespace

Outcome<LocalVaultStatus> prepare_local_vault(const AppHandle& app, const std::optional<std::string>& root_path) {
  auto root = prepared_vault_root(app, root_path);
  if (!root) return root.failure();
  if (const std::error_code error = replace_file_atomically(join_relative(*root, kVaultMarkerName), vault_marker_text()))
    return Failure{"Datenordner-Marker konnte nicht gespeichert werden: " + error.message()};
  return vault_status(true, *root, "TOLMEK-Datenordner wurde vorbereitet.");
}

Outcome<LocalVaultStatus> get_local_vault_status(const AppHandle& app, const std::optional<std::string>& root_path) {
  auto root = resolve_vault_root(app, root_path);
  if (!root) return root.failure();
  if (is_prepared(*root)) return vault_status(true, *root, "TOLMEK-Datenordner ist vorbereitet.");
  return vault_status(false, *root, "TOLMEK-Datenordner ist noch nicht vorbereitet.");
}

Outcome<Nothing> clear_local_vault_files(const AppHandle& app, const std::optional<std::string>& root_path) {
  auto root = resolve_vault_root(app, root_path);
  if (!root) return root.failure();
  // Only a folder that this program prepared is emptied: a root that exists without the marker
  // (a mistyped path, the user's home, a folder of other files) is refused and nothing deleted.
  // The marker must be a regular file of the root itself: a link planted in its place (to the
  // marker of another folder, say) proves nothing about this folder. A root that does not exist
  // yet holds nothing to delete; it is created below.
  struct stat root_info {};
  struct stat marker_info {};
  if (::lstat(root->c_str(), &root_info) == 0 &&
      (::lstat(join_relative(*root, kVaultMarkerName).c_str(), &marker_info) != 0 || !S_ISREG(marker_info.st_mode)))
    return Failure{std::string(1, '\'').append(path_to_string(*root)).append("' ist kein TOLMEK-Datenordner.")};
  for (const std::string_view name : kVaultFolders) {
    const fs::path folder = join_relative(*root, name);
    struct stat info {};
    if (!stat_path(folder, info)) continue;
    // Something that is no folder is not removed: that counts as a failed removal. A link to a
    // folder is removed as the link alone, so nothing outside the root is deleted.
    std::error_code error;
    if (!S_ISDIR(info.st_mode)) error = std::make_error_code(std::errc::not_a_directory);
    else fs::remove_all(folder, error);
    if (error)
      return Failure{"Dateiordner '" + std::string(name) + "' konnte nicht geleert werden: " + error.message()};
  }
  const fs::path index = join_relative(*root, kVaultIndexName);
  struct stat info {};
  if (::lstat(index.c_str(), &info) == 0) {
    std::error_code error;
    fs::remove(index, error);
    if (error) return Failure{"Dateiindex konnte nicht geloescht werden: " + error.message()};
  }
  if (auto folders = ensure_vault_folders(*root); !folders) return folders.failure();
  return Nothing{};
}

}  // namespace tolmek
