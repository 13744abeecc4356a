/*
 * Turns two argument records from JSON into structs and writes five reply records as JSON. Each
 * reader hands read_record a table of key names and a callback, which receives a key's position in
 * that table and stores the value in the matching struct member. The writers stream straight into
 * the caller's JsonWriter, so the order of their statements is the order of the keys in the reply.
 */
#include "common/records.hpp"

#include <limits>
#include <string_view>

namespace tolmek {

namespace {

// A name's position here is its case number in the reader's switch, so "month" is case 3.
// Reordering or inserting a name means renumbering the cases.
constexpr std::string_view kContextFields[] = {"businessId", "businessName", "year", "month",
                                               "monthLabel"};
constexpr std::string_view kRequestFields[] = {"endpointUrl", "bearerToken", "timeoutMs", "payload"};

// The caller has already written the key, so exactly one value must follow, with or without a
// text.
void write_optional_string(JsonWriter& out, const std::optional<std::string>& text) {
  if (text) out.string(*text);
  else out.null();
}

}  // namespace

ReceiptFolderContext read_receipt_folder_context(JsonReader& reader) {
  ReceiptFolderContext context;
  read_record(reader, {"ReceiptFolderContext", kContextFields}, [&](size_t field, JsonReader& r) {
    switch (field) {
      case 0: context.business_id = r.read_string(); break;
      case 1: context.business_name = r.read_string(); break;
      case 2:
        // The limits are those of the target type, so a value within them survives the cast
        // unchanged.
        context.year = static_cast<int32_t>(r.read_signed(std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max(), "i32"));
        break;
      case 3: context.month = static_cast<uint8_t>(r.read_unsigned(255, "u8")); break;
      case 4: context.month_label = r.read_string(); break;
    }
  });
  return context;
}

DesktopProviderRequest read_desktop_provider_request(JsonReader& reader) {
  DesktopProviderRequest request;
  // Marks bearerToken (1) and timeoutMs (2) as the fields that may be missing; their members then
  // stay nullopt.
  const RecordShape shape{"DesktopProviderRequest", kRequestFields,
                          [](size_t field) { return field == 1 || field == 2; }};
  read_record(reader, shape, [&](size_t field, JsonReader& r) {
    switch (field) {
      case 0: request.endpoint_url = r.read_string(); break;
      case 1:
        // A null still has to be consumed before the next field; the member keeps nullopt, so null
        // and a missing key end alike.
        if (r.peek() == JsonKind::null) r.skip();
        else request.bearer_token = r.read_string();
        break;
      case 2:
        if (r.peek() == JsonKind::null) r.skip();
        else request.timeout_ms = r.read_unsigned(std::numeric_limits<uint64_t>::max(), "u64");
        break;
      case 3: request.payload = r.read_any(); break;
    }
  });
  return request;
}

void write_json(JsonWriter& out, const LocalVaultFile& file) {
  out.begin_object();
  out.key("id").string(file.id);
  out.key("kind").string(file.kind);
  out.key("file_name").string(file.file_name);
  out.key("mime_type").string(file.mime_type);
  out.key("size").number(file.size);
  out.key("created_at").string(file.created_at);
  out.key("rel_path").string(file.rel_path);
  out.key("absolute_path").string(file.absolute_path);
  out.key("fingerprint");
  write_optional_string(out, file.fingerprint);
  out.end_object();
}

void write_json(JsonWriter& out, const LocalVaultStatus& status) {
  out.begin_object();
  out.key("configured").boolean(status.configured);
  out.key("root_path").string(status.root_path);
  out.key("folders").begin_array();
  for (const std::string& folder : status.folders) out.string(folder);
  out.end_array();
  out.key("message").string(status.message);
  out.end_object();
}

void write_json(JsonWriter& out, const ReceiptInboxEntry& entry) {
  out.begin_object();
  out.key("file_name").string(entry.file_name);
  out.key("mime_type").string(entry.mime_type);
  out.key("size").number(entry.size);
  out.key("modified_at").string(entry.modified_at);
  out.key("absolute_path").string(entry.absolute_path);
  out.key("fingerprint").string(entry.fingerprint);
  // Unlike the fingerprint of a LocalVaultFile, an absent warning leaves out the key itself
  // instead of writing null.
  if (entry.warning) out.key("warning").string(*entry.warning);
  out.end_object();
}

void write_json(JsonWriter& out, const PdfTextResult& result) {
  out.begin_object();
  out.key("text").string(result.text);
  out.key("warnings").begin_array();
  for (const std::string& warning : result.warnings) out.string(warning);
  out.end_array();
  out.end_object();
}

void write_json(JsonWriter& out, const DesktopProviderResponse& response) {
  out.begin_object();
  out.key("ok").boolean(response.ok);
  out.key("status").number(response.status);
  // A payload that was never set is JSON null, so the key appears in either case.
  out.key("payload").value(response.payload);
  out.key("message");
  write_optional_string(out, response.message);
  out.end_object();
}

}  // namespace tolmek
