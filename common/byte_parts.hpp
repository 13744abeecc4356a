// Byte arrays that travel beside a call's JSON text. Byte arrays are JSON lists of numbers to the
// router, which makes a 10 MB file 36 MB of text; the page's bridge therefore sends them as binary
// parts after the JSON text, each standing in it as the string "\u0000<nonce>:<index>". The
// argument reader takes a part as it is where a byte array is read, and reads any other value that
// holds one as the list of numbers it stands for, so every command sees what the plain JSON says.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolmek {

class ByteParts {
 public:
  bool empty() const { return spans_.empty(); }
  std::size_t size() const { return spans_.size(); }
  std::string_view part(std::size_t index) const;

  // The part that a JSON value's text stands for when it is exactly one placeholder string.
  std::optional<std::size_t> placeholder(std::string_view value) const;
  // Whether a JSON text holds a placeholder at all.
  bool named_in(std::string_view json) const;
  // `json` with every placeholder replaced by the list of its part's byte values; nothing when a
  // placeholder names no part.
  std::optional<std::string> expand(std::string_view json) const;

  // Splits a body by its layout "<nonce>;<JSON length>;<part length>,<part length>,...": the body
  // holds the JSON text of that length followed by the parts in index order. Nothing when the
  // layout does not fit the body or a part is not named exactly once in the JSON text.
  static std::optional<std::pair<std::string, ByteParts>> split(std::string body, std::string_view layout);

 private:
  // Calls `each(start, end, index)` for every placeholder in `json`, whose text is json[start, end).
  // False as soon as a marker does not begin the placeholder of a part or `each` refuses one.
  template <class Each>
  bool each_placeholder(std::string_view json, Each&& each) const;

  std::string marker_;  // "\"\\u0000<nonce>:" as it stands in the JSON text
  std::string body_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // offset and length of each part in body_
};

}  // namespace tolmek
