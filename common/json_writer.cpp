#include "common/json_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/json_scan.hpp"
#include "common/text.hpp"

namespace tolmek {

namespace {

// Writes the escape of `c` (below 0x20, '"' or '\\') and gives the end.
char* write_escape(char* dst, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  dst[0] = '\\';
  if (const char letter = json_scan::kEscapeLetter[c]) {
    dst[1] = letter;
    return dst + 2;
  }
  std::memcpy(dst + 1, "u00", 3);
  dst[4] = kHex[c >> 4];
  dst[5] = kHex[c & 0xF];
  return dst + 6;
}

// Handles the byte at `p` that needs a look; gives the next source position and moves `dst`.
const char* write_special(const char* p, const char* end, char*& dst) {
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x80) {
    dst = write_escape(dst, c);
    return p + 1;
  }
  const Utf8Char decoded = decode_utf8(std::string_view(p, static_cast<size_t>(end - p)), 0);
  if (decoded.valid) {
    std::memcpy(dst, p, decoded.length);
  } else {
    std::memcpy(dst, "\xEF\xBF\xBD", 3);
  }
  dst += decoded.valid ? decoded.length : 3;
  return p + decoded.length;
}

// The integer in decimal digits, with a "-" when it is negative.
template <class Int>
void append_integer(std::string& out, Int value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_json_string_content(out, text);
  out += '"';
}

size_t cut_between_characters(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t cut = limit;
  while (cut > limit - 3 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

char* escape_json_content(char* dst, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time. Every flagged byte of a block is handled in turn: the bytes before
  // it are copied with one (partly unused) 16-byte store, then its escape is written. The loads
  // and stores may reach 16 bytes past what they need, hence the 32 bytes kept back at the end
  // and the room of 16 bytes past the output.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(0x20);
  const auto copy16 = [](char* to, const char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  };
  while (end - p >= 32) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed "less than a blank" also takes every byte from 0x80 up: the starts and the other
    // bytes of characters outside ASCII, which are checked one character at a time.
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(block, blank),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    unsigned done = 0;  // bytes of the block already written
    while (mask) {
      const auto bit = static_cast<unsigned>(std::countr_zero(mask));
      if (static_cast<unsigned char>(p[bit]) >= 0x80) {
        // A well-formed character inside the block stays in the run of bytes copied as they are.
        const Utf8Char c = decode_utf8(std::string_view(p, static_cast<size_t>(end - p)), bit);
        if (c.valid && bit + c.length <= 16) {
          mask &= ~(((1u << c.length) - 1) << bit);
          continue;
        }
      }
      copy16(dst, p + done);
      dst += bit - done;
      const char* after = write_special(p + bit, end, dst);
      done = static_cast<unsigned>(after - p);
      if (done >= 16) break;  // a character that reaches into the next block
      mask &= ~0u << done;
    }
    if (done < 16) {
      copy16(dst, p + done);
      dst += 16 - done;
      done = 16;
    }
    p += done;
  }
#endif
  while (p < end) {
    const size_t run = json_scan::next_special_byte(std::string_view(p, static_cast<size_t>(end - p)), 0);
    std::memcpy(dst, p, run);
    p += run;
    dst += run;
    if (p < end) p = write_special(p, end, dst);
  }
  return dst;
}

void append_json_string_content(std::string& out, std::string_view text) {
  // Through a small buffer with room for the longest escape of each slice.
  constexpr size_t kSlice = 4096;
  char buffer[escape_room(kSlice)];
  while (!text.empty()) {
    const size_t cut = cut_between_characters(text, kSlice);
    out.append(buffer, static_cast<size_t>(escape_json_content(buffer, text.substr(0, cut)) - buffer));
    text.remove_prefix(cut);
  }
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
    size += json_scan::kEscapeLetter[c] ? 1 : 5;
    ++pos;
  }
  return size;
}

namespace {

// The next byte at or after `pos` that needs a look (as json_scan::next_special_byte), sixteen
// bytes at a time.
size_t next_special(std::string_view text, size_t pos) {
#if defined(__SSE2__)
  const char* const data = text.data();
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(0x20);
  for (; pos + 16 <= text.size(); pos += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    // Signed "less than a blank" takes the bytes from 0x80 up too.
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(block, blank),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special))) return pos + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  return json_scan::next_special_byte(text, pos);
}

