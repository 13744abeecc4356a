// The scan that both the JSON reader and the writer spend their time in: finding, inside string
// text, the next byte that needs a closer look (a control character, '"', '\\' or the start of
// a character outside ASCII). Eight bytes are tested at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolmek::json_scan {

inline bool needs_a_look(uint8_t c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// The position of the first such byte at or after `pos`, or text.size().
inline size_t next_special_byte(std::string_view text, size_t pos) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const char* data = text.data();
  const size_t size = text.size();
  while (pos + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, data + pos, 8);
    // Per byte: below 0x20, equal to '"', equal to '\\', or high bit set. The tests may flag a
    // byte after a real hit as well, never a word without one; the byte loop below finds the hit.
    const uint64_t quote = word ^ (kOnes * '"');
    const uint64_t backslash = word ^ (kOnes * '\\');
    const uint64_t hits = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                          ((backslash - kOnes) & ~backslash) | word;
    if (hits & kHighs) break;
    pos += 8;
  }
  while (pos < size && !needs_a_look(static_cast<uint8_t>(data[pos]))) ++pos;
  return pos;
}

}  // namespace tolmek::json_scan
