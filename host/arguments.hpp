// Reads a command's named arguments, one at a time in the command table's order, by the
// argument types of the table. The first argument that fails stops the reading: every later read
// gives an empty value, and `error()` holds the router's text
// "invalid args `{key}` for command `{name}`: {error}". The body then does not run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_reader.hpp"
#include "common/records.hpp"
#include "host/router.hpp"

namespace tolmek {

class ArgumentReader {
 public:
  // Checks the whole argument text once; the values are read from it later, each by its type.
  // The reader keeps a reference to the request's byte parts: the request outlives it.
  ArgumentReader(std::string_view command, const CommandRequest& request);

  std::string text(std::string_view key);
  std::optional<std::string> optional_text(std::string_view key);
  std::vector<uint8_t> byte_array(std::string_view key);
  TextMap text_map(std::string_view key);
  std::optional<std::vector<std::string>> optional_text_list(std::string_view key);
  // A list of whole numbers from 0 to 2^53 - 1 (what a page's number holds exactly).
  std::optional<std::vector<uint64_t>> optional_count_list(std::string_view key);
  std::optional<ReceiptFolderContext> optional_receipt_context(std::string_view key);
  DesktopProviderRequest provider_request(std::string_view key);

  // The text of a value that came as a map of texts in the JSON writer's own form
  // (is_compact_text_map), as the call sent it; nothing for any other value. Such a value reads
  // without an error as a text_map, and gives the same members.
  std::optional<std::string_view> compact_text_map(std::string_view key) const;

  bool ok() const { return !error_; }
  const std::string& error() const { return *error_; }

 private:
  template <class T, class Read>
  std::optional<T> read(std::string_view key, bool required, Read&& read_value);
  void fail(std::string_view key, std::string_view reason);

  const std::string_view* member(std::string_view key) const;

  std::string command_;
  const ByteParts* parts_ = nullptr;
  enum class Form { object, other, unreadable, raw_bytes };
  Form form_ = Form::other;
  std::string unreadable_reason_;
  std::string other_reason_;
  // The members of the argument object with the text of each value; a key sent twice keeps its
  // later value, as in any JSON object of values.
  std::vector<std::pair<std::string, std::string_view>> members_;
  // The byte lists among the values, read while the arguments were checked (each value is read
  // once), by where their text begins.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> byte_lists_;
  // Where the values that are maps of texts in the writer's own form begin.
  std::vector<const char*> compact_maps_;
  std::optional<std::string> error_;
};

}  // namespace tolmek
