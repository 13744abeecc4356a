// The page-to-host wire: routing, the envelope, the host's own facilities, the asset route and the
// embedded pages. Transport-independent; the window and the serve mode adapt their requests to it.
#include "host/platform/wire.hpp"

#include <glib.h>
#include <sys/random.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <type_traits>

#include "common/file_io.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/large_buffer.hpp"
#include "common/text.hpp"

#include "host/platform/desktop.hpp"
#include "host/platform/platform.hpp"
#include "host/platform/scope.hpp"
#include "host/task_runner.hpp"
#include "services/services_commands.hpp"

extern "C" const char tolmek_bridge_script[];
extern "C" const char tolmek_bridge_script_end[];

namespace tolmek::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "/__tolmek/";

HttpReply forbidden() { return plain_reply(403, "Forbidden"); }
HttpReply not_found() { return plain_reply(404, "Not found"); }
HttpReply wrong_method() { return plain_reply(405, "Method not allowed"); }

// Runs `task` on the thread that runs the default main loop: at once when that is this thread,
// otherwise as an idle callback there.
void on_main_loop(std::function<void()> task) {
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) {
    task();
    return;
  }
  auto* pending = new std::function<void()>(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        // No exception may leave a GLib callback.
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& error) {
          log_failed_request(error.what());
        } catch (...) {
          log_failed_request("unknown error");
        }
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, main_context);
  g_source_unref(source);
}

// The commands' own thread. Commands run here one at a time in arrival order, as they did on the
// main loop, so the data folder's commands still never overlap; but their disk work (flushes,
// renames, reading and fingerprinting files) no longer holds up the window or the serve mode.
SerialLane& command_thread() {
  static SerialLane* thread = new SerialLane(log_failed_request);
  return *thread;
}

// The thread that reads the window's request bodies: copying the books' snapshot out of the web
// view's stream takes a good part of a second for large books, and the main loop answers the page
// meanwhile.
SerialLane& body_thread() {
  static SerialLane* thread = new SerialLane(log_failed_request);
  return *thread;
}

