#include "common/file_names.hpp"

#include <charconv>

#include "common/text.hpp"

namespace tolmek {

namespace {

constexpr size_t kSlugLength = 60;
constexpr size_t kFileNameLength = 80;

bool is_lower_or_digit(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// What a slug writes for a letter of its own, or nothing for a separator.
std::string_view slug_spelling(char32_t c) {
  switch (c) {
    case U'Ä': case U'ä': return "ae";
    case U'Ö': case U'ö': return "oe";
    case U'Ü': case U'ü': return "ue";
    case U'ß': return "ss";
    default: return {};
  }
}

std::string_view trim_dashes(std::string_view text) {
  const size_t begin = text.find_first_not_of('-');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of('-') - begin + 1);
}

}  // namespace

std::string folder_slug(std::string_view text) {
  text = trim_white_space(text);
  std::string slug;
  bool after_dash = false;
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    if (c.valid && is_lower_or_digit(c.code)) {
      slug += static_cast<char>(c.code);
    } else if (c.valid && is_upper(c.code)) {
      slug += static_cast<char>(c.code - 'A' + 'a');
    } else if (std::string_view spelt = c.valid ? slug_spelling(c.code) : std::string_view{}; !spelt.empty()) {
      slug += spelt;
    } else {
      // A separator: one "-" for a run, none before the first letter.
      if (!slug.empty() && !after_dash) slug += '-';
      after_dash = true;
      continue;
    }
    after_dash = false;
  }
  // Only a trailing "-" can occur; the cut comes after the trim, so a cut slug may end in "-".
  slug = std::string(trim_dashes(slug));
  if (slug.size() > kSlugLength) slug.resize(kSlugLength);
  return slug;
}

std::string safe_file_name(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    if (c.valid && (is_lower_or_digit(c.code) || c.code == '-' || c.code == '.' || c.code == '_'))
      name += static_cast<char>(c.code);
    else if (c.valid && is_upper(c.code))
      name += static_cast<char>(c.code - 'A' + 'a');
    else if (std::string_view spelt = c.valid ? slug_spelling(c.code) : std::string_view{}; !spelt.empty())
      name += spelt;
    else if (!(c.valid && is_bidi_control(c.code)))
      name += '-';
  }
  std::string safe(trim_dashes(name));
  if (safe.empty()) return "datei";
  if (safe.size() > kFileNameLength) safe.resize(kFileNameLength);
  return safe;
}

uint64_t fnv1a64(std::span<const uint8_t> bytes, uint64_t state) {
  for (const uint8_t byte : bytes) {
    state ^= byte;
    state *= kFnv64Prime;
  }
  return state;
}

void fnv1a64_four(const uint8_t* const bytes[4], size_t length, uint64_t state[4]) {
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  const uint8_t *pa = bytes[0], *pb = bytes[1], *pc = bytes[2], *pd = bytes[3];
  for (size_t i = 0; i < length; ++i) {
    a = (a ^ pa[i]) * kFnv64Prime;
    b = (b ^ pb[i]) * kFnv64Prime;
    c = (c ^ pc[i]) * kFnv64Prime;
    d = (d ^ pd[i]) * kFnv64Prime;
  }
  state[0] = a, state[1] = b, state[2] = c, state[3] = d;
}

std::string fingerprint_text(uint64_t size, uint64_t hash) {
  char text[48];
  char* end = std::to_chars(text, text + 24, size).ptr;
  *end++ = '-';
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) *end++ = kHex[(hash >> shift) & 0xF];
  return std::string(text, end);
}

std::string file_fingerprint(std::span<const uint8_t> bytes) { return fingerprint_text(bytes.size(), fnv1a64(bytes)); }

std::string file_fingerprint(std::string_view bytes) {
  return file_fingerprint(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tolmek
