// What a command is to everyone who runs or answers one: the application handle the bodies take,
// the call as it arrives and the answer that goes back. The command bodies of every subsystem take
// these; the router (host/router.hpp) and the transports pass them along.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_parts.hpp"

namespace tolmek {

// The application handle (`app` in the command table): where the per-user folders are. Bodies
// reach the roaming application-data folder, the application's own data folder and the
// Downloads folder only through it, so tests can point all three at temporary folders.
struct AppHandle {
  std::filesystem::path roaming_data_dir;  // $XDG_DATA_HOME, default ~/.local/share
  std::filesystem::path app_data_dir;      // roaming_data_dir / <application identifier>
  std::filesystem::path downloads_dir;     // the XDG download folder, default ~/Downloads
};

// One call of the front end. `args_json` is the body as sent; `raw_bytes` marks a call that
// carried raw bytes instead of JSON arguments; `bytes_reply` says the caller takes a reply that
// is a byte array as the bytes themselves (`CommandAnswer::bytes`); `byte_parts` holds the byte
// arrays that came beside the JSON text.
struct CommandRequest {
  std::string name;
  std::string args_json;
  bool raw_bytes = false;
  bool bytes_reply = false;
  ByteParts byte_parts = {};
};

// The answer: `ok` with the compact JSON reply, or not `ok` with the error as a JSON string.
// A byte-array reply to a request with `bytes_reply` comes as `bytes`, and `json` stays empty: a
// 10 MB file is 36 MB as a list of numbers, which the caller would only turn back into bytes.
//
// A reply that repeats a long stretch of the call's own text (the snapshot's values as the page
// sent them) takes that text over instead of copying the stretch: the reply is `json`, then the
// stretch, then `spliced->after`.
struct SplicedText {
  std::string source;  // the call's text, taken over from the request
  std::size_t at = 0;  // where the stretch begins in it
  std::size_t size = 0;
  std::string after;
};
struct CommandAnswer {
  bool ok = false;
  std::string json;
  std::optional<std::vector<uint8_t>> bytes = std::nullopt;
  std::optional<SplicedText> spliced = std::nullopt;
};

using AnswerFn = std::function<void(CommandAnswer)>;

}  // namespace tolmek
