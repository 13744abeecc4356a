// Stand-ins for the data-folder bodies until they are built: each answers that its function is
// not available yet, so the router, its argument checks and the front end's error roads work.
#include "vault/vault_commands.hpp"

namespace tolmek {

namespace {

// Returns a bare Failure, which each function below converts to its own Outcome type, so one text
// serves results as different as a file, a list and a string.
Failure not_available() { return Failure{"Diese Funktion des Datenordners ist noch nicht verfügbar."}; }

}  // namespace

// The parameters have no names because none is read: the answer is the same whatever the
// arguments.
Outcome<LocalVaultFile> claim_receipt_inbox_file(const AppHandle&, const std::optional<std::string>&,
                                                 const std::optional<ReceiptFolderContext>&,
                                                 const std::optional<std::vector<std::string>>&,
                                                 const std::string&, const std::string&, const std::string&,
                                                 const std::string&, const std::string&) {
  return not_available();
}

// Success would tell the caller that the files are gone, so the answer has to be a failure.
Outcome<Nothing> clear_local_vault_files(const AppHandle&, const std::optional<std::string>&) {
  return not_available();
}

// This is not a status with `configured` false, which would say that the folder was looked at and
// found unprepared.
Outcome<LocalVaultStatus> get_local_vault_status(const AppHandle&, const std::optional<std::string>&) {
  return not_available();
}

// An empty list would read as a folder without files; the failure keeps the two apart.
Outcome<std::vector<LocalVaultFile>> list_local_vault_files(const AppHandle&, const std::optional<std::string>&) {
  return not_available();
}

Outcome<std::vector<ReceiptInboxEntry>> list_receipt_inbox_files(const AppHandle&,
                                                                 const std::optional<std::string>&,
                                                                 const std::optional<ReceiptFolderContext>&,
                                                                 const std::optional<std::vector<std::string>>&) {
  return not_available();
}

// The file stays where it is, and its index entry is unchanged.
Outcome<LocalVaultFile> move_local_vault_file(const AppHandle&, const std::optional<std::string>&,
                                              const std::optional<ReceiptFolderContext>&, const std::string&,
                                              const std::string&) {
  return not_available();
}

Outcome<std::string> open_receipt_inbox_folder(const AppHandle&, const std::optional<std::string>&,
                                               const std::optional<ReceiptFolderContext>&) {
  return not_available();
}

// No folder is created and no marker written, so a caller cannot count on the root existing
// afterwards.
Outcome<LocalVaultStatus> prepare_local_vault(const AppHandle&, const std::optional<std::string>&) {
  return not_available();
}

// The span only views the caller's bytes. Nothing is stored from it, so the caller still holds the
// sole copy after the failure.
Outcome<LocalVaultFile> save_local_vault_file(const AppHandle&, const std::optional<std::string>&,
                                              const std::optional<ReceiptFolderContext>&, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&, std::span<const uint8_t>) {
  return not_available();
}

}  // namespace tolmek
