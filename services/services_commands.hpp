// The bodies of the provider relay and the document tools, one plain function per command (the
// two download commands share `write_download_file`). The router reads the arguments and passes
// them in the command table's reading order; each body gives its reply value or one German
// message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/outcome.hpp"
#include "common/records.hpp"
#include "common/command.hpp"
#include "common/desktop.hpp"

namespace tolmek {

Outcome<PdfTextResult> extract_pdf_text(std::span<const uint8_t> bytes);

// The body of open_file_path: opens a file or folder (or whatever else it is given) with the
// system's open action. Reply true.
Outcome<Nothing> open_target(const Desktop& desktop, const std::string& target);

// The body of open_external_target: only http:, https:, mailto: and tel: addresses are opened;
// any other target is refused without reaching the system. Reply true.
Outcome<Nothing> open_external_target(const Desktop& desktop, const std::string& target);

// Hands a target to the system's open action; also used by open_receipt_inbox_folder.
Outcome<Nothing> open_with_system(const Desktop& desktop, const std::string& target);

// Blocking: the router calls it on a worker thread of its own (one per request) and hands the
// result back to the caller's main loop; it must share nothing with other calls.
Outcome<DesktopProviderResponse> post_desktop_provider_request(const DesktopProviderRequest& request);

// Reply: the file's bytes.
Outcome<std::vector<uint8_t>> read_local_binary_file(const std::string& path);

// Reply: true.
Outcome<Nothing> reveal_file_in_folder(const Desktop& desktop, const std::string& path);

// The body of write_download_binary_file (with `bytes`) and write_download_text_file (with the
// UTF-8 bytes of `contents`). Reply: the written file's full path as text.
Outcome<std::string> write_download_file(const AppHandle& app, const std::string& file_name,
                                         std::span<const uint8_t> bytes);

}  // namespace tolmek
