// The real host (window or serve mode, same arguments as `tolmek`) with a fake command handler,
// so the browser and desktop tests can drive the bridge without the command bodies:
//   echo                   replies with its arguments as sent ({"raw":true,"size":N} for raw bytes)
//   fail                   rejects with the text in `message`
//   save_local_vault_file  keeps `bytes` in memory and replies with a record naming `fileName`
//   read_local_binary_file replies with the bytes kept under `path`
//   later                  answers from a worker thread after `ms` milliseconds with `value`
//   count                  replies with the number of commands run before it
//   seen                   replies with the names of all commands that reached the handler
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/json_writer.hpp"
#include "host/run.hpp"

namespace {

using tolmek::AnswerFn;
using tolmek::CommandAnswer;
using tolmek::CommandRequest;

std::map<std::string, std::string> stored_bytes;  // path -> the JSON list as sent
int commands_run = 0;
std::vector<std::string> names_seen;

// The text of the JSON array under `"bytes":`, found without building a value per byte.
std::string bytes_list(const std::string& args) {
  std::size_t key = args.find("\"bytes\":");
  if (key == std::string::npos) return "[]";
  std::size_t open = args.find('[', key);
  std::size_t close = args.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "[]";
  return args.substr(open, close - open + 1);
}

// A text field found by a plain search: the fake must not parse tens of megabytes of byte list.
std::string text_field(const std::string& args, const std::string& key) {
  std::size_t at = args.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  at += key.size() + 4;
  std::size_t end = args.find('"', at);
  return end == std::string::npos ? std::string() : args.substr(at, end - at);
}

bool fake_handler(const tolmek::AppHandle&, CommandRequest request, AnswerFn answer) {
  const std::string& name = request.name;
  names_seen.push_back(name);
  // The fake reads the arguments as plain JSON text, byte arrays as their lists of numbers.
  if (!request.byte_parts.empty()) request.args_json = request.byte_parts.expand(request.args_json).value_or("");
  int before = commands_run++;
  if (name == "echo") {
    if (request.raw_bytes) {
      answer({true, "{\"raw\":true,\"size\":" + std::to_string(request.args_json.size()) + "}"});
    } else {
      answer({true, request.args_json});
    }
  } else if (name == "fail") {
    answer({false, tolmek::json_string(text_field(request.args_json, "message"))});
  } else if (name == "save_local_vault_file") {
    std::string path = "/fake/" + text_field(request.args_json, "fileName");
    stored_bytes[path] = bytes_list(request.args_json);
    answer({true, "{\"absolute_path\":" + tolmek::json_string(path) + "}"});
  } else if (name == "read_local_binary_file") {
    auto found = stored_bytes.find(text_field(request.args_json, "path"));
    if (found == stored_bytes.end()) {
      answer({false, "\"Datei nicht gefunden.\""});
    } else {
      answer({true, found->second});
    }
  } else if (name == "later") {
    nlohmann::json args = nlohmann::json::parse(request.args_json, nullptr, false);
    int ms = args.is_object() && args.contains("ms") && args["ms"].is_number_integer() ? args["ms"].get<int>() : 0;
    std::string value = args.is_object() && args.contains("value") ? args["value"].dump() : "null";
    std::thread([answer, ms, value] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      answer({true, value});
    }).detach();
  } else if (name == "count") {
    answer({true, std::to_string(before)});
  } else if (name == "seen") {
    std::string list = "[";
    for (const std::string& seen : names_seen) list += (list.size() > 1 ? "," : "") + tolmek::json_string(seen);
    answer({true, list + "]"});
  } else {
    --commands_run;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tolmek::RunParts parts;
  parts.handler = fake_handler;
  return tolmek::run({argv + 1, argv + argc}, parts, std::cerr);
}
