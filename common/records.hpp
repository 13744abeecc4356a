// The records that cross the command boundary, shared by the router and the command bodies:
// the two argument records that the native side only reads (`ReceiptFolderContext`,
// `DesktopProviderRequest`) with their readers, and the reply records that it only writes, with
// writers that put the fields in their fixed order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"

namespace tolmek {

// The business and month a receipt belongs to (argument `receiptContext`).
struct ReceiptFolderContext {
  std::string business_id;    // businessId
  std::string business_name;  // businessName
  int32_t year = 0;
  uint8_t month = 0;          // any of 0..255 is read; the folder rule brings it into 1..12
  std::string month_label;    // monthLabel
};

// One extraction request (argument `request`).
struct DesktopProviderRequest {
  std::string endpoint_url;                 // endpointUrl
  std::optional<std::string> bearer_token;  // bearerToken: absent or null is none
  std::optional<uint64_t> timeout_ms;       // timeoutMs: absent or null is none
  nlohmann::json payload;                   // any value, null included
};

// One file of the data folder as the file index and the commands hold it.
struct LocalVaultFile {
  std::string id;
  std::string kind;
  std::string file_name;
  std::string mime_type;
  uint64_t size = 0;
  std::string created_at;
  std::string rel_path;
  std::string absolute_path;
  std::optional<std::string> fingerprint;  // written as null when absent
};

// The data folder's state.
struct LocalVaultStatus {
  bool configured = false;
  std::string root_path;
  std::vector<std::string> folders;
  std::string message;
};

// One file waiting in a receipt inbox.
struct ReceiptInboxEntry {
  std::string file_name;
  std::string mime_type;
  uint64_t size = 0;
  std::string modified_at;
  std::string absolute_path;
  std::string fingerprint;  // empty when the file could not be read
  // Why the file could not be read; written only then, after the other fields.
  std::optional<std::string> warning = std::nullopt;
};

// The text layer of a PDF file.
struct PdfTextResult {
  std::string text;
  std::vector<std::string> warnings;
};

// The provider relay's answer.
struct DesktopProviderResponse {
  bool ok = false;
  uint16_t status = 0;
  nlohmann::json payload;              // null when there is none
  std::optional<std::string> message;  // written as null when absent
};

// Readers of the argument records; the reader stands on the value. They throw JsonReadError
// with texts that name the record ("struct ReceiptFolderContext", "... with 5 elements").
ReceiptFolderContext read_receipt_folder_context(JsonReader& reader);
DesktopProviderRequest read_desktop_provider_request(JsonReader& reader);

// Writers of the reply records, in either style. The snake_case records keep their names.
void write_json(JsonWriter& out, const LocalVaultFile& file);
void write_json(JsonWriter& out, const LocalVaultStatus& status);
void write_json(JsonWriter& out, const ReceiptInboxEntry& entry);
void write_json(JsonWriter& out, const PdfTextResult& result);
void write_json(JsonWriter& out, const DesktopProviderResponse& response);

// A list of records as one JSON array, "[]" when empty.
template <class Record>
void write_json(JsonWriter& out, const std::vector<Record>& records) {
  out.begin_array();
  for (const Record& record : records) write_json(out, record);
  out.end_array();
}

// The compact JSON text of one record or list (the command replies).
template <class Record>
std::string to_compact_json(const Record& record) {
  JsonWriter out(JsonStyle::compact);
  write_json(out, record);
  return out.take();
}

}  // namespace tolmek
