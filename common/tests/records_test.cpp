/*
 * Pins down how request records are read from JSON and how reply records are written, comparing
 * values, error messages and output text exactly. Two helpers pair the generic document reader
 * with one record's reader, and the tests feed them raw JSON in both accepted shapes: an object
 * with camelCase keys, or an array in field order. The refusal tests walk tables of a text and its
 * expected message. The writing test builds records in C++ and compares the resulting text, so
 * changing a key, a field's place or a message's wording fails here.
 */
#include "common/records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tolmek::DesktopProviderRequest;
using tolmek::ReceiptFolderContext;

tolmek::Outcome<ReceiptFolderContext> read_context(std::string_view text) {
  return tolmek::read_json_document<ReceiptFolderContext>(text, tolmek::read_receipt_folder_context);
}

tolmek::Outcome<DesktopProviderRequest> read_request(std::string_view text) {
  return tolmek::read_json_document<DesktopProviderRequest>(text, tolmek::read_desktop_provider_request);
}

TEST(ReceiptFolderContext, ObjectAndArrayForms) {
  // The unknown key `extra` is skipped together with its array value, and the umlauts come through
  // unchanged.
  auto object = read_context(
      R"({"businessId":"b1","businessName":"Müller & Söhne GmbH","year":2024,"month":3,"monthLabel":"März","extra":[1]})");
  ASSERT_TRUE(object.ok()) << object.message();
  EXPECT_EQ(object->business_id, "b1");
  EXPECT_EQ(object->business_name, "Müller & Söhne GmbH");
  EXPECT_EQ(object->year, 2024);
  EXPECT_EQ(object->month, 3);
  EXPECT_EQ(object->month_label, "März");

  // Array entries are taken by position. 255 is the highest month a u8 can hold, and -1 shows that
  // the year is signed.
  auto array = read_context(R"(["b1","Kiosk",-1,255,""])");
  ASSERT_TRUE(array.ok()) << array.message();
  EXPECT_EQ(array->year, -1);
  EXPECT_EQ(array->month, 255);
  // Month 0 is read as well: the reader checks the range of the number's type, 0 to 255, not the
  // calendar.
  EXPECT_TRUE(read_context(R"(["b1","Kiosk",2024,0,""])").ok());
}

TEST(ReceiptFolderContext, RefusedForms) {
  // A text here has a single thing wrong, so its message has one cause. The large numbers sit just
  // outside their types: 256 is one above the u8 maximum, 2147483648 one above the i32 maximum.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"businessId":"b","businessName":"n","year":2024,"month":3})", "missing field `monthLabel`"},
      {R"({"businessId":"b","businessName":"n","year":2024,"month":"3","monthLabel":"März"})",
       "invalid type: string \"3\", expected u8"},
      {R"({"businessId":"b","businessName":"n","year":2024,"month":256,"monthLabel":""})",
       "invalid value: integer `256`, expected u8"},
      {R"({"businessId":"b","businessName":"n","year":2024,"month":-1,"monthLabel":""})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"businessId":"b","businessName":"n","year":2147483648,"month":1,"monthLabel":""})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"businessId":null,"businessName":"n","year":2024,"month":1,"monthLabel":""})",
       "invalid type: null, expected a string"},
      {R"({"businessId":"b","businessId":"c","businessName":"n","year":2024,"month":1,"monthLabel":""})",
       "duplicate field `businessId`"},
      {R"(["b","n",2024,3])", "invalid length 4, expected struct ReceiptFolderContext with 5 elements"},
      {R"(["b","n",2024,3,"",""])", "invalid length 6, expected struct ReceiptFolderContext with 5 elements"},
      {R"("b")", "invalid type: string \"b\", expected struct ReceiptFolderContext"},
      {R"(7)", "invalid type: integer `7`, expected struct ReceiptFolderContext"},
      {R"(true)", "invalid type: boolean `true`, expected struct ReceiptFolderContext"},
  };
  for (const auto& [text, error] : cases) {
    auto outcome = read_context(text);
    // Ends the test at the first text that is accepted, so a message is compared only after a
    // refusal; the text is printed to show which row failed.
    ASSERT_FALSE(outcome.ok()) << text;
    EXPECT_EQ(outcome.message(), error) << text;
  }
}

