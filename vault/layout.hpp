// What every command of the data folder shares: where the root lies, the nine fixed sub-folders
// and how they are created, the receipt folder of a business and month, and paths compared as
// paths. Plain functions without state: each command resolves its root anew.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.hpp"
#include "common/records.hpp"
#include "common/command.hpp"

namespace tolmek {

// The folder table, in the order in which it is created, checked, cleared and answered.
inline constexpr std::array<std::string_view, 9> kVaultFolders = {
    "belege", "belege/eingang", "belege/verarbeitet", "belege/fehler", "kontoauszuege",
    "office", "logos", "exporte", "backups"};

inline constexpr std::string_view kVaultMarkerName = ".tolmek-vault.json";
inline constexpr std::string_view kVaultIndexName = ".tolmek-files.json";

// The leaves of a business's receipt folders.
inline constexpr std::string_view kInboxLeaf = "eingang";
inline constexpr std::string_view kProcessedLeaf = "verarbeitet";
inline constexpr std::string_view kErrorLeaf = "fehler";

std::vector<std::string> vault_folder_names();

// `rootPath` with white space trimmed when anything is left, else "TOLMEK" in the application's
// own data folder. Nothing is created.
Outcome<std::filesystem::path> resolve_vault_root(const AppHandle& app,
                                                  const std::optional<std::string>& root_path);

// Creates the root and the nine table folders with their missing parents.
Outcome<Nothing> ensure_vault_folders(const std::filesystem::path& root);

// The root resolved, with the root and the nine table folders created: where every command that
// prepares the folder, or stores, moves or takes in files, begins.
Outcome<std::filesystem::path> prepared_vault_root(const AppHandle& app, const std::optional<std::string>& root_path);

// "belege/<leaf>" without a context, else "betriebe/{business}/belege/{leaf}/{year}/{month}".
std::string receipt_folder(const std::optional<ReceiptFolderContext>& context, std::string_view leaf);

// The root joined with a relative folder text ("/" inside the text separates folders too).
std::filesystem::path join_relative(const std::filesystem::path& root, std::string_view relative);

std::filesystem::path processed_folder_path(const std::filesystem::path& root,
                                            const std::optional<ReceiptFolderContext>& context);
std::filesystem::path error_folder_path(const std::filesystem::path& root,
                                        const std::optional<ReceiptFolderContext>& context);

// The names along a path, as the system resolves them lexically: empty names (a doubled or a
// trailing separator) and "." say nothing and are left out; ".." stays.
std::vector<std::string> path_names(const std::filesystem::path& path);

// The names of `path` that follow those of `base`, when `path` begins with all of them.
std::optional<std::vector<std::string>> names_below(const std::filesystem::path& base,
                                                    const std::filesystem::path& path);

}  // namespace tolmek
