// The two name-cleaning rules of the data folder and the downloads, and the content fingerprint
// that keeps a receipt from being taken in twice. Plain functions of their input: they cannot
// fail, and every result is plain ASCII that names no folder outside its parent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolmek {

// A folder name made of "a".."z", "0".."9" and "-", at most 60 characters: white space trimmed,
// capitals lowered, umlauts and "ß" spelt out ("ae", "oe", "ue", "ss"), every run of other
// characters one "-" (none at the start), "-" trimmed, then cut at 60. May be empty.
std::string folder_slug(std::string_view text);

// A file name of 1 to 80 characters, only "a".."z", "0".."9", "-", "." and "_": capitals lowered,
// umlauts of either case and "ß" spelt out as in a folder name, direction controls (U+202E and
// the like) dropped, every other character (each ill-formed UTF-8 unit too) one "-", "-" trimmed
// at both ends, "datei" when nothing is left, then the first 80 characters.
std::string safe_file_name(std::string_view text);

// 64-bit FNV-1a, continued from `state` over `bytes`.
inline constexpr uint64_t kFnv64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnv64Prime = 0x100000001b3ULL;
uint64_t fnv1a64(std::span<const uint8_t> bytes, uint64_t state = kFnv64OffsetBasis);

// Four hashes at once, each continued over `length` bytes of its own: the same results as four
// calls of fnv1a64, about four times as fast, since the four chains of multiplications overlap.
void fnv1a64_four(const uint8_t* const bytes[4], size_t length, uint64_t state[4]);

// The file fingerprint: the byte count in decimal, "-", and the FNV-1a 64 hash of the bytes as 16
// lower-case hexadecimal digits ("0-cbf29ce484222325" for no bytes).
std::string file_fingerprint(std::span<const uint8_t> bytes);
std::string file_fingerprint(std::string_view bytes);
std::string fingerprint_text(uint64_t size, uint64_t hash);

}  // namespace tolmek
