#include "common/byte_parts.hpp"

#include <algorithm>

#include "common/json_writer.hpp"

namespace tolmek {

namespace {

std::optional<std::size_t> decimal(std::string_view text) {
  std::size_t value = 0;
  if (text.empty() || text.size() > 15) return std::nullopt;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(digit - '0');
  }
  return value;
}

}  // namespace

std::string_view ByteParts::part(std::size_t index) const {
  auto [offset, length] = spans_.at(index);
  return std::string_view(body_).substr(offset, length);
}

std::optional<std::size_t> ByteParts::placeholder(std::string_view value) const {
  if (spans_.empty() || !value.starts_with(marker_) || value.size() < marker_.size() + 2 || value.back() != '"') {
    return std::nullopt;
  }
  std::optional<std::size_t> index = decimal(value.substr(marker_.size(), value.size() - marker_.size() - 1));
  if (!index || *index >= spans_.size()) return std::nullopt;
  return index;
}

bool ByteParts::named_in(std::string_view json) const {
  return !spans_.empty() && json.find(marker_) != std::string_view::npos;
}

template <class Each>
bool ByteParts::each_placeholder(std::string_view json, Each&& each) const {
  for (std::size_t found = json.find(marker_); found != std::string_view::npos;) {
    std::size_t close = json.find('"', found + marker_.size());
    if (close == std::string_view::npos) return false;
    std::optional<std::size_t> index = placeholder(json.substr(found, close + 1 - found));
    if (!index || !each(found, close + 1, *index)) return false;
    found = json.find(marker_, close + 1);
  }
  return true;
}

std::optional<std::string> ByteParts::expand(std::string_view json) const {
  std::string out;
  std::size_t at = 0;
  bool fits = each_placeholder(json, [&](std::size_t start, std::size_t end, std::size_t index) {
    if (out.empty()) out.reserve(json.size() + spans_[index].second * 4);
    out.append(json.substr(at, start - at));
    append_byte_list(out, part(index));
    at = end;
    return true;
  });
  if (!fits) return std::nullopt;
  out.append(json.substr(at));
  return out;
}

std::optional<std::pair<std::string, ByteParts>> ByteParts::split(std::string body, std::string_view layout) {
  std::size_t first = layout.find(';');
  std::size_t second = layout.find(';', first == std::string_view::npos ? first : first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view nonce = layout.substr(0, first);
  std::optional<std::size_t> json_length = decimal(layout.substr(first + 1, second - first - 1));
  if (nonce.empty() || !json_length || *json_length > body.size()) return std::nullopt;

  ByteParts parts;
  std::size_t offset = *json_length;
  std::string_view lengths = layout.substr(second + 1);
  while (!lengths.empty()) {
    std::string_view item = lengths.substr(0, lengths.find(','));
    lengths.remove_prefix(std::min(lengths.size(), item.size() + 1));
    std::optional<std::size_t> length = decimal(item);
    if (!length || *length > body.size() - offset) return std::nullopt;
    parts.spans_.emplace_back(offset, *length);
    offset += *length;
  }
  if (offset != body.size()) return std::nullopt;

  std::string json = body.substr(0, *json_length);
  parts.marker_ = "\"\\u0000" + std::string(nonce) + ":";
  std::vector<bool> used(parts.spans_.size(), false);
  bool fits = parts.each_placeholder(json, [&used](std::size_t, std::size_t, std::size_t index) {
    if (used[index]) return false;
    used[index] = true;
    return true;
  });
  if (!fits) return std::nullopt;
  if (std::find(used.begin(), used.end(), false) != used.end()) return std::nullopt;
  parts.body_ = std::move(body);
  return std::pair{std::move(json), std::move(parts)};
}

}  // namespace tolmek
