/*
 * Trims, repairs and inspects UTF-8 text. The functions that need whole characters step through
 * the bytes with `decode_utf8` and advance by the length it reports, at least one byte even for
 * ill-formed input, so their loops end. Tests for ASCII characters look at single bytes instead.
 * Nothing is shared between calls.
 */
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


namespace {

// Start of the character that ends just before `end` (UTF-8 continuation bytes are skipped).
size_t previous_start(std::string_view text, size_t end) {
  // Needs `end` above 0. The walk goes back at most four bytes, the longest UTF-8 sequence, so the
  // result may still be no true start; the caller checks that.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

// The result is a view into the caller's text and must not outlive it.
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
    // The decoded character must reach exactly to `end`. For a space followed by a stray byte 80,
    // `begin` is 1 but `start` is 0; without the length check `end` would fall below `begin`.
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
    // For E2 82 78 the run before the bad sequence is empty, one U+FFFD replaces two bytes, and
    // the next run starts at the "x".
    out.append(text.substr(run, pos - run));
    out.append("\xEF\xBF\xBD");
    pos += c.length;
    run = pos;
  }
  out.append(text.substr(run));
  return out;
}

std::string path_to_string(const std::filesystem::path& path) { return valid_utf8(path.native()); }

bool has_control_character(std::string_view text) {
  // Bytes of multi-byte characters are 80 or higher; the unsigned cast keeps them from turning
  // negative and passing as control characters.
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string without_bidi_controls(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    if (!(c.valid && is_bidi_control(c.code))) kept.append(text.substr(pos, c.length));
    pos += c.length;
  }
  return kept;
}

// A drive path fits the pattern too: "C:\Daten" gives "c".
std::optional<std::string> uri_scheme(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || !letter(text[0])) return std::nullopt;
  size_t end = 1;
  while (end < text.size() && (letter(text[end]) || digit(text[end]) || text[end] == '+' || text[end] == '-' ||
                               text[end] == '.'))
    ++end;
  if (end == text.size() || text[end] != ':') return std::nullopt;
  std::string scheme(text.substr(0, end));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme;
}

}  // namespace tolmek
