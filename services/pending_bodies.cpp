// Stand-ins for the provider relay and document tools until they are built: each answers that
// its function is not available yet, so the router, its argument checks and the front end's
// fallbacks work.
#include "services/services_commands.hpp"

namespace tolmek {

namespace {

Failure not_available() { return Failure{"Diese Funktion ist in dieser Version noch nicht verfügbar."}; }

}  // namespace

Outcome<PdfTextResult> extract_pdf_text(std::span<const uint8_t>) { return not_available(); }

Outcome<Nothing> open_target(const std::string& target) { return open_with_system(target); }

Outcome<Nothing> open_with_system(const std::string&) { return not_available(); }

Outcome<DesktopProviderResponse> post_desktop_provider_request(const DesktopProviderRequest&) {
  return not_available();
}

Outcome<std::vector<uint8_t>> read_local_binary_file(const std::string&) { return not_available(); }

Outcome<Nothing> reveal_file_in_folder(const std::string&) { return not_available(); }

Outcome<std::string> write_download_file(const AppHandle&, const std::string&, std::span<const uint8_t>) {
  return not_available();
}

}  // namespace tolmek
