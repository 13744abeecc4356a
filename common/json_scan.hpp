// The scan that both the JSON reader and the writer spend their time in: finding, inside string
// text, the next byte that needs a closer look (a control character, '"', '\\' or the start of
// a character outside ASCII). Eight bytes are tested at a time.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolmek::json_scan {

inline bool needs_a_look(uint8_t c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// The two-character escapes: the letter after the backslash and the character it stands for.
// "\/" is read, but "/" is never written escaped.
struct ShortEscape {
  char letter;
  char plain;
};
inline constexpr ShortEscape kShortEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                                {'f', '\f'}, {'n', '\n'},   {'r', '\r'}, {'t', '\t'}};
// By character: the letter that writes it escaped, 0 when it needs \u00XX or no escape.
inline constexpr auto kEscapeLetter = [] {
  std::array<char, 256> table{};
  for (const ShortEscape& e : kShortEscapes)
    if (e.letter != '/') table[static_cast<uint8_t>(e.plain)] = e.letter;
  return table;
}();
// By letter: the character that the escape stands for, 0 for no short escape.
inline constexpr auto kEscapedCharacter = [] {
  std::array<char, 256> table{};
  for (const ShortEscape& e : kShortEscapes) table[static_cast<uint8_t>(e.letter)] = e.plain;
  return table;
}();

// The position of the first such byte at or after `pos`, or text.size().
inline size_t next_special_byte(std::string_view text, size_t pos) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const char* data = text.data();
  const size_t size = text.size();
  if constexpr (std::endian::native == std::endian::little) {
    while (pos + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + pos, 8);
      // Per byte, the high bit tells: below 0x20, equal to '"', equal to '\\', or outside
      // ASCII. A borrow can flag a byte above a real hit, never one below it, so the lowest
      // flag is always a real hit.
      const uint64_t quote = word ^ (kOnes * '"');
      const uint64_t backslash = word ^ (kOnes * '\\');
      const uint64_t hits = (((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                             ((backslash - kOnes) & ~backslash) | word) & kHighs;
      if (hits) return pos + static_cast<size_t>(std::countr_zero(hits)) / 8;
      pos += 8;
    }
  }
  while (pos < size && !needs_a_look(static_cast<uint8_t>(data[pos]))) ++pos;
  return pos;
}

// For checking a string without keeping it: passes over plain bytes and the two-character
// escapes (\" \\ \/ \b \f \n \r \t), sixteen bytes at a time, and stops at the first byte that
// the full scanner must handle (the closing quotation mark, a control character, a byte from
// 0x80 up, any other backslash) or near the end of the text.
inline size_t skip_simple_string_content(std::string_view text, size_t pos) {
#if defined(__SSE2__)
  const char* data = text.data();
  const size_t size = text.size();
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(0x20);
  while (pos + 17 <= size) {  // the byte after a backslash in the block is always there
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    // Signed "less than a blank" also takes every byte from 0x80 up.
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(block, blank),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    size_t next = pos + 16;
    // Every flagged byte of the block in turn, without loading it again.
    while (mask) {
      const auto bit = static_cast<unsigned>(std::countr_zero(mask));
      const size_t at = pos + bit;
      if (static_cast<uint8_t>(data[at]) >= 0x80) {
        // A character outside ASCII: passed over when well-formed.
        const Utf8Char c = decode_utf8(text, at);
        if (!c.valid) return at;
        mask &= ~(((1u << c.length) - 1) << bit);
        if (bit + c.length > 16) next = at + c.length;
        continue;
      }
      if (data[at] != '\\' || !kEscapedCharacter[static_cast<uint8_t>(data[at + 1])]) return at;
      mask &= ~(3u << bit);  // the backslash and the character it escapes
      if (bit == 15) next = pos + 17;
    }
    pos = next;
  }
#endif
  return pos;
}

}  // namespace tolmek::json_scan
