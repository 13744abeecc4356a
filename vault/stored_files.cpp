// Storing, listing and moving the files of the data folder. A stored file is written before the
// index is touched, a moved file is moved before the index is written, and the id that names a
// stored file on disk is checked before anything on disk is touched, so no id leads out of its
// folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/file_io.hpp"
#include "common/file_names.hpp"
#include "common/text.hpp"
#include "vault/file_index.hpp"
#include "vault/layout.hpp"
#include "vault/vault_commands.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {

// An id becomes the first part of a file name: it must be one plain name on every system, so
// it holds none of the characters that Windows refuses in a name and no separator.
Outcome<Nothing> check_file_id(std::string_view id) {
  bool usable = !id.empty() && id != "." && id != "..";
  for (const char c : id) {
    if (static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      usable = false;
  }
  if (!usable)
    return Failure{"Ungültige Datei-ID: Sie darf nicht leer, \".\" oder \"..\" sein und keines der Zeichen "
                   "/ \\ : * ? \" < > | oder Steuerzeichen enthalten."};
  return Nothing{};
}

std::string folder_for_kind(std::string_view kind, const std::optional<ReceiptFolderContext>& context) {
  if (kind == "logo") return "logos";
  if (kind == "export") return "exporte";
  if (kind == "receipt") return receipt_folder(context, kProcessedLeaf);
  if (kind == "statement") return "kontoauszuege";
  return "office";
}

std::string stored_file_name(std::string_view id, std::string_view file_name) {
  return std::string(id) + "-" + safe_file_name(file_name);
}

// Source and target name the same file: the same names along both paths, or two spellings of
// one file (a link, a case-insensitive mount). Then nothing is moved, and above all the source
// is not removed as an "existing target".
bool same_file(const fs::path& source, const fs::path& target) {
  if (path_names(source) == path_names(target)) return true;
  struct stat a {}, b {};
  return ::stat(source.c_str(), &a) == 0 && ::stat(target.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

Outcome<LocalVaultFile> save_local_vault_file(const AppHandle& app, const std::optional<std::string>& root_path,
                                              const std::optional<ReceiptFolderContext>& receipt_context,
                                              const std::string& id, const std::string& kind,
                                              const std::string& file_name, const std::string& mime_type,
                                              const std::string& created_at, std::span<const uint8_t> bytes) {
  if (auto checked = check_file_id(id); !checked) return checked.failure();
  auto root = prepared_vault_root(app, root_path);
  if (!root) return root.failure();

  const std::string rel_path = folder_for_kind(kind, receipt_context) + "/" + stored_file_name(id, file_name);
  const fs::path full_path = join_relative(*root, rel_path);
  std::error_code error;
  fs::create_directories(full_path.parent_path(), error);
  if (error) return Failure{"Dateiordner konnte nicht angelegt werden: " + error.message()};
  if ((error = write_whole_file(full_path, bytes)))
    return Failure{"Datei konnte nicht gespeichert werden: " + error.message()};

  LocalVaultFile entry{id,         kind,     file_name, mime_type, bytes.size(), created_at,
                       rel_path, path_to_string(full_path), file_fingerprint(bytes)};
  if (auto added = add_vault_entry(*root, load_vault_index(*root), entry); !added) return added.failure();
  return entry;
}

Outcome<std::vector<LocalVaultFile>> list_local_vault_files(const AppHandle& app,
                                                            const std::optional<std::string>& root_path) {
  auto root = resolve_vault_root(app, root_path);
  if (!root) return root.failure();
  std::vector<LocalVaultFile> listed;
  for (LocalVaultFile& entry : load_vault_index(*root).entries) {
    const auto path = entry_file_path(*root, entry.rel_path);
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) continue;
    entry.absolute_path = path_to_string(*path);
    listed.push_back(std::move(entry));
  }
  return listed;
}

Outcome<LocalVaultFile> move_local_vault_file(const AppHandle& app, const std::optional<std::string>& root_path,
                                              const std::optional<ReceiptFolderContext>& receipt_context,
                                              const std::string& id, const std::string& destination) {
  if (auto checked = check_file_id(id); !checked) return checked.failure();
  auto root = prepared_vault_root(app, root_path);
  if (!root) return root.failure();

  // A damaged index counts as empty here, so a move never writes over it.
  VaultIndex index = load_vault_index(*root);
  LocalVaultFile* entry = find_vault_entry(index.entries, id);
  if (!entry) return Failure{"Datei wurde im TOLMEK-Dateiindex nicht gefunden."};

  std::string_view leaf;
  if (destination == "processed") leaf = kProcessedLeaf;
  else if (destination == "error") leaf = kErrorLeaf;
  else return Failure{"Unbekannter Zielordner."};
  const std::string destination_folder = receipt_folder(receipt_context, leaf);
  const fs::path folder = join_relative(*root, destination_folder);

  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Failure{"Zielordner konnte nicht vorbereitet werden: " + error.message()};

  const auto source = entry_file_path(*root, entry->rel_path);
  struct stat info {};
  if (!source || ::stat(source->c_str(), &info) != 0) return Failure{"Zu verschiebende Datei wurde nicht gefunden."};

  const std::string target_name = stored_file_name(id, entry->file_name);
  const fs::path target = folder / target_name;
  if (!same_file(*source, target)) {
    if (::lstat(target.c_str(), &info) == 0 && ::unlink(target.c_str()) != 0)
      return Failure{"Vorhandene Zieldatei konnte nicht ersetzt werden: " + last_system_error().message()};
    if (::rename(source->c_str(), target.c_str()) != 0)
      return Failure{"Beleg-Datei konnte nicht verschoben werden: " + last_system_error().message()};
  }

  // The last guard before the index changes; an id that passed the check always stays below.
  if (!names_below(*root, target)) return Failure{"Zieldatei liegt nicht im TOLMEK-Datenordner."};
  entry->rel_path = destination_folder + "/" + target_name;
  entry->absolute_path = path_to_string(target);
  const LocalVaultFile moved = *entry;
  if (auto written = write_vault_index(*root, index.entries); !written) return written.failure();
  return moved;
}

}  // namespace tolmek
