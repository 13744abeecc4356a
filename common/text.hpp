// White space as the native side understands it: the characters with the Unicode White_Space
// property. Texts arrive as UTF-8; trimming never splits a multi-byte character.
#pragma once

#include <string>
#include <string_view>

namespace tolmek {

// True for U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// The text without white space at either end. Invalid UTF-8 is never white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace tolmek