std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (pair.substr(0, pair.find('=')) == key && pair.size() > key.size()) {
      return percent_decode(pair.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

// The one text argument of a facility, from its JSON argument record.
std::optional<std::string> text_argument(const std::string& body, std::string_view key) {
  try {
    JsonReader reader(body);
    reader.begin_document();
    reader.begin_object();
    std::optional<std::string> found;
    for (std::string member; reader.next_member(member);) {
      if (member == key && reader.peek() == JsonKind::string) {
        found = reader.read_string();
      } else {
        reader.skip();
      }
    }
    reader.end_document();
    return found;
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

// The HTTP reply to a command's answer: its bytes as they are when the page asked for bytes, else
// the envelope.
HttpReply command_reply(CommandAnswer result, bool binary) {
  // An empty list stays JSON: the page gets the empty list that a list command (of files, say)
  // answers with, and the bytes of an empty file read the same from it.
  HttpReply bytes_reply{200, "application/octet-stream", {}, {{"X-Tolmek-Reply", "bytes"}, {"Cache-Control", "no-store"}}};
  if (binary && result.ok && result.bytes && !result.bytes->empty()) {
    bytes_reply.byte_body = std::move(*result.bytes);
    return bytes_reply;
  }
  if (binary && result.ok && !result.bytes && !result.spliced && result.json != "[]") {
    if (std::optional<std::string> bytes = byte_list_bytes(result.json)) {
      bytes_reply.body = std::move(*bytes);
      return bytes_reply;
    }
  }
  return envelope_reply(std::move(result));
}

// A download name is one file-name component: no folder part, nothing that walks up.
bool single_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         !has_control_character(name);
}

void insert_page_script(std::string& html, const std::string& script) {
  std::string tag = "<script>" + script + "</script>";
  std::size_t head = html.find("<head>");
  html.insert(head == std::string::npos ? 0 : head + 6, tag);
}

}  // namespace

Wire::Wire(WireConfig config) : config_(std::make_shared<const WireConfig>(std::move(config))) {}

void Wire::serve(WireRequest request, ReplyFn reply) {
  std::string_view path = request.path;
  bool head = request.method == "HEAD";
  if (!path.starts_with(kPrefix)) {
    if (request.method != "GET" && !head) return reply(wrong_method());
    std::optional<std::string> decoded = percent_decode(path);
    if (!decoded) return reply(not_found());
    return page(*decoded, head, std::move(reply));
  }

  std::string_view route = path.substr(kPrefix.size());
  auto starts = [&](std::string_view prefix) {
    if (!route.starts_with(prefix)) return false;
    route.remove_prefix(prefix.size());
    return true;
  };
  if (starts("invoke/")) {
    if (request.method != "POST") return reply(wrong_method());
    if (!request.from_app_page) return reply(forbidden());
    std::optional<std::string> name = percent_decode(route);
    if (!name) return reply(not_found());
    return invoke(std::move(*name), std::move(request), std::move(reply));
  }
  if (starts("host/")) {
    if (request.method != "POST") return reply(wrong_method());
    if (!request.from_app_page) return reply(forbidden());
    std::string name(route);
    return facility(name, std::move(request), std::move(reply));
  }
  if (starts("asset/")) {
    if (request.method != "GET" && !head) return reply(wrong_method());
    if (!request.from_app_page) return reply(forbidden());
    return asset_file(route, std::move(reply));
  }
  reply(not_found());
}

void Wire::invoke(std::string name, WireRequest request, ReplyFn reply) {
  CommandRequest command{name, {}, false};
  if (!request.byte_parts.empty()) {
    auto split = ByteParts::split(std::move(request.body), request.byte_parts);
    if (!split) return reply(error_reply("The byte arrays of the call of " + name + " do not fit their layout."));
    command.args_json = std::move(split->first);
    command.byte_parts = std::move(split->second);
  } else {
    command.raw_bytes = request.content_type.starts_with("application/octet-stream");
    command.args_json = std::move(request.body);
  }
  command.bytes_reply = request.accepts_bytes;
  // The reply is built where the answer comes from (the commands' thread, or a task's), not on the
  // main loop: a large reply takes a while. Should building it fail (out of memory), the page
  // still gets an answer and the host goes on.
  AnswerFn answer = [reply, binary = request.accepts_bytes](CommandAnswer result) {
    std::optional<HttpReply> built;
    try {
      built = command_reply(std::move(result), binary);
    } catch (const std::exception& error) {
      log_failed_request(error.what());
    }
    on_main_loop([reply, built = std::move(built)]() mutable {
      reply(built ? std::move(*built) : error_reply("The host could not write the reply."));
    });
  };
  auto config = config_;
  command_thread().post(
      [config, name = std::move(name), command = std::move(command), answer = std::move(answer), reply]() mutable {
        // Whatever the handler throws is this request's error reply; the host goes on.
        std::optional<std::string> failure;
        try {
          if (!config->handler || !config->handler(config->app, std::move(command), answer)) {
            CommandAnswer not_found = command_not_found(name);
            on_main_loop([reply, not_found = std::move(not_found)] { reply(envelope_reply(not_found)); });
          }
          return;
        } catch (const std::bad_alloc&) {
          failure = "out of memory";
        } catch (const std::exception& error) {
          failure = error.what();
        } catch (...) {
          failure = "unknown error";
        }
        log_failed_request(*failure);
        on_main_loop([reply, name] { reply(error_reply("The host could not serve the call of " + name + ".")); });
      });
}

void finish_commands() { command_thread().drain(); }

void read_request_body_then(GInputStream* body, std::string_view path,
                            std::function<void(std::optional<std::string>)> done) {
  if (body != nullptr) g_object_ref(body);
  body_thread().post([body, path = std::string(path), done = std::move(done)]() mutable {
    // The size of the last large body of each path, read on this thread alone: a command whose
    // body is large (the books' snapshot, saved again after each change) sends one of about the
    // same size next time.
    static std::map<std::string, std::size_t> last_large;
    std::optional<std::string> bytes = std::string();
    if (body != nullptr) {
      const auto last = last_large.find(path);
      bytes = read_request_body(body, last == last_large.end() ? 0 : last->second);
      if (bytes && bytes->size() >= kLargeBuffer) last_large[path] = bytes->size();
      else last_large.erase(path);
      g_object_unref(body);
    }
    on_main_loop([done = std::move(done), bytes = std::move(bytes)]() mutable { done(std::move(bytes)); });
  });
}

void finish_request_bodies() { body_thread().drain(); }

void Wire::facility(std::string_view name, WireRequest request, ReplyFn reply) {
  const WireConfig& config = *config_;
  if (name == "pickFolder") {
    std::optional<std::string> title = text_argument(request.body, "title");
    if (!title) return reply(error_reply("pickFolder expects {\"title\": text}"));
    if (!config.pick_folder) return reply(error_reply("The folder dialog needs the desktop window."));
    return config.pick_folder(std::move(*title), [reply](FolderChoice choice) {
      on_main_loop([reply, choice = std::move(choice)] {
        if (choice.error) return reply(error_reply(*choice.error));
        reply(envelope_reply({true, choice.folder ? json_string(*choice.folder) : "null"}));
      });
    });
  }
  if (name == "openPath") {
    std::optional<std::string> path = text_argument(request.body, "path");
    if (!path) return reply(error_reply("openPath expects {\"path\": text}"));
    if (!fs::path(*path).is_absolute()) return reply(error_reply("openPath needs an absolute path."));
    Outcome<Nothing> opened = open_with_system(system_desktop(), *path);
    return reply(opened ? envelope_reply({true, "null"}) : error_reply(opened.message()));
  }
  if (name == "openUrl") {
    std::optional<std::string> url = text_argument(request.body, "url");
    if (!url) return reply(error_reply("openUrl expects {\"url\": text}"));
    // The same rule as the open_external_target command: web, mail and telephone addresses only.
    Outcome<Nothing> opened = open_external_target(system_desktop(), *url);
    return reply(opened ? envelope_reply({true, "null"}) : error_reply(opened.message()));
  }
  if (name == "writeDownload") {
    std::optional<std::string> file_name = query_value(request.query, "name");
    // Direction controls go: a name must show as what it is ("rechnung\u202Efdp.exe").
    if (file_name) file_name = without_bidi_controls(*file_name);
    if (!file_name || !single_file_name(*file_name)) {
      return reply(error_reply("writeDownload needs a file name without folders."));
    }
    // The write and its flush run on the commands' thread, after the commands sent before it.
    const fs::path downloads = config.app.downloads_dir;
    command_thread().post([downloads, name = std::move(*file_name), body = std::move(request.body), reply] {
      std::error_code error;
      fs::create_directories(downloads, error);
      const fs::path file = downloads / name;
      FolderHandle folder;
      if (!error) error = open_folder_below(downloads, {}, false, folder);
      if (!error) error = replace_file_in(folder, name, FileAccess::umask, [&](const TextSink& sink) { sink(body); });
      HttpReply answer = error ? error_reply("Could not write " + file.string() + ": " + error.message())
                               : envelope_reply({true, json_string(file.string())});
      on_main_loop([reply, answer = std::move(answer)]() mutable { reply(std::move(answer)); });
    });
    return;
  }
  reply(not_found());
}

void Wire::asset_file(std::string_view encoded_path, ReplyFn reply) {
  std::optional<std::string> path = percent_decode(encoded_path);
  if (!path) return reply(not_found());
  std::optional<fs::path> file = readable_file_in_scope(config_->asset_scope, *path);
  if (!file) return reply(not_found());
  std::string bytes;
  if (read_whole_file(*file, bytes)) return reply(not_found());
  // A stored HTML or SVG file is shown, never run: its document gets an opaque origin without
  // scripts, and the browser keeps to the media type given.
  reply(HttpReply{200,
                  std::string(media_type_for(file->filename().string())),
                  std::move(bytes),
                  {{"Content-Security-Policy", "sandbox"},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Cache-Control", "no-store"}}});
}

void Wire::page(std::string_view decoded_path, bool head, ReplyFn reply) {
  const EmbeddedAsset* asset = find_asset(config_->assets, decoded_path);
  if (asset == nullptr) return reply(not_found());
  std::optional<std::string> bytes = decompress_asset(*asset);
  if (!bytes) return reply(plain_reply(500, "Damaged asset"));
  std::string_view type = media_type_for(asset->path);
  HttpReply page_reply{200, std::string(type), {}, {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-cache"}}};
  if (type.starts_with("text/html") && !config_->page_script.empty()) insert_page_script(*bytes, config_->page_script);
  if (!head) page_reply.body = std::move(*bytes);
  reply(std::move(page_reply));
}

WireConfig wire_config(const HostSetup& setup) {
  WireConfig config;
  config.assets = setup.context->assets;
  config.app = setup.app;
  config.asset_scope = resolve_scope(setup.context->asset_scope,
                                     ScopeFolders{setup.app.app_data_dir, g_get_home_dir(), setup.app.downloads_dir});
  config.handler = setup.handler;
  return config;
}

std::string bridge_script(std::string_view secret, std::string_view base) {
  std::string script(tolmek_bridge_script, tolmek_bridge_script_end);
  for (auto [placeholder, value] : {std::pair{std::string_view("__TOLMEK_SECRET__"), secret},
                                    std::pair{std::string_view("__TOLMEK_BASE__"), base}}) {
    std::size_t at = script.find(placeholder);
    if (at != std::string::npos) script.replace(at, placeholder.size(), value);
  }
  return script;
}

// The body of a request as WebKit hands it over: a stream over data the web process has already
// sent, so it is read at once (a 10 MB upload in small asynchronous reads would cost a main-loop
// turn per piece). When the stream tells its size, the body goes into a buffer of exactly that
// size: a growing buffer copies itself, and fresh memory is slow to touch.
std::optional<std::string> read_request_body(GInputStream* body, std::size_t expected) {
  std::string bytes;
  if (G_IS_SEEKABLE(body) && g_seekable_can_seek(G_SEEKABLE(body)) &&
      g_seekable_seek(G_SEEKABLE(body), 0, G_SEEK_END, nullptr, nullptr)) {
    const auto size = static_cast<std::size_t>(g_seekable_tell(G_SEEKABLE(body)));
    reserve_large(bytes, size);
    bytes.resize(size);
    g_seekable_seek(G_SEEKABLE(body), 0, G_SEEK_SET, nullptr, nullptr);
  }
  GError* error = nullptr;
  gsize got = 0;
  if (!bytes.empty() && !g_input_stream_read_all(body, bytes.data(), bytes.size(), &got, nullptr, &error)) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // Whatever the size did not cover, up to the end of the stream. WebKit's stream of a page's body
  // does not tell its size: it is read in small pieces while they come back short (a command's
  // arguments are mostly small); a piece that comes back full means a large body, and the rest is
  // read in reads as large as the room left in blocks of a few mebibytes, joined once at the end.
  // A large body so takes a few reads and one copy, instead of a read and a copy per small piece
  // or a copy per growth.
  bytes.resize(got);
  std::array<char, 1 << 16> piece;
  for (;;) {
    const gssize more = g_input_stream_read(body, piece.data(), piece.size(), nullptr, &error);
    if (more < 0) {
      g_clear_error(&error);
      return std::nullopt;
    }
    if (more == 0) return bytes;
    bytes.append(piece.data(), static_cast<std::size_t>(more));
    if (static_cast<std::size_t>(more) == piece.size()) break;
  }
  // Room for the expected size and a little more is made at once and the body read straight into
  // it, which spares joining blocks. Only what does not fit goes into blocks.
  if (expected > bytes.size()) {
    const std::size_t room = expected + expected / 16 + (std::size_t{1} << 20);
    std::size_t filled = bytes.size();
    reserve_large(bytes, room);
    bytes.resize(room);
    while (filled < room) {
      const gssize more = g_input_stream_read(body, bytes.data() + filled, room - filled, nullptr, &error);
      if (more < 0) {
        g_clear_error(&error);
        return std::nullopt;
      }
      if (more == 0) break;
      filled += static_cast<std::size_t>(more);
    }
    bytes.resize(filled);
    if (filled < room) return bytes;
  }
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  struct Block {
    std::string data;
    std::size_t filled = 0;
  };
  std::vector<Block> blocks;
  std::size_t total = bytes.size();
  for (;;) {
    if (blocks.empty() || blocks.back().filled == kBlock) {
      blocks.emplace_back();
      reserve_large(blocks.back().data, kBlock);
      blocks.back().data.resize(kBlock);
    }
    Block& block = blocks.back();
    const gssize more = g_input_stream_read(body, block.data.data() + block.filled, kBlock - block.filled, nullptr, &error);
    if (more < 0) {
      g_clear_error(&error);
      return std::nullopt;
    }
    if (more == 0) break;
    block.filled += static_cast<std::size_t>(more);
    total += static_cast<std::size_t>(more);
  }
  std::string whole;
  reserve_large(whole, total);
  whole += bytes;
  for (Block& block : blocks) {
    whole.append(block.data, 0, block.filled);
    std::string().swap(block.data);
  }
#ifdef __GLIBC__
  // The blocks came from the allocator's heap, which keeps what is freed for later allocations:
  // after each save of big books the program would go on holding free memory of the books' size.
  // It goes back to the system at once; the next large body touches its pages anew.
  ::malloc_trim(0);
#endif
  return whole;
}

void log_failed_request(std::string_view what) {
  std::fprintf(stderr, "tolmek: a request failed inside the host: %.*s\n", static_cast<int>(what.size()), what.data());
}

std::string random_secret() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char byte : bytes) {
    secret.push_back(digits[byte >> 4]);
    secret.push_back(digits[byte & 15]);
  }
  return secret;
}

bool same_secret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !g_ascii_isxdigit(text[i + 1]) || !g_ascii_isxdigit(text[i + 2])) {
      return std::nullopt;
    }
    decoded.push_back(static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2])));
    i += 2;
  }
  return decoded;
}

