/*
 * Turns the root setting and a receipt context into paths, and creates the fixed folders.
 * prepared_vault_root chains the steps: resolve the root, create the folders, then sweep left-over
 * temporaries. Receipt folders are built as relative text and joined with the root last, while
 * names_below goes the other way and takes a path apart into the names under a base.
 */
#include "vault/layout.hpp"

#include <system_error>

#include "common/file_io.hpp"
#include "common/file_names.hpp"
#include "common/text.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {
// "betriebe/<business>/belege/<leaf>/<year>/<month>" lies six levels below the root.
constexpr int kSweptLevels = 6;
}  // namespace

std::vector<std::string> vault_folder_names() { return {kVaultFolders.begin(), kVaultFolders.end()}; }

Outcome<fs::path> resolve_vault_root(const AppHandle& app, const std::optional<std::string>& root_path) {
  // A setting that is blank after trimming counts as none and falls through to the application's
  // folder. The control character test sees only what trimming left.
  if (root_path) {
    const std::string_view trimmed = trim_white_space(*root_path);
    if (has_control_character(trimmed))
      return Failure{"Datenordner-Pfad ist ungültig: " + std::string(kControlCharacterInPath)};
    if (!trimmed.empty()) return fs::path(trimmed);
  }
  // Joining an empty folder with the name would give a relative path, which depends on the working
  // directory.
  if (app.app_data_dir.empty())
    return Failure{"Lokaler App-Datenordner konnte nicht ermittelt werden: unknown path"};
  return app.app_data_dir / "TOLMEK";
}

Outcome<Nothing> ensure_vault_folders(const fs::path& root) {
  if (const std::error_code error = make_private_folders(root))
    return Failure{"Datenordner konnte nicht angelegt werden: " + error.message()};
  // The first failure ends the loop; folders created before it stay.
  for (const std::string_view name : kVaultFolders) {
    if (const std::error_code error = make_private_folders(join_relative(root, name)))
      return Failure{"Unterordner '" + std::string(name) + "' konnte nicht angelegt werden: " + error.message()};
  }
  return Nothing{};
}

Outcome<fs::path> prepared_vault_root(const AppHandle& app, const std::optional<std::string>& root_path) {
  auto root = resolve_vault_root(app, root_path);
  if (!root) return root;
  if (auto folders = ensure_vault_folders(*root); !folders) return folders.failure();
  // A write killed in an earlier run left its temporary file beside the file it was to replace;
  // the first use in this run removes those, down to the receipt folders of a month.
  remove_stale_temporaries_once(*root, kSweptLevels);
  return root;
}

std::string receipt_folder(const std::optional<ReceiptFolderContext>& context, std::string_view leaf) {
  if (!context) return "belege/" + std::string(leaf);
  // An empty slug would lose a folder level, so the name gives way to the id and the id to a fixed
  // word.
  std::string business = folder_slug(context->business_name);
  if (business.empty()) business = folder_slug(context->business_id);
  if (business.empty()) business = "betrieb";

  // Clamping to 1 to 12 keeps the text at two digits: 0 becomes "01", 7 becomes "07" and 15
  // becomes "12".
  const unsigned month = context->month == 0 ? 1 : context->month > 12 ? 12 : context->month;
  std::string month_text = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10)};
  if (const std::string label = folder_slug(context->month_label); !label.empty()) month_text += "-" + label;

  // These are six levels, the number that kSweptLevels holds; a deeper layout needs that constant
  // raised, or the sweep stops short of it.
  return "betriebe/" + business + "/belege/" + std::string(leaf) + "/" + std::to_string(context->year) + "/" +
         month_text;
}

fs::path join_relative(const fs::path& root, std::string_view relative) { return root / fs::path(relative); }

fs::path processed_folder_path(const fs::path& root, const std::optional<ReceiptFolderContext>& context) {
  return join_relative(root, receipt_folder(context, kProcessedLeaf));
}

fs::path error_folder_path(const fs::path& root, const std::optional<ReceiptFolderContext>& context) {
  return join_relative(root, receipt_folder(context, kErrorLeaf));
}

// The "/" of an absolute path counts as a name: "/data//x/./y/" gives "/", "data", "x", "y".
std::vector<std::string> path_names(const fs::path& path) {
  std::vector<std::string> names;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    names.push_back(part.native());
  }
  return names;
}

// Whole names are compared, so "/data/vault2" is not below "/data/vault". Equal paths give an
// empty list, not nullopt; a caller that needs something strictly below must test for that.
std::optional<std::vector<std::string>> names_below(const fs::path& base, const fs::path& path) {
  const std::vector<std::string> base_names = path_names(base);
  std::vector<std::string> names = path_names(path);
  if (names.size() < base_names.size()) return std::nullopt;
  for (size_t i = 0; i < base_names.size(); ++i)
    if (names[i] != base_names[i]) return std::nullopt;
  names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(base_names.size()));
  return names;
}

}  // namespace tolmek