TEST(DesktopProviderRequest, ObjectAndArrayForms) {
  // The address keeps its outer spaces: reading does not trim it.
  auto full = read_request(
      R"({"endpointUrl":" https://x.test/api ","bearerToken":"t","timeoutMs":5000,"payload":{"b":1,"a":null},"other":1})");
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_EQ(full->endpoint_url, " https://x.test/api ");
  EXPECT_EQ(full->bearer_token, "t");
  EXPECT_EQ(full->timeout_ms, 5000u);
  // Parsed values are compared, so the different key order in the two texts does not matter.
  EXPECT_EQ(full->payload, nlohmann::json::parse(R"({"a":null,"b":1})"));

  // An explicit null leaves an optional field empty, while for the required `payload` null is a
  // value of its own; leaving that key out is refused in the next test.
  auto bare = read_request(R"({"endpointUrl":"","payload":null,"bearerToken":null,"timeoutMs":null})");
  ASSERT_TRUE(bare.ok()) << bare.message();
  EXPECT_FALSE(bare->bearer_token);
  EXPECT_FALSE(bare->timeout_ms);
  EXPECT_TRUE(bare->payload.is_null());

  // The timeout is 2^64 − 1, the highest u64. The null holds the token's place, since entries are
  // told apart by position alone.
  auto array = read_request(R"(["u",null,18446744073709551615,[1]])");
  ASSERT_TRUE(array.ok()) << array.message();
  EXPECT_EQ(array->timeout_ms, 18446744073709551615u);
  EXPECT_EQ(array->payload, nlohmann::json::parse("[1]"));
}

TEST(DesktopProviderRequest, RefusedForms) {
  // A number is judged by its spelling, not its value: 5000.0 and 5e3 are whole, yet count as
  // floating point, and the message quotes them as written. An array needs all four entries, even
  // where the optional ones are null.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"endpointUrl":"u","payload":1,"timeoutMs":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"endpointUrl":"u","payload":1,"timeoutMs":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"endpointUrl":"u","payload":1,"timeoutMs":5000.0})",
       "invalid type: floating point `5000.0`, expected u64"},
      {R"({"endpointUrl":"u","payload":1,"timeoutMs":5e3})", "invalid type: floating point `5e3`, expected u64"},
      {R"({"endpointUrl":"u","payload":1,"timeoutMs":"5000"})", "invalid type: string \"5000\", expected u64"},
      {R"({"endpointUrl":"u"})", "missing field `payload`"},
      {R"({"endpointUrl":"u","endpointUrl":"v","payload":1})", "duplicate field `endpointUrl`"},
      {R"({"endpointUrl":"u","payload":1,"bearerToken":5})", "invalid type: integer `5`, expected a string"},
      {R"(["u",null,null])", "invalid length 3, expected struct DesktopProviderRequest with 4 elements"},
      {R"(["u",null,null,1,2])", "invalid length 5, expected struct DesktopProviderRequest with 4 elements"},
      {R"(null)", "invalid type: null, expected struct DesktopProviderRequest"},
  };
  for (const auto& [text, error] : cases) {
    auto outcome = read_request(text);
    ASSERT_FALSE(outcome.ok()) << text;
    EXPECT_EQ(outcome.message(), error) << text;
  }
}

TEST(ReplyRecords, FieldsInTheirOrder) {
  tolmek::LocalVaultFile file{"id-1", "receipt", "Beleg März.pdf", "application/pdf", 3, "2024-03-01T10:00:00Z",
                              "belege/verarbeitet/id-1-beleg-m-rz.pdf", "C:\\Daten\\x.pdf", std::nullopt};
  // The empty fingerprint is written as null instead of being left out. JSON escaping doubles the
  // backslashes of the path, while the umlaut stays plain UTF-8.
  EXPECT_EQ(tolmek::to_compact_json(file),
            R"({"id":"id-1","kind":"receipt","file_name":"Beleg März.pdf","mime_type":"application/pdf","size":3,)"
            R"("created_at":"2024-03-01T10:00:00Z","rel_path":"belege/verarbeitet/id-1-beleg-m-rz.pdf",)"
            R"("absolute_path":"C:\\Daten\\x.pdf","fingerprint":null})");
  EXPECT_EQ(tolmek::to_compact_json(std::vector<tolmek::LocalVaultFile>{}), "[]");

  tolmek::LocalVaultStatus status{true, "/home/u/TOLMEK", {"belege", "backups"}, "TOLMEK-Datenordner wurde vorbereitet."};
  EXPECT_EQ(tolmek::to_compact_json(status),
            R"({"configured":true,"root_path":"/home/u/TOLMEK","folders":["belege","backups"],)"
            R"("message":"TOLMEK-Datenordner wurde vorbereitet."})");

  tolmek::ReceiptInboxEntry entry{"a.pdf", "application/pdf", 3, "0", "/x/a.pdf", "3-e71fa2190541574b"};
  EXPECT_EQ(tolmek::to_compact_json(std::vector{entry}),
            R"([{"file_name":"a.pdf","mime_type":"application/pdf","size":3,"modified_at":"0",)"
            R"("absolute_path":"/x/a.pdf","fingerprint":"3-e71fa2190541574b"}])");

  EXPECT_EQ(tolmek::to_compact_json(tolmek::PdfTextResult{"", {"PDF-Datei ist leer."}}),
            R"({"text":"","warnings":["PDF-Datei ist leer."]})");

  // The record's own fields keep their fixed order, but the payload's keys come out sorted,
  // `message` before `ok`, because nlohmann::json orders object keys. `ok` and `status` are
  // written as given, neither derived from the other.
  tolmek::DesktopProviderResponse response{false, 204, nlohmann::json::parse(R"({"ok":false,"message":"m"})"),
                                           "Provider antwortete mit Status 204."};
  EXPECT_EQ(tolmek::to_compact_json(response),
            R"({"ok":false,"status":204,"payload":{"message":"m","ok":false},"message":"Provider antwortete mit Status 204."})");
  EXPECT_EQ(tolmek::to_compact_json(tolmek::DesktopProviderResponse{true, 200, nullptr, std::nullopt}),
            R"({"ok":true,"status":200,"payload":null,"message":null})");

  // Pretty style indents by two spaces a level and ends without a line break. The fingerprint is
  // filled in first, so this output also covers an optional that holds a value.
  tolmek::JsonWriter pretty(tolmek::JsonStyle::pretty);
  file.fingerprint = "3-e71fa2190541574b";
  tolmek::write_json(pretty, std::vector{file});
  EXPECT_EQ(pretty.text(),
            "[\n  {\n    \"id\": \"id-1\",\n    \"kind\": \"receipt\",\n    \"file_name\": \"Beleg März.pdf\",\n"
            "    \"mime_type\": \"application/pdf\",\n    \"size\": 3,\n    \"created_at\": \"2024-03-01T10:00:00Z\",\n"
            "    \"rel_path\": \"belege/verarbeitet/id-1-beleg-m-rz.pdf\",\n    \"absolute_path\": \"C:\\\\Daten\\\\x.pdf\",\n"
            "    \"fingerprint\": \"3-e71fa2190541574b\"\n  }\n]");
}

}  // namespace
