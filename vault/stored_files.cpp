// Storing, listing and moving the files of the data folder. A stored file is written before the
// index is touched, and the id that names a stored file on disk is checked before anything on
// disk is touched, so no id leads out of its folder. A move is recorded in a journal before the
// file is renamed and the record is dropped once the index names the new place; a move that a
// kill or a full disk cut short between the two is repaired by the next listing or move, so a
// receipt is never lost between its old and its new place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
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

// The journal of a move under way: which entry, from where, to where (both below the root).
constexpr std::string_view kMoveJournalName = ".tolmek-move.json";

struct MoveRecord {
  std::string id;
  std::string from;
  std::string to;
};

std::string move_journal_text(const MoveRecord& record) {
  JsonWriter out;
  out.begin_object();
  out.key("id").string(record.id);
  out.key("from").string(record.from);
  out.key("to").string(record.to);
  out.end_object();
  return out.take();
}

std::optional<MoveRecord> read_move_journal(const fs::path& root) {
  std::string text;
  if (read_file_below(root, kMoveJournalName, text)) return std::nullopt;
  auto record = read_json_document<MoveRecord>(text, [](JsonReader& reader) {
    MoveRecord read;
    reader.begin_object();
    for (std::string key; reader.next_member(key);) {
      if (key == "id") read.id = reader.read_string();
      else if (key == "from") read.from = reader.read_string();
      else if (key == "to") read.to = reader.read_string();
      else reader.skip();
    }
    return read;
  });
  if (!record) return MoveRecord{};  // unreadable: nothing to repair by, only to drop
  return std::move(record).value();
}

void drop_move_journal(const fs::path& root) {
  ::unlink(join_relative(root, kMoveJournalName).c_str());
  if (FolderHandle folder; !open_folder_below(root, {}, false, folder)) ::fsync(folder.fd());
}

// Whether something lies at `rel_path` below the root, reached without following a link.
bool exists_below(const fs::path& root, std::string_view rel_path) {
  struct stat info {};
  return !status_below(root, rel_path, info);
}

