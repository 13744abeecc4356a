// Text as the native side understands it: UTF-8 throughout, white space as the characters with
// the Unicode White_Space property, and paths turned into text without ever failing.
#pragma once

#include <filesystem>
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

// One character decoded at a position. An ill-formed sequence gives valid == false, code U+FFFD
// and as length its maximal well-formed prefix (at least one byte), the unit that is replaced
// by one U+FFFD.
struct Utf8Char {
  char32_t code;
  size_t length;
  bool valid;
};
Utf8Char decode_utf8(std::string_view text, size_t pos);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD; valid text comes back as is.
std::string valid_utf8(std::string_view text);

// A path as text: its bytes, with whatever is not valid UTF-8 turned into U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

}  // namespace tolmek
