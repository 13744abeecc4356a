/*
 * Turns the JSON argument object of one command call into typed values. The constructor goes
 * through the whole text once, keeps a view of each member's text and sorts the call into a form,
 * without reporting a problem yet. The typed readers then look a key up and parse its text through
 * `read`, which records the first failure in `error_` and refuses every read after it. Byte arrays
 * and compact text maps have shorter ways that use what the constructor already found. Since a
 * failed required read gives just an empty value, callers have to check `ok()` before they use the
 * values.
 */
#include "host/arguments.hpp"

#include <algorithm>

namespace tolmek {

// `parts_` stays null when the call has no byte parts, and later code takes that as "no
// placeholders to look for". JSON errors are caught here and kept as a reason, because the error
// text needs a key and none has been asked for yet.
ArgumentReader::ArgumentReader(std::string_view command, const CommandRequest& request)
    : command_(command), parts_(request.byte_parts.empty() ? nullptr : &request.byte_parts) {
  if (request.raw_bytes) {
    form_ = Form::raw_bytes;
    return;
  }
  // A call without a body has no arguments, as one with an empty object.
  if (request.args_json.empty()) {
    form_ = Form::object;
    return;
  }
  try {
    JsonReader reader(request.args_json);
    reader.begin_document();
    if (reader.peek() == JsonKind::object) {
      form_ = Form::object;
      reader.begin_object();
      std::string key;
      while (reader.next_member(key)) {
        // The special shapes are tried before the general `skip`, and each member takes exactly
        // one of the three ways. This relies on an attempt that gives nothing leaving the value in
        // place for the next one.
        if (const std::optional<std::string_view> map = reader.read_compact_text_map()) {
          members_.emplace_back(key, *map);
          // The start address of the text identifies the value, not its key. In {"a":[1],"a":[2]}
          // both lists are stored under different addresses, so a lookup of the later `a` cannot
          // pick up the earlier list.
          compact_maps_.push_back(map->data());
          continue;
        }
        std::vector<uint8_t> bytes;
        if (const std::optional<std::string_view> list = reader.read_plain_byte_list(bytes)) {
          members_.emplace_back(key, *list);
          byte_lists_.emplace_back(list->data(), std::move(bytes));
        } else {
          members_.emplace_back(key, reader.skip());
        }
      }
    } else {
      // Any other value is no argument record at all: it fails at the first argument read, so
      // that `42` or `null` never runs a command as if it had been sent without arguments.
      static constexpr const char* kFound[] = {"null", "true or false", "a number", "a text", "a list", ""};
      // The texts are picked by the numeric value of JsonKind, so their order has to follow that
      // enum. `form_` keeps its initial value `other` on this branch.
      other_reason_ = std::string("the arguments must be a JSON object, not ") + kFound[static_cast<int>(reader.peek())];
      reader.skip();
    }
    reader.end_document();
  } catch (const JsonReadError& error) {
    form_ = Form::unreadable;
    unreadable_reason_ = error.what();
    // An error can come after some members were stored, even from `end_document`. They are dropped
    // so that no part of an unreadable text is used.
    members_.clear();
    byte_lists_.clear();
    compact_maps_.clear();
  }
}

void ArgumentReader::fail(std::string_view key, std::string_view reason) {
  error_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

// An empty result means either a failure or an optional value that was not sent; only `error_`
// tells the two apart. `read_value` reports a wrong type by throwing JsonReadError, which becomes
// the error text for this key.
template <class T, class Read>
std::optional<T> ArgumentReader::read(std::string_view key, bool required, Read&& read_value) {
  if (error_) return std::nullopt;
  // The first argument read is the first that has a key: a call that carried no readable
  // argument object fails there.
  if (form_ == Form::raw_bytes) {
    fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
    return std::nullopt;
  }
  if (form_ == Form::unreadable) {
    fail(key, unreadable_reason_);
    return std::nullopt;
  }
  if (form_ == Form::other) {
    fail(key, other_reason_);
    return std::nullopt;
  }
  const std::string_view* value = member(key);
  // A null counts as absent for an optional argument only. For a required one it goes on to
  // `read_value`, which judges it like any other value.
  if (!value || (!required && *value == "null")) {
    if (required) fail(key, "command " + command_ + " missing required key " + std::string(key));
    return std::nullopt;
  }
  // A value holding byte parts is read as the lists of numbers they stand for.
  std::optional<std::string> expanded;
  // `expanded` is declared outside the try block because it owns the text that the reader below
  // works on. When `expand` gives nothing, the read fails here instead of parsing the text with
  // its placeholders.
  if (parts_ && parts_->named_in(*value) && !(expanded = parts_->expand(*value))) {
    fail(key, "a byte array of the call does not fit its layout");
    return std::nullopt;
  }
  try {
    JsonReader reader(expanded ? std::string_view(*expanded) : *value);
    return read_value(reader);
  } catch (const JsonReadError& error) {
    fail(key, error.what());
    return std::nullopt;
  }
}

std::string ArgumentReader::text(std::string_view key) {
  auto value = read<std::string>(key, true, [](JsonReader& r) { return r.read_string(); });
  return value ? std::move(*value) : std::string();
}

std::optional<std::string> ArgumentReader::optional_text(std::string_view key) {
  return read<std::string>(key, false, [](JsonReader& r) { return r.read_string(); });
}

// The loop runs to the end on purpose: stopping at the first match would return the earlier value
// of a key sent twice.
const std::string_view* ArgumentReader::member(std::string_view key) const {
  const std::string_view* value = nullptr;
  for (const auto& [name, text] : members_) {
    if (name == key) value = &text;
  }
  return value;
}

// Giving nothing here is not a failure and leaves `error_` alone, so the caller can still use
// `text_map` for the same key. A value that names byte parts is refused, since its raw text is not
// yet what it stands for.
std::optional<std::string_view> ArgumentReader::compact_text_map(std::string_view key) const {
  const std::string_view* value = member(key);
  if (error_ || form_ != Form::object || !value || (parts_ && parts_->named_in(*value)) ||
      std::find(compact_maps_.begin(), compact_maps_.end(), value->data()) == compact_maps_.end())
    return std::nullopt;
  return *value;
}

// Three ways are tried, cheapest first. The first two are skipped after an error or for a call
// without an argument object, so that `read` at the end is the one place that reports these cases.
std::vector<uint8_t> ArgumentReader::byte_array(std::string_view key) {
  // A byte array that came as a part is taken as it is, without the detour through numbers.
  if (const std::string_view* value = member(key); parts_ && !error_ && form_ == Form::object && value) {
    if (std::optional<std::size_t> index = parts_->placeholder(*value)) {
      std::string_view bytes = parts_->part(*index);
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
  }
  // A plain list already read while the arguments were checked is handed over as it is.
  if (const std::string_view* value = member(key); !error_ && form_ == Form::object && value) {
    for (auto& [start, bytes] : byte_lists_) {
      // The list is moved out, not copied, so a key should be read only once: a second call would
      // find the emptied list and still report no error.
      if (start == value->data()) return std::move(bytes);
    }
  }
  auto value = read<std::vector<uint8_t>>(key, true, [](JsonReader& r) {
    std::vector<uint8_t> bytes;
    r.read_bytes(bytes);
    return bytes;
  });
  return value ? std::move(*value) : std::vector<uint8_t>();
}

TextMap ArgumentReader::text_map(std::string_view key) {
  auto value = read<TextMap>(key, true, [](JsonReader& r) {
    TextMap map;
    r.read_text_map(map);
    return map;
  });
  return value ? std::move(*value) : TextMap();
}

std::optional<std::vector<std::string>> ArgumentReader::optional_text_list(std::string_view key) {
  return read<std::vector<std::string>>(key, false, [](JsonReader& r) { return r.read_text_list(); });
}

std::optional<std::vector<uint64_t>> ArgumentReader::optional_count_list(std::string_view key) {
  // An error in one element leaves the lambda by exception, so the list is given whole or not at
  // all.
  return read<std::vector<uint64_t>>(key, false, [](JsonReader& r) {
    std::vector<uint64_t> list;
    r.begin_array("a sequence");
    while (r.next_element()) list.push_back(r.read_unsigned((uint64_t{1} << 53) - 1, "u53"));
    return list;
  });
}

std::optional<ReceiptFolderContext> ArgumentReader::optional_receipt_context(std::string_view key) {
  return read<ReceiptFolderContext>(key, false, [](JsonReader& r) { return read_receipt_folder_context(r); });
}

DesktopProviderRequest ArgumentReader::provider_request(std::string_view key) {
  auto value = read<DesktopProviderRequest>(key, true, [](JsonReader& r) { return read_desktop_provider_request(r); });
  return value ? std::move(*value) : DesktopProviderRequest();
}

}  // namespace tolmek