std::optional<std::string> byte_list_bytes(std::string_view json) {
  if (json.empty() || json.front() != '[') return std::nullopt;
  std::vector<uint8_t> bytes;
  try {
    JsonReader reader(json);
    reader.begin_document();
    reader.read_bytes(bytes);
    reader.end_document();
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
  return std::string(bytes.begin(), bytes.end());
}

void read_wire_headers(const HeaderLookup& header, WireRequest& request) {
  request.content_type = header("Content-Type");
  request.byte_parts = header("X-Tolmek-Bytes");
  request.accepts_bytes = header("X-Tolmek-Accept") == "bytes";
}

std::vector<GBytes*> take_body(HttpReply& reply) {
  auto keep = [](auto&& body) {
    using Body = std::decay_t<decltype(body)>;
    auto* owned = new Body(std::move(body));
    return g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer data) { delete static_cast<Body*>(data); },
                                      owned);
  };
  std::vector<GBytes*> pieces;
  const auto add = [&](GBytes* piece) {
    if (g_bytes_get_size(piece) > 0) {
      pieces.push_back(piece);
    } else {
      g_bytes_unref(piece);
    }
  };
  add(reply.byte_body.empty() ? keep(std::move(reply.body)) : keep(std::move(reply.byte_body)));
  if (reply.spliced) {
    GBytes* source = keep(std::move(reply.spliced->source));
    add(g_bytes_new_from_bytes(source, reply.spliced->at, reply.spliced->size));
    g_bytes_unref(source);
    add(keep(std::move(reply.spliced->after)));
    reply.spliced.reset();
  }
  return pieces;
}

HttpReply plain_reply(unsigned status, std::string_view text) {
  return HttpReply{status, "text/plain; charset=utf-8", std::string(text), {{"X-Content-Type-Options", "nosniff"}}};
}

HttpReply envelope_reply(CommandAnswer answer) {
  // A spliced answer's stretch stays where it is: the envelope is made around the text before
  // it, and its closing brace goes after the rest.
  std::optional<SplicedText> spliced = std::move(answer.spliced);
  answer.spliced.reset();
  HttpReply reply{200, "application/json", answer_envelope(std::move(answer)), {{"Cache-Control", "no-store"}}};
  if (spliced) {
    reply.body.pop_back();
    spliced->after += '}';
    reply.spliced = std::move(spliced);
  }
  return reply;
}

HttpReply error_reply(std::string_view text) { return envelope_reply({false, json_string(text)}); }

}  // namespace tolmek::platform
