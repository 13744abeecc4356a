#include "common/json_writer.hpp"

#include <charconv>

#include "common/json_scan.hpp"
#include "common/text.hpp"

namespace tolmek {

namespace {

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  size_t run = 0;
  size_t pos = 0;
  while (true) {
    pos = json_scan::next_special_byte(text, pos);
    if (pos >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      const Utf8Char decoded = decode_utf8(text, pos);
      if (decoded.valid) {
        pos += decoded.length;
        continue;
      }
      out.append(text.substr(run, pos - run));
      out += "\xEF\xBF\xBD";
      pos += decoded.length;
      run = pos;
      continue;
    }
    out.append(text.substr(run, pos - run));
    append_escape(out, c);
    run = ++pos;
  }
  out.append(text.substr(run));
  out += '"';
}

size_t json_string_size(std::string_view text) {
  size_t size = text.size() + 2;
  size_t pos = 0;
  while ((pos = json_scan::next_special_byte(text, pos)) < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      const Utf8Char decoded = decode_utf8(text, pos);
      if (!decoded.valid) size += 3 - decoded.length;  // becomes U+FFFD
      pos += decoded.length;
      continue;
    }
    const bool short_escape = c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    size += short_escape ? 1 : 5;
    ++pos;
  }
  return size;
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(json_string_size(text));
  append_json_string(out, text);
  return out;
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.first) out_ += ',';
  level.first = false;
  if (style_ == JsonStyle::pretty) {
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
  }
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  levels_.push_back({});
}

void JsonWriter::close(char bracket) {
  const bool empty = levels_.back().first;
  levels_.pop_back();
  if (style_ == JsonStyle::pretty && !empty) {
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
  }
  out_ += bracket;
}

JsonWriter& JsonWriter::begin_object() { open('{'); return *this; }
JsonWriter& JsonWriter::end_object() { close('}'); return *this; }
JsonWriter& JsonWriter::begin_array() { open('['); return *this; }
JsonWriter& JsonWriter::end_array() { close(']'); return *this; }

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += style_ == JsonStyle::pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::number(uint64_t value) {
  before_value();
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
  return *this;
}

JsonWriter& JsonWriter::signed_number(int64_t value) {
  before_value();
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object:
      // nlohmann::json keeps its members in a std::map, ordered by the keys' bytes.
      begin_object();
      for (const auto& [name, member] : value.items()) {
        key(name);
        this->value(member);
      }
      return end_object();
    case Type::array:
      begin_array();
      for (const auto& element : value) this->value(element);
      return end_array();
    case Type::string:
      return string(value.get_ref<const std::string&>());
    case Type::boolean:
      return boolean(value.get<bool>());
    case Type::number_unsigned:
      return number(value.get<uint64_t>());
    case Type::number_integer:
      return signed_number(value.get<int64_t>());
    case Type::number_float:
      before_value();
      out_ += value.dump();  // shortest text that reads back as the same double
      return *this;
    default:
      return null();
  }
}

JsonWriter& JsonWriter::bytes(const std::vector<uint8_t>& bytes) {
  before_value();
  out_.reserve(out_.size() + bytes.size() * 4 + 2);
  out_ += '[';
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out_ += ',';
    auto end = std::to_chars(digits, digits + sizeof digits, bytes[i]).ptr;
    out_.append(digits, end);
  }
  out_ += ']';
  return *this;
}

}  // namespace tolmek
