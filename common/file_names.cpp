#include "common/file_names.hpp"

#include "common/text.hpp"

namespace tolmek {

std::string safe_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    const Utf8Char c = decode_utf8(name, pos);
    pos += c.length;
    if (c.valid && c.code >= 'A' && c.code <= 'Z') {
      out += static_cast<char>(c.code - 'A' + 'a');
    } else if (c.valid && ((c.code >= 'a' && c.code <= 'z') || (c.code >= '0' && c.code <= '9') || c.code == '-' ||
                           c.code == '.' || c.code == '_')) {
      out += static_cast<char>(c.code);
    } else {
      out += '-';
    }
  }
  const size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return "datei";
  const size_t last = out.find_last_not_of('-');
  out = out.substr(first, last - first + 1);
  constexpr size_t kMaxLength = 80;
  if (out.size() > kMaxLength) out.resize(kMaxLength);
  return out;
}

}  // namespace tolmek