// Passes over one string written as append_json_string writes it, from its opening quotation
// mark; gives the position after its closing one, or npos when it is written any other way.
size_t skip_compact_string(std::string_view text, size_t pos) {
  if (pos >= text.size() || text[pos] != '"') return std::string_view::npos;
  ++pos;
  // Long runs of plain text and short escapes a block at a time; what stops that scan is looked
  // at here, one thing at a time.
  while ((pos = next_special(text, json_scan::skip_simple_string_content<true>(text, pos))) < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"') return pos + 1;
    if (c >= 0x80) {
      const Utf8Char decoded = decode_utf8(text, pos);
      if (!decoded.valid) return std::string_view::npos;
      pos += decoded.length;
      continue;
    }
    if (c != '\\' || pos + 1 >= text.size()) return std::string_view::npos;
    const auto letter = static_cast<unsigned char>(text[pos + 1]);
    if (letter == 'u') {
      // Only the control characters without a letter of their own, in lower-case digits.
      static constexpr std::string_view kHex = "0123456789abcdef";
      if (pos + 6 > text.size() || text.substr(pos + 2, 2) != "00") return std::string_view::npos;
      const size_t high = kHex.find(text[pos + 4]);
      const size_t low = kHex.find(text[pos + 5]);
      if (high > 1 || low == std::string_view::npos || json_scan::kEscapeLetter[high * 16 + low])
        return std::string_view::npos;
      pos += 6;
      continue;
    }
    const char plain = json_scan::kEscapedCharacter[letter];
    if (!plain || json_scan::kEscapeLetter[static_cast<unsigned char>(plain)] != static_cast<char>(letter))
      return std::string_view::npos;  // no escape at all, or "\/"
    pos += 2;
  }
  return std::string_view::npos;
}

}  // namespace

size_t compact_text_map_size(std::string_view text, std::vector<std::string_view>* found_keys) {
  constexpr size_t kNone = std::string_view::npos;
  if (text.size() < 2 || text.front() != '{') return kNone;
  if (found_keys) found_keys->clear();
  if (text[1] == '}') return 2;
  std::vector<std::string_view> own_keys;
  std::vector<std::string_view>& keys = found_keys ? *found_keys : own_keys;
  size_t pos = 1;
  while (true) {
    const size_t key_end = skip_compact_string(text, pos);
    if (key_end == kNone || key_end >= text.size() || text[key_end] != ':') return kNone;
    keys.push_back(text.substr(pos + 1, key_end - pos - 2));
    pos = skip_compact_string(text, key_end + 1);
    if (pos == kNone || pos >= text.size()) return kNone;
    if (text[pos] == '}') break;
    if (text[pos] != ',') return kNone;
    ++pos;
  }
  // Each text has one such form, so keys that are the same text are the same key.
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end() ? pos + 1 : kNone;
}

bool is_compact_text_map(std::string_view text) { return compact_text_map_size(text) == text.size(); }

namespace {

// Checks one JSON text fed to it a piece at a time: runs of plain bytes (none of them '"', '\\'
// or a control character) and single characters, each as the text holds it unescaped.
class JsonTextCheck {
 public:
  // Deeper nesting than this counts as no text of ours.
  static constexpr size_t kMaxDepth = 1024;

  bool plain(const char* data, size_t size) {
    // Inside a string a plain run is string text throughout: it holds nothing that could end it.
    for (size_t i = 0; i < size && state_ != State::string; ++i)
      if (!one(data[i])) return false;
    return true;
  }

