// The bodies of the data-folder and receipt-inbox commands, one plain function per command. The
// router reads the arguments and passes them in the command table's reading order (`app` first
// where the table lists it); each body gives its reply value or one German message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.hpp"
#include "common/records.hpp"
#include "common/command.hpp"
#include "common/desktop.hpp"

namespace tolmek {

Outcome<LocalVaultFile> claim_receipt_inbox_file(
    const AppHandle& app, const std::optional<std::string>& root_path,
    const std::optional<ReceiptFolderContext>& receipt_context,
    const std::optional<std::vector<std::string>>& active_receipt_fingerprints, const std::string& id,
    const std::string& absolute_path, const std::string& file_name, const std::string& mime_type,
    const std::string& created_at);

// Reply: null.
Outcome<Nothing> clear_local_vault_files(const AppHandle& app, const std::optional<std::string>& root_path);

Outcome<LocalVaultStatus> get_local_vault_status(const AppHandle& app,
                                                 const std::optional<std::string>& root_path);

Outcome<std::vector<LocalVaultFile>> list_local_vault_files(const AppHandle& app,
                                                            const std::optional<std::string>& root_path);

Outcome<std::vector<ReceiptInboxEntry>> list_receipt_inbox_files(
    const AppHandle& app, const std::optional<std::string>& root_path,
    const std::optional<ReceiptFolderContext>& receipt_context,
    const std::optional<std::vector<std::string>>& active_receipt_fingerprints);

Outcome<LocalVaultFile> move_local_vault_file(const AppHandle& app, const std::optional<std::string>& root_path,
                                              const std::optional<ReceiptFolderContext>& receipt_context,
                                              const std::string& id, const std::string& destination);

// Reply: the inbox folder's path as text. The folder is opened through `desktop`.
Outcome<std::string> open_receipt_inbox_folder(const AppHandle& app, const Desktop& desktop,
                                               const std::optional<std::string>& root_path,
                                               const std::optional<ReceiptFolderContext>& receipt_context);

Outcome<LocalVaultStatus> prepare_local_vault(const AppHandle& app, const std::optional<std::string>& root_path);

Outcome<LocalVaultFile> save_local_vault_file(const AppHandle& app, const std::optional<std::string>& root_path,
                                              const std::optional<ReceiptFolderContext>& receipt_context,
                                              const std::string& id, const std::string& kind,
                                              const std::string& file_name, const std::string& mime_type,
                                              const std::string& created_at, std::span<const uint8_t> bytes);

}  // namespace tolmek
