// The file index ".tolmek-files.json": every file the data folder's commands stored or took in,
// one `LocalVaultFile` per entry, in insertion order. It is read whole and strictly (one bad entry
// makes the whole file damaged) and written whole through a temporary file and a rename, so a
// failed write never truncates it. A damaged index is never overwritten: a command that adds an
// entry first moves it aside under a name of its own, so no entry is ever lost silently.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.hpp"
#include "common/records.hpp"

namespace tolmek {

enum class IndexState { missing, read, damaged };

struct VaultIndex {
  std::vector<LocalVaultFile> entries;  // empty unless `state` is read
  IndexState state = IndexState::missing;
};

// The entries of an index text (a JSON array of entries in object or array form), or the
// reader's description of what broke it.
Outcome<std::vector<LocalVaultFile>> parse_vault_index(std::string_view text);

// The pretty text of the index file: two blanks per level, LF, no line break at the end.
std::string vault_index_text(const std::vector<LocalVaultFile>& entries);

// Reads root/.tolmek-files.json. Never creates, changes or deletes anything.
VaultIndex load_vault_index(const std::filesystem::path& root);

// Replaces root/.tolmek-files.json whole with the entries. Creates no folder.
Outcome<Nothing> write_vault_index(const std::filesystem::path& root, const std::vector<LocalVaultFile>& entries);

// Removes every entry whose id has the same bytes as `id`; the others keep their order.
void remove_vault_entry_by_id(std::vector<LocalVaultFile>& entries, std::string_view id);

// The first entry whose id has the same bytes as `id`.
LocalVaultFile* find_vault_entry(std::vector<LocalVaultFile>& entries, std::string_view id);

// Adds an entry as the commands that record a file do: the index read before (`index`), every
// entry of this id removed, the new one appended, the whole list written. A damaged index is
// first moved aside ("<index>.damaged-<ms>", never replacing a file) and the new index holds only
// the new entry.
Outcome<Nothing> add_vault_entry(const std::filesystem::path& root, VaultIndex index, LocalVaultFile entry);

// Where an entry's file lies: the root joined with `rel_path`, when `rel_path` stays below the
// root (relative, not empty, no empty, "." or ".." name, no NUL). `rel_path` comes from a file
// that anyone may edit, so nothing outside the root is ever reached through it.
std::optional<std::filesystem::path> entry_file_path(const std::filesystem::path& root, std::string_view rel_path);

}  // namespace tolmek
