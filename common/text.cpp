#include "common/text.hpp"

#include <cstdint>

namespace tolmek {

bool is_white_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return false;
  }
}

Utf8Char decode_utf8(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  // The well-formed sequences of the Unicode standard: the lead byte fixes the length and the
  // range of the second byte; every later byte is 80..BF.
  size_t need = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
  else if (b0 == 0xE0) need = 3, low = 0xA0;
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 3;
  else if (b0 == 0xED) need = 3, high = 0x9F;
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 3;
  else if (b0 == 0xF0) need = 4, low = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 4;
  else if (b0 == 0xF4) need = 4, high = 0x8F;
  else return {0xFFFD, 1, false};
  char32_t code = b0 & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) {
    if (pos + i >= text.size()) return {0xFFFD, i, false};
    const uint8_t b = byte(pos + i);
    const bool fits = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!fits) return {0xFFFD, i, false};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, need, true};
}

namespace {

// Start of the character that ends just before `end` (UTF-8 continuation bytes are skipped).
size_t previous_start(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8(text, begin);
    if (!c.valid || !is_white_space(c.code)) break;
    begin += c.length;
  }
  size_t end = text.size();
  while (end > begin) {
    const size_t start = previous_start(text, end);
    const Utf8Char c = decode_utf8(text, start);
    if (!c.valid || start + c.length != end || !is_white_space(c.code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  size_t run = 0;  // start of the current run of valid bytes, copied in one piece
  while (pos < text.size()) {
    if (static_cast<uint8_t>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid) {
      pos += c.length;
      continue;
    }
    out.append(text.substr(run, pos - run));
    out.append("\xEF\xBF\xBD");
    pos += c.length;
    run = pos;
  }
  out.append(text.substr(run));
  return out;
}

std::string path_to_string(const std::filesystem::path& path) { return valid_utf8(path.native()); }

}  // namespace tolmek
