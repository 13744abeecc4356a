// The strict JSON reader for everything that comes from outside (command arguments, the snapshot
// file, the file index). It reads one JSON text in UTF-8 with only blanks, tabs, LF and CR around
// the value (a byte-order mark is refused), caps the nesting depth so that deep input is an error
// and never a crash, reads byte arrays straight into bytes, and reads records in their object
// and array forms with a field given twice refused. Inside a map of texts or an arbitrary value
// a key given twice is no error: the later value wins.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.hpp"

namespace tolmek {

// How the long runs of small integers in byte arrays are read: element by element only, or in
// blocks of 16 or 32 bytes with the processor's vector instructions. The fastest that the
// processor offers is chosen when first needed; each gives the same values and the same errors.
enum class IntegerListScan { by_element, sse2, avx2 };
IntegerListScan integer_list_scan();
// Reads with `scan` from now on (for tests); false, with nothing changed, when this processor or
// build lacks it.
bool use_integer_list_scan(IntegerListScan scan);

// A map of text keys to text values (`values`, `legacyValues`).
using TextMap = std::map<std::string, std::string>;

enum class JsonKind { null, boolean, number, string, array, object };

// Thrown inside the reader; the functions that take outside text turn it into a Failure whose
// message describes what was found and what was expected.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonReader {
 public:
  static constexpr size_t kMaxDepth = 128;

  explicit JsonReader(std::string_view text) : text_(text) {}

  // The whole text: refuses a byte-order mark before the value ...
  void begin_document();
  // ... and anything but white space after it.
  void end_document();

  JsonKind peek();
  // Checks one value and passes over it; gives the value's text.
  std::string_view skip();

  void read_null();
  std::string read_string(std::string_view expected = "a string");
  bool read_bool(std::string_view expected = "a boolean");
  // An integer written with digits only (an optional "-" for signed ones), within the range.
  uint64_t read_unsigned(uint64_t max, std::string_view expected);
  int64_t read_signed(int64_t min, int64_t max, std::string_view expected);
  // An array of integers 0..255, one byte each; no JSON value is built per element.
  void read_bytes(std::vector<uint8_t>& out);
  // An object whose member values are all strings; a key given twice keeps its later value.
  void read_text_map(TextMap& out);
  // Standing on an array: when it is a plain list of integers 0..255 (no blanks inside numbers,
  // no fractions), reads it into `out`, gives its text and moves past it; otherwise gives
  // nothing and stands where it stood. One pass over the text either way it succeeds.
  std::optional<std::string_view> read_plain_byte_list(std::vector<uint8_t>& out);
  // Standing on a value: when it is a map of texts in the JSON writer's own form
  // (is_compact_text_map), gives its text and moves past it; otherwise gives nothing and stands
  // where it stood.
  // With `keys`, the map's keys as compact_text_map_size gives them.
  std::optional<std::string_view> read_compact_text_map(std::vector<std::string_view>* keys = nullptr);
  // Checks such an object without keeping its values.
  void skip_text_map();
  // An array of strings.
  std::vector<std::string> read_text_list();
  // Any value (numbers as integers where they are integers).
  nlohmann::json read_any();

  // Containers, element by element.
  void begin_object(std::string_view expected = "a map");
  bool next_member(std::string& key);  // false after the closing brace
  void begin_array(std::string_view expected = "a sequence");
  bool next_element();  // false after the closing bracket

  // Throws "invalid type: <what is here>, expected <expected>".
  [[noreturn]] void type_error(std::string_view expected);
  // Throws "invalid value: <what is here>, expected <expected>".
  [[noreturn]] void value_error(std::string_view expected);

 private:
  void skip_white_space();
  [[noreturn]] void syntax_error(std::string_view what);
  char current();
  std::string describe_here();
  std::string_view scan_number();
  void scan_string(std::string* out);
  uint32_t scan_hex4();
  void enter();
  void leave() { --depth_; first_.pop_back(); }
  // Before a member or an element: false, with the container left, at its `close`; otherwise
  // past the comma that must stand between two of them. `end_of_text` names a text that ends
  // inside the container.
  bool next_item(char close, std::string_view end_of_text);
  template <class Each>
  void plain_integers(uint64_t max, Each&& each);
  void skip_plain_integers();

  std::string_view text_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  std::vector<bool> first_;  // per open container: no member read yet
};

// A record with named fields, in its object form (fields by name, in any order, other names
// skipped, a field given twice refused) or its array form (exactly one value per field, in field
// order). `read_field(i, reader)` reads field i with the reader standing on its value.
// `may_be_missing(i)` tells which fields the object form may leave out.
struct RecordShape {
  std::string_view name;  // as in "struct ReceiptFolderContext"
  std::span<const std::string_view> fields;
  std::function<bool(size_t)> may_be_missing = {};
};
void read_record(JsonReader& reader, const RecordShape& shape,
                 const std::function<void(size_t, JsonReader&)>& read_field);

// Runs `read` over a whole JSON text (begin_document .. end_document); a JsonReadError becomes a
// Failure with the reader's description.
template <class T, class Read>
Outcome<T> read_json_document(std::string_view text, Read&& read) {
  try {
    JsonReader reader(text);
    reader.begin_document();
    T value = read(reader);
    reader.end_document();
    return value;
  } catch (const JsonReadError& error) {
    return Failure{error.what()};
  }
}

}  // namespace tolmek
