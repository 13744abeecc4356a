/*
 * Keeps the list of stored files as JSON text under the data folder's root. Loading turns the text
 * into entries and a state, and adding turns the entries back into text that replaces the file
 * whole. The state found by load_vault_index decides whether add_vault_entry moves the old file
 * aside before it writes. Nothing is cached between calls, so the list handed to add_vault_entry
 * must be the current one: it becomes the file's whole content.
 */
#include "vault/file_index.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/time.hpp"
#include "vault/layout.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {

// A name's position is the number that the switch in read_entry gets: "size" stands at position 4
// and is read by case 4. Moving or inserting a name means moving the case numbers and
// kFingerprintField with it.
constexpr std::string_view kEntryFields[] = {"id",         "kind",     "file_name",     "mime_type",  "size",
                                             "created_at", "rel_path", "absolute_path", "fingerprint"};
constexpr size_t kFingerprintField = 8;

LocalVaultFile read_entry(JsonReader& reader) {
  LocalVaultFile entry;
  const RecordShape shape{"LocalVaultFile", kEntryFields, [](size_t field) { return field == kFingerprintField; }};
  read_record(reader, shape, [&](size_t field, JsonReader& r) {
    switch (field) {
      case 0: entry.id = r.read_string(); break;
      case 1: entry.kind = r.read_string(); break;
      case 2: entry.file_name = r.read_string(); break;
      case 3: entry.mime_type = r.read_string(); break;
      case 4: entry.size = r.read_unsigned(std::numeric_limits<uint64_t>::max(), "u64"); break;
      case 5: entry.created_at = r.read_string(); break;
      case 6: entry.rel_path = r.read_string(); break;
      case 7: entry.absolute_path = r.read_string(); break;
      case 8:
        // A null is consumed and leaves the fingerprint unset. That differs from an empty string,
        // which is a set value and would be taken up by active_fingerprints_from_index.
        if (r.peek() == JsonKind::null) r.skip();
        else entry.fingerprint = r.read_string();
        break;
    }
  });
  return entry;
}

fs::path index_path(const fs::path& root) { return join_relative(root, kVaultIndexName); }

// Renames `from` to `to` unless something is named `to` already (EEXIST then).
int rename_without_replacing(const fs::path& from, const fs::path& to) {
  // The kernel tests for the target and renames in one step, so no other file can take the name in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Every other error stays in errno for the caller, which tries its next name on EEXIST.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without that flag: a hard link cannot replace anything either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  // Between the two calls the file has both names, so its content can be reached throughout.
  return ::unlink(from.c_str());
}

// Moves the damaged index out of the way, under the first free name of
// ".tolmek-files.json.damaged-<ms>", "...-<ms>-2", ...
Outcome<Nothing> set_damaged_index_aside(const fs::path& root) {
  const fs::path index = index_path(root);
  const std::string base = index.native() + ".damaged-" + millis_text(current_millis());
  // Only a taken name leads to another round. After a hundred of them the move is given up and the
  // damaged file stays where it is.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    if (rename_without_replacing(index, aside) == 0) return Nothing{};
    if (errno == ENOENT) return Nothing{};  // gone meanwhile: nothing left to keep
    if (errno != EEXIST)
      return Failure{"Beschädigter Dateiindex konnte nicht beiseitegelegt werden: " +
                     last_system_error().message()};
  }
  return Failure{"Beschädigter Dateiindex konnte nicht beiseitegelegt werden: " +
                 std::make_error_code(std::errc::file_exists).message()};
}

}  // namespace

Outcome<std::vector<LocalVaultFile>> parse_vault_index(std::string_view text) {
  return read_json_document<std::vector<LocalVaultFile>>(text, [](JsonReader& reader) {
    std::vector<LocalVaultFile> entries;
    reader.begin_array("a sequence");
    while (reader.next_element()) entries.push_back(read_entry(reader));
    return entries;
  });
}

std::string vault_index_text(const std::vector<LocalVaultFile>& entries) {
  JsonWriter out(JsonStyle::pretty);
  write_json(out, entries);
  return out.take();
}

VaultIndex load_vault_index(const fs::path& root) {
  std::string text;
  // A link planted under the index's name is not followed: it counts as a damaged index.
  if (const std::error_code error = read_file_below(root, kVaultIndexName, text)) {
    // No such file, also when the root itself is missing or no folder.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return {};
    // Any other error counts as damaged too, so an index that exists but cannot be read is not
    // mistaken for a missing one and written over.
    return {{}, IndexState::damaged};
  }
  auto entries = parse_vault_index(text);
  if (!entries) return {{}, IndexState::damaged};
  return {std::move(entries).value(), IndexState::read};
}

Outcome<Nothing> write_vault_index(const fs::path& root, const std::vector<LocalVaultFile>& entries) {
  if (const std::error_code error = replace_file_atomically(index_path(root), vault_index_text(entries)))
    return Failure{"Dateiindex konnte nicht gespeichert werden: " + error.message()};
  return Nothing{};
}

void remove_vault_entry_by_id(std::vector<LocalVaultFile>& entries, std::string_view id) {
  std::erase_if(entries, [&](const LocalVaultFile& entry) { return entry.id == id; });
}

// The pointer leads into the vector itself: changes through it change the list, and it holds only
// until entries are added or removed. Null when no entry has the id.
LocalVaultFile* find_vault_entry(std::vector<LocalVaultFile>& entries, std::string_view id) {
  for (LocalVaultFile& entry : entries)
    if (entry.id == id) return &entry;
  return nullptr;
}

Outcome<Nothing> add_vault_entry(const fs::path& root, VaultIndex index, LocalVaultFile entry) {
  if (index.state == IndexState::damaged) {
    // The move comes before the write, so when it fails nothing is written. The new list then
    // starts empty, because a damaged load yields no entries.
    if (auto aside = set_damaged_index_aside(root); !aside) return aside;
  }
  // Removing first keeps one entry per id. Adding b again to a, b, c gives a, c, b.
  remove_vault_entry_by_id(index.entries, entry.id);
  index.entries.push_back(std::move(entry));
  return write_vault_index(root, index.entries);
}

std::optional<fs::path> entry_file_path(const fs::path& root, std::string_view rel_path) {
  // A leading "/" has to be refused here, because joining an absolute path would drop the root.
  if (rel_path.empty() || rel_path.front() == '/' || rel_path.find('\0') != std::string_view::npos)
    return std::nullopt;
  size_t start = 0;
  while (true) {
    // After the last "/" find gives npos, which min turns into the text's length, so the last name
    // is tested like the others. "a//b" and "a/b/" both yield an empty name and are refused.
    const size_t end = std::min(rel_path.find('/', start), rel_path.size());
    const std::string_view name = rel_path.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (end == rel_path.size()) break;
    start = end + 1;
  }
  return join_relative(root, rel_path);
}

}  // namespace tolmek