  bool one(char c) {
    switch (state_) {
      case State::string:
        if (c == '"') {
          state_ = key_ ? State::colon : State::after_value;
          if (!key_) value_done();
          return true;
        }
        if (c == '\\') {
          state_ = State::escape;
          return true;
        }
        return static_cast<unsigned char>(c) >= 0x20;
      case State::escape:
        if (c == 'u') {
          state_ = State::hex;
          hex_left_ = 4;
          return true;
        }
        state_ = State::string;
        return json_scan::kEscapedCharacter[static_cast<unsigned char>(c)] != 0;
      case State::hex:
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        if (--hex_left_ == 0) state_ = State::string;
        return true;
      case State::literal:
        if (c != *literal_) return false;
        if (*++literal_ == '\0') value_done();
        return true;
      default:
        break;
    }
    if (in_number()) {
      switch (goes_on_number(c)) {
        case Number::taken:
          return true;
        case Number::wrong:
          return false;
        case Number::ended:
          value_done();  // and `c` is read after it
          break;
      }
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return true;
    switch (state_) {
      case State::value_or_close:
        if (c == ']') return close(c);
        return begin_value(c);
      case State::value:
        return begin_value(c);
      case State::key_or_close:
        if (c == '}') return close(c);
        [[fallthrough]];
      case State::key:
        if (c != '"') return false;
        state_ = State::string;
        key_ = true;
        return true;
      case State::colon:
        if (c != ':') return false;
        state_ = State::value;
        return true;
      case State::after_value:
        if (c == ',') {
          state_ = open_.back() == '{' ? State::key : State::value;
          return true;
        }
        return close(c);
      default:
        return false;
    }
  }

  // Whether what was fed is one whole JSON text.
  bool finish() const {
    return state_ == State::end || (open_.empty() && (state_ == State::zero || state_ == State::integer ||
                                                      state_ == State::fraction || state_ == State::exponent));
  }

 private:
  enum class State : uint8_t {
    value, value_or_close, key, key_or_close, colon, after_value, string, escape, hex, literal, end,
    // Inside a number, after: "-", a leading "0", further digits, ".", digits after it, "e",
    // the exponent's sign, the exponent's digits.
    minus, zero, integer, point, fraction, exponent_mark, exponent_sign, exponent,
  };
  enum class Number : uint8_t { taken, ended, wrong };

  bool in_number() const { return state_ >= State::minus; }

  Number goes_on_number(char c) {
    const bool digit = c >= '0' && c <= '9';
    const bool mark = c == 'e' || c == 'E';
    switch (state_) {
      case State::minus:
        if (!digit) return Number::wrong;
        state_ = c == '0' ? State::zero : State::integer;
        return Number::taken;
      case State::zero:
      case State::integer:
        if (digit && state_ == State::integer) return Number::taken;
        if (c == '.') state_ = State::point;
        else if (mark) state_ = State::exponent_mark;
        else return Number::ended;
        return Number::taken;
      case State::point:
        if (!digit) return Number::wrong;
        state_ = State::fraction;
        return Number::taken;
      case State::fraction:
        if (digit) return Number::taken;
        if (!mark) return Number::ended;
        state_ = State::exponent_mark;
        return Number::taken;
      case State::exponent_mark:
        if (c == '+' || c == '-') {
          state_ = State::exponent_sign;
          return Number::taken;
        }
        [[fallthrough]];
      case State::exponent_sign:
        if (!digit) return Number::wrong;
        state_ = State::exponent;
        return Number::taken;
      default:
        return digit ? Number::taken : Number::ended;
    }
  }

  bool begin_value(char c) {
    switch (c) {
      case '{':
      case '[':
        if (open_.size() >= kMaxDepth) return false;
        open_.push_back(c);
        state_ = c == '{' ? State::key_or_close : State::value_or_close;
        return true;
      case '"':
        state_ = State::string;
        key_ = false;
        return true;
      case 't':
        literal_ = "rue";
        break;
      case 'f':
        literal_ = "alse";
        break;
      case 'n':
        literal_ = "ull";
        break;
      case '-':
        state_ = State::minus;
        return true;
      case '0':
        state_ = State::zero;
        return true;
      default:
        if (c < '1' || c > '9') return false;
        state_ = State::integer;
        return true;
    }
    state_ = State::literal;
    return true;
  }

  bool close(char c) {
    if (open_.empty() || (c == '}' ? '{' : c == ']' ? '[' : 0) != open_.back()) return false;
    open_.pop_back();
    value_done();
    return true;
  }

  void value_done() { state_ = open_.empty() ? State::end : State::after_value; }

  State state_ = State::value;
  bool key_ = false;  // the string being read is a member's name
  int hex_left_ = 0;
  const char* literal_ = nullptr;  // the rest of "true", "false" or "null" still to come
  std::string open_;  // the open brackets, innermost last
};

}  // namespace

bool is_escaped_json_text(std::string_view escaped) {
  JsonTextCheck check;
  const size_t size = escaped.size();
  size_t pos = 0;
  while (pos < size) {
    // The plain run up to the next escape; characters outside ASCII belong to it.
    size_t stop = pos;
    while ((stop = json_scan::next_special_byte(escaped, stop)) < size && static_cast<unsigned char>(escaped[stop]) >= 0x80)
      ++stop;
    if (stop > pos && !check.plain(escaped.data() + pos, stop - pos)) return false;
    if (stop == size) break;
    if (escaped[stop] != '\\' || stop + 1 >= size) return false;
    const auto letter = static_cast<unsigned char>(escaped[stop + 1]);
    char c = 0;
    if (letter == 'u') {
      // The writer escapes so only control characters: "\u00" and two lower-case digits.
      static constexpr std::string_view kHex = "0123456789abcdef";
      if (stop + 6 > size || escaped.substr(stop + 2, 2) != "00") return false;
      const size_t high = kHex.find(escaped[stop + 4]);
      const size_t low = kHex.find(escaped[stop + 5]);
      if (high > 1 || low == std::string_view::npos) return false;
      c = static_cast<char>(high * 16 + low);
      pos = stop + 6;
    } else {
      c = json_scan::kEscapedCharacter[letter];
      if (!c || letter == '/') return false;
      pos = stop + 2;
    }
    if (!check.one(c)) return false;
  }
  return check.finish();
}

void append_byte_list(std::string& out, std::string_view bytes) {
  // Each value's digits, written straight into the text: this runs over millions of bytes.
  static const auto digits = [] {
    std::array<std::array<char, 4>, 256> table{};  // up to three digits, then their count
    for (unsigned value = 0; value < 256; ++value) {
      std::string text = std::to_string(value);
      std::copy(text.begin(), text.end(), table[value].begin());
      table[value][3] = static_cast<char>(text.size());
    }
    return table;
  }();
  std::size_t start = out.size();
  out.resize(start + 2 + bytes.size() * 4);
  char* at = out.data() + start;
  *at++ = '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::array<char, 4>& value = digits[static_cast<unsigned char>(bytes[i])];
    if (i != 0) *at++ = ',';
    at[0] = value[0];
    at[1] = value[1];
    at[2] = value[2];
    at += value[3];
  }
  *at++ = ']';
  out.resize(static_cast<std::size_t>(at - out.data()));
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
  append_integer(out_, value);
  return *this;
}

JsonWriter& JsonWriter::signed_number(int64_t value) {
  before_value();
  append_integer(out_, value);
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
  append_byte_list(out_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return *this;
}

}  // namespace tolmek
