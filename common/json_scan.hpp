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

#if defined(__SSE2__)
// The bytes of a 64-byte block that are equal to `c`, one bit each.
inline uint64_t bytes_equal(const __m128i (&block)[4], char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i)
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block[i], wanted)))) << (16 * i);
  return mask;
}
#endif

// For checking a string without keeping it: passes over plain bytes, well-formed characters
// outside ASCII and the two-character escapes (\" \\ \/ \b \f \n \r \t), 64 bytes at a time,
// and stops at the first thing that the full scanner must handle (the closing quotation mark, a
// control character, a malformed character, any other escape) or near the end of the text. It
// never stops inside an escape. `kWritersForm`: only the escapes that the writer makes pass ("\/"
// stops too).
template <bool kWritersForm = false>
inline size_t skip_simple_string_content(std::string_view text, size_t pos) {
#if defined(__SSE2__)
  const char* data = text.data();
  const size_t size = text.size();
  constexpr uint64_t kEven = 0x5555555555555555ull;  // bits of the even positions
  uint64_t escaped_carry = 0;  // the first byte of the next block is escaped by this one
  uint64_t continuation_carry = 0;  // the next block begins inside a character of this one
  while (pos + 64 <= size) {
    __m128i block[4];
    for (int i = 0; i < 4; ++i) block[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 16 * i));
    uint64_t high = 0, low = 0;  // from 0x80 up; below 0x20
    for (int i = 0; i < 4; ++i) {
      high |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(block[i]))) << (16 * i);
      const __m128i below_blank = _mm_cmplt_epi8(block[i], _mm_set1_epi8(0x20));  // signed: also 0x80 up
      low |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(below_blank))) << (16 * i);
    }
    low &= ~high;
    const uint64_t quote = bytes_equal(block, '"');
    const uint64_t any_backslash = bytes_equal(block, '\\');
    // Which bytes a backslash escapes: those after an odd run of backslashes (a run that
    // begins at an odd position and ends at an even one, or the other way round).
    const uint64_t backslash = any_backslash & ~escaped_carry;
    const uint64_t follows_backslash = (backslash << 1) | escaped_carry;
    const uint64_t odd_starts = backslash & ~kEven & ~follows_backslash;
    uint64_t runs_from_even = 0;
    const bool run_reaches_on = __builtin_add_overflow(odd_starts, backslash, &runs_from_even);
    const uint64_t escaped = (kEven ^ (runs_from_even << 1)) & follows_backslash;
    // Escaped quotation marks and backslashes are the common case; any other escaped byte is
    // looked up, and one that is no short escape stops the check at its backslash.
    uint64_t bad_escape = 0;
    for (uint64_t others = escaped & ~(quote | any_backslash); others; others &= others - 1) {
      const int bit = std::countr_zero(others);
      const auto letter = static_cast<uint8_t>(data[pos + static_cast<size_t>(bit)]);
      if (!kEscapedCharacter[letter] || (kWritersForm && letter == '/')) {
        bad_escape = uint64_t{1} << bit;
        break;
      }
    }

    // Characters outside ASCII, one by one; the first malformed one stops the check.
    uint64_t malformed = 0;
    uint64_t next_continuation = 0;
    for (uint64_t starts = high & ~continuation_carry & ~escaped; starts;) {
      const int bit = std::countr_zero(starts);
      const Utf8Char c = decode_utf8(text, pos + static_cast<size_t>(bit));
      if (!c.valid) {
        malformed = uint64_t{1} << bit;
        break;
      }
      const unsigned end = static_cast<unsigned>(bit) + static_cast<unsigned>(c.length);
      if (end > 64) {
        next_continuation = (uint64_t{1} << (end - 64)) - 1;
        starts = 0;
      } else {
        starts &= end == 64 ? 0 : ~uint64_t{0} << end;
      }
    }

    const uint64_t stops = (quote & ~escaped) | low | malformed | bad_escape;
    if (stops) {
      // An escaped byte that stops the check is handed over together with its backslash.
      const int bit = std::countr_zero(stops);
      return pos + static_cast<size_t>(bit) - ((escaped >> bit) & 1);
    }
    escaped_carry = run_reaches_on ? 1 : 0;
    continuation_carry = next_continuation;
    pos += 64;
  }
  // Hand over with whole escapes and characters: back to the backslash or the character's start.
  if (escaped_carry) return pos - 1;
  if (continuation_carry) {
    while ((static_cast<uint8_t>(data[pos]) & 0xC0) == 0x80) --pos;
  }
#endif
  return pos;
}

}  // namespace tolmek::json_scan
