// The command router: the host's one handler for the front end's 19 named commands. It matches
// the name, reads the arguments in the command table's order, runs the body and answers exactly
// once with the reply or the error, both as JSON text. The window bridge, the serve mode and the
// test tool all come through here.
#pragma once

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/byte_parts.hpp"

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

// Serves one request. Returns false for a name outside the table (nothing is read or answered;
// the caller rejects with "Command {name} not found"). Otherwise returns true after `answer` has
// been called, except for post_desktop_provider_request, whose `answer` is called later from a
// worker thread: the caller hands that answer back to its own main loop.
bool invoke_router(const AppHandle& app, CommandRequest request, AnswerFn answer);

// The handle of this user from the environment: roaming_data_dir is $XDG_DATA_HOME when it is
// an absolute path, else $HOME/.local/share; app_data_dir is that joined with the application
// identifier (common/app_identity.hpp); downloads_dir is XDG_DOWNLOAD_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else ~/Downloads. A folder that cannot be
// found (no home folder) stays empty, and the bodies answer "unknown path" for it. Reads the
// environment and that one file; starts no process.
AppHandle app_handle_from_environment();

// The framework's answer to a name outside the table: "Command {name} not found".
CommandAnswer command_not_found(std::string_view name);

// The envelope that the window bridge, the serve mode and the test tool send:
// {"ok":true,"value":<reply>} or {"ok":false,"error":<text>}; a reply of `bytes` is the list of
// their values.
std::string answer_envelope(CommandAnswer answer);

// Waits until every task that the router started (the provider relay, the PDF reader) has
// answered, or until `limit` has passed; gives true when all have. The host calls it before the
// process ends; tests and the test tool call it before they look.
bool wait_for_router_tasks(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

}  // namespace tolmek
