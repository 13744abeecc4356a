// Text as the native side understands it: UTF-8 throughout, white space as the characters with
// the Unicode White_Space property, and paths turned into text without ever failing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolmek {

// True for U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// The text without white space at either end. Invalid UTF-8 is never white space.
std::string_view trim_white_space(std::string_view text);

// True when the text is empty or consists of white space only.
bool is_blank(std::string_view text);

// A control character (U+0000 to U+001F, U+007F) anywhere in the text. A path that holds one is
// refused before it reaches the system: a NUL would end it early and name another file.
bool has_control_character(std::string_view text);

// True for the characters that turn the direction of the text around them (U+061C, U+200E,
// U+200F, U+202A..U+202E, U+2066..U+2069): in a file name they make it show other than it is
// ("rechnung\u202Efdp.exe" shows as "rechnungexe.pdf").
bool is_bidi_control(char32_t c);

// The text without its direction controls; ill-formed UTF-8 is kept as it is.
std::string without_bidi_controls(std::string_view text);

// The scheme an address begins with, in lower case ("https" for "HTTPS://x"): a letter, then
// letters, digits, "+", "-" or ".", then ":". Nothing when the text does not begin so.
std::optional<std::string> uri_scheme(std::string_view text);

// The reason given when a path argument holds a control character.
inline constexpr std::string_view kControlCharacterInPath = "Der Pfad enthält ein Steuerzeichen.";

// One character decoded at a position. An ill-formed sequence gives valid == false, code U+FFFD
// and as length its maximal well-formed prefix (at least one byte), the unit that is replaced
// by one U+FFFD.
struct Utf8Char {
  char32_t code;
  size_t length;
  bool valid;
};
inline Utf8Char decode_utf8(std::string_view text, size_t pos) {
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


// The text with every ill-formed UTF-8 sequence replaced by U+FFFD; valid text comes back as is.
std::string valid_utf8(std::string_view text);

// A path as text: its bytes, with whatever is not valid UTF-8 turned into U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

}  // namespace tolmek