// The folder of `rel_path` below the root, opened without following a link, and the last name.
std::error_code open_parent_below(const fs::path& root, std::string_view rel_path, FolderHandle& folder,
                                  std::string& name) {
  const size_t slash = rel_path.rfind('/');
  name = std::string(rel_path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  return open_folder_below(root, slash == std::string_view::npos ? std::string_view() : rel_path.substr(0, slash),
                           false, folder);
}

// Finishes a move that ended between renaming the file and writing the index: when the file lies
// at its new place and the index still names the old one, the entry follows the file; when that
// index cannot be written, the file goes back. A move that never renamed its file has nothing to
// repair. The journal is dropped once the file and its entry agree.
void repair_interrupted_move(const fs::path& root) {
  const std::optional<MoveRecord> record = read_move_journal(root);
  if (!record) return;
  const auto from = entry_file_path(root, record->from);
  const auto to = entry_file_path(root, record->to);
  if (!from || !to || record->id.empty()) return drop_move_journal(root);
  if (exists_below(root, record->from) || !exists_below(root, record->to)) return drop_move_journal(root);

  VaultIndex index = load_vault_index(root);
  if (index.state == IndexState::damaged) return;  // nothing is decided over a damaged index
  LocalVaultFile* entry = find_vault_entry(index.entries, record->id);
  if (entry && entry->rel_path == record->from) {
    entry->rel_path = record->to;
    entry->absolute_path = path_to_string(*to);
    if (!write_vault_index(root, index.entries)) {
      // Back by the folders as reached without links; the journal is kept for the next try.
      FolderHandle from_folder, to_folder;
      std::string from_name, to_name;
      if (open_parent_below(root, record->from, from_folder, from_name) ||
          open_parent_below(root, record->to, to_folder, to_name) ||
          ::renameat(to_folder.fd(), to_name.c_str(), from_folder.fd(), from_name.c_str()) != 0)
        return;
    }
  }
  drop_move_journal(root);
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

  const std::string folder_text = folder_for_kind(kind, receipt_context);
  const std::string stored_name = stored_file_name(id, file_name);
  const std::string rel_path = folder_text + "/" + stored_name;
  const fs::path full_path = join_relative(*root, rel_path);
  // The folder is reached without following a link below the root, and a file of the stored
  // name is replaced in one step: a failed or killed save leaves the earlier file whole.
  FolderHandle folder;
  if (const std::error_code error = open_folder_below(*root, folder_text, true, folder))
    return Failure{"Dateiordner konnte nicht angelegt werden: " + error.message()};
  if (const std::error_code error = replace_file_in(folder, stored_name, FileAccess::owner_only, bytes))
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
  repair_interrupted_move(*root);
  std::vector<LocalVaultFile> listed;
  // A file is listed where it lies as a file of its own: a link planted in its place or in a
  // folder on its way, which could lead anywhere, is left out as a missing file is.
  for (LocalVaultFile& entry : load_vault_index(*root).entries) {
    const auto path = entry_file_path(*root, entry.rel_path);
    struct stat info {};
    if (!path || status_below(*root, entry.rel_path, info) || S_ISLNK(info.st_mode)) continue;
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
  repair_interrupted_move(*root);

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

  // The destination is reached without following a link below the root.
  FolderHandle destination_handle;
  if (const std::error_code error = open_folder_below(*root, destination_folder, true, destination_handle))
    return Failure{"Zielordner konnte nicht vorbereitet werden: " + error.message()};

  // The source, too, is reached without following a link below the root, and only a file of
  // its own is moved.
  const auto source = entry_file_path(*root, entry->rel_path);
  struct stat info {};
  if (!source || status_below(*root, entry->rel_path, info) || !S_ISREG(info.st_mode))
    return Failure{"Zu verschiebende Datei wurde nicht gefunden."};
  FolderHandle source_handle;
  std::string source_name;
  if (open_parent_below(*root, entry->rel_path, source_handle, source_name))
    return Failure{"Zu verschiebende Datei wurde nicht gefunden."};

  const std::string target_name = stored_file_name(id, entry->file_name);
  const fs::path target = folder / target_name;
  // The last guard before anything moves; an id that passed the check always stays below.
  if (!names_below(*root, target)) return Failure{"Zieldatei liegt nicht im TOLMEK-Datenordner."};
  const std::string source_rel_path = entry->rel_path;
  const std::string target_rel_path = destination_folder + "/" + target_name;
  const bool moves = !same_file(*source, target);
  if (moves) {
    // A folder in the target's place cannot be replaced; a file there is replaced by the rename
    // itself, in one step, so no moment exists in which neither file is there.
    if (::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      return Failure{"Vorhandene Zieldatei konnte nicht ersetzt werden: " +
                     std::make_error_code(std::errc::is_a_directory).message()};
    const MoveRecord record{id, source_rel_path, target_rel_path};
    if (const std::error_code error = replace_file_atomically(join_relative(*root, kMoveJournalName),
                                                              move_journal_text(record)))
      return Failure{"Beleg-Datei konnte nicht verschoben werden: " + error.message()};
    if (::renameat(source_handle.fd(), source_name.c_str(), destination_handle.fd(), target_name.c_str()) != 0) {
      const std::error_code error = last_system_error();
      drop_move_journal(*root);
      return Failure{"Beleg-Datei konnte nicht verschoben werden: " + error.message()};
    }
    ::fsync(destination_handle.fd());
    if (const std::error_code error = step_reached("moved " + target_name)) {
      ::renameat(destination_handle.fd(), target_name.c_str(), source_handle.fd(), source_name.c_str());
      drop_move_journal(*root);
      return Failure{"Beleg-Datei konnte nicht verschoben werden: " + error.message()};
    }
  }

  entry->rel_path = target_rel_path;
  entry->absolute_path = path_to_string(target);
  const LocalVaultFile moved = *entry;
  if (auto written = write_vault_index(*root, index.entries); !written) {
    // The index still names the old place: the file goes back there, so the two agree.
    if (moves && ::renameat(destination_handle.fd(), target_name.c_str(), source_handle.fd(), source_name.c_str()) != 0)
      return written.failure();  // the journal stays, and the next listing or move repairs
    if (moves) drop_move_journal(*root);
    return written.failure();
  }
  if (moves) drop_move_journal(*root);
  return moved;
}

}  // namespace tolmek
