// JSON as the native side writes it: UTF-8 without a byte-order mark; only the quotation mark,
// the backslash and U+0000..U+001F escaped ("/" and everything outside ASCII unchanged); compact
// (no blank, no line break) for replies and the snapshot, or pretty (two blanks per level, LF,
// ": " after a key, no line break at the end) for the files of the data folder. Record fields are
// written in the order the caller gives them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolmek {

enum class JsonStyle { compact, pretty };

// Appends `text` as a JSON string. The writer cannot fail: a byte sequence that is not UTF-8
// (never produced by our own reader) is written as U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// The same without the quotation marks, for a long text written in pieces; cut it only between
// characters.
void append_json_string_content(std::string& out, std::string_view text);
std::string json_string(std::string_view text);
// The core of the above: writes the escaped text to `dst`, which must have room for
// escape_room(text.size()) bytes, and gives the end of what it wrote.
constexpr size_t escape_room(size_t text_size) { return 6 * text_size + 16; }
char* escape_json_content(char* dst, std::string_view text);
// The longest prefix of `text` of at most `limit` (at least 4) bytes that ends between two
// characters, for writing a long text in slices.
size_t cut_between_characters(std::string_view text, size_t limit);

// Appends the compact JSON list of the byte values of `bytes`: "[1,2,3]", "[]" for none.
void append_byte_list(std::string& out, std::string_view bytes);

// The length of `text` written as a JSON string, quotation marks included.
size_t json_string_size(std::string_view text);

// Whether `text` is a JSON object of strings exactly as this writer writes a map of texts: compact,
// no key twice, every key and value escaped as append_json_string escapes it (and so well-formed
// UTF-8). Such a text, read into a map and written again, gives the same members: it can be
// written as it is.
bool is_compact_text_map(std::string_view text);
// The size of such a map at the start of `text` (whatever follows it), or npos when there is none.
// With `keys`, they are given there as they stand in the text (escaped, without quotation marks),
// sorted.
size_t compact_text_map_size(std::string_view text, std::vector<std::string_view>* keys = nullptr);
// Whether `escaped`, the text between the quotation marks of a string escaped as this writer
// escapes it, read as that string is one JSON text (the stored books are JSON documents kept as
// strings). Checked over the escaped text as it stands, without an unescaped copy; any escape the
// writer does not make counts as not such a text.
bool is_escaped_json_text(std::string_view escaped);

// Writes one JSON value step by step; commas, line breaks and indentation come by themselves.
class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style = JsonStyle::compact) : style_(style) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& number(uint64_t value);
  JsonWriter& signed_number(int64_t value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // Any JSON value; the members of every object come in ascending byte order of their keys.
  JsonWriter& value(const nlohmann::json& value);
  // A list of byte values: "[1,2,3]" (compact), "[]" for none.
  JsonWriter& bytes(const std::vector<uint8_t>& bytes);

  // Room for a text of about this many bytes, for large records written in one piece.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);

  struct Level {
    bool first = true;
  };
  std::string out_;
  JsonStyle style_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace tolmek
