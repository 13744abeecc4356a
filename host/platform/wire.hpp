// The wire between the page and the host, shared by the desktop window (its own URI scheme) and
// the serve mode (HTTP on loopback): the transport turns its request into a `WireRequest`, says
// whether the caller proved to be the app's own page, and sends back the `HttpReply`.
//
//   POST /__tolmek/invoke/<command>      JSON arguments -> {"ok":true,"value":..} / {"ok":false,"error":".."}
//   POST /__tolmek/host/<facility>       the host's own facilities, same envelope
//   GET  /__tolmek/asset/<encoded path>  a local file inside the asset scope
//   GET  anything else                   the embedded front end in the lookup order
//
// Byte arrays are JSON lists of numbers on the wire, which makes a 10 MB file 36 MB of text. The
// page's bridge may therefore send them as binary parts after the JSON (header X-Tolmek-Bytes,
// see common/byte_parts.hpp) and take a reply that is a non-empty byte list as raw bytes (request
// header X-Tolmek-Accept: bytes; reply header X-Tolmek-Reply: bytes). The router reads the same arguments
// either way; a client that asks for neither gets the plain wire.
//
// Commands run on a thread of their own, one at a time in arrival order, so that their disk work
// never holds up the main loop; the relay, the PDF reader and the inbox listing run as tasks beside
// it, and loading and saving the snapshot on a serial lane of their own (see invoke_router). Every
// answer is handed back to the GLib main loop before it is sent.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/context.hpp"
#include "host/router.hpp"

namespace tolmek::platform {

// The command handler behind the bridge (the router in the product, fakes in tests).
using CommandHandler = std::function<bool(const AppHandle&, CommandRequest, AnswerFn)>;

struct WireRequest {
  std::string method;        // "GET", "POST", ...
  std::string path;          // as sent: percent-encoded, without query and fragment
  std::string query;         // without the "?"
  std::string content_type;  // the request's Content-Type, may be empty
  std::string body;
  std::string byte_parts;      // the X-Tolmek-Bytes header, may be empty
  bool accepts_bytes = false;  // X-Tolmek-Accept: bytes
  bool from_app_page = false;  // the transport checked the secret and the origin
};

struct HttpReply {
  unsigned status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // In place of `body`: bytes handed on as a command gave them (the file it read).
  std::vector<uint8_t> byte_body = {};
  // After `body`: a stretch of a call's own text that the answer took over, then the rest of the
  // body (see SplicedText).
  std::optional<SplicedText> spliced = std::nullopt;
};

// A request's headers as the transport holds them: the value of the header of a name, empty when
// the request has none (soup_headers.hpp gives libsoup's).
using HeaderLookup = std::function<std::string_view(const char* name)>;

// Fills in what the wire reads from a request's headers: its media type, the layout of its byte
// parts and whether the caller takes a byte reply as bytes.
void read_wire_headers(const HeaderLookup& header, WireRequest& request);

// The reply's body as GBytes for the transport, taken over without a copy: one piece, or those
// of a spliced body; empty pieces are left out.
std::vector<GBytes*> take_body(HttpReply& reply);

using ReplyFn = std::function<void(HttpReply)>;

// The folder dialog differs by transport: the window shows GTK's, the serve mode has none.
// The callback gets the chosen folder, nothing for a cancelled dialog, or an error text.
struct FolderChoice {
  std::optional<std::string> folder;
  std::optional<std::string> error;
};
using FolderPicker = std::function<void(std::string title, std::function<void(FolderChoice)>)>;

struct WireConfig {
  AssetTable assets;
  AppHandle app;
  std::vector<std::filesystem::path> asset_scope;  // resolved folders (scope.hpp)
  CommandHandler handler;
  FolderPicker pick_folder;
  // Serve mode: the bridge script for the pages it serves (empty in the window, whose top frame
  // gets it injected by WebKit instead).
  std::string page_script;
};

class Wire {
 public:
  explicit Wire(WireConfig config);

  // Serves one request; `reply` runs exactly once, on the main loop's thread, possibly later.
  void serve(WireRequest request, ReplyFn reply);

  const WireConfig& config() const { return *config_; }

 private:
  void invoke(std::string name, WireRequest request, ReplyFn reply);
  void facility(std::string_view name, WireRequest request, ReplyFn reply);
  void asset_file(std::string_view encoded_path, ReplyFn reply);
  void page(std::string_view decoded_path, bool head, ReplyFn reply);

  std::shared_ptr<const WireConfig> config_;
};

// The bridge script with its per-start secret filled in; `base` is where the wire's paths begin.
std::string bridge_script(std::string_view secret, std::string_view base = "/__tolmek/");

// A request body that the window's web view hands over as a stream, read whole; nothing when the
// stream fails.
// With `expected`, a body of about that size is read without a copy.
std::optional<std::string> read_request_body(GInputStream* body, std::size_t expected = 0);

// The same, read on a thread of its own so that the main loop goes on meanwhile; `done` gets the
// body (an empty one for no stream) on the main loop. Bodies are read one after the other and
// handed on in the order they were given, so the commands that they carry keep their order.
// `path` is the request's: the size of its last large body is taken as the size to expect.
void read_request_body_then(GInputStream* body, std::string_view path,
                            std::function<void(std::optional<std::string>)> done);

// Waits until the bodies given to read_request_body_then have been read; their `done` may still
// wait on the main loop.
void finish_request_bodies();

// Logs one line on standard error for a request whose handling failed inside the host.
void log_failed_request(std::string_view what);

// Waits until the commands handed to the commands' thread have run (their answers may no
// longer reach a page). The host calls it before the process ends.
void finish_commands();

// A fresh secret for one start: 32 random bytes as 64 hexadecimal digits.
std::string random_secret();

// Compares two secrets in time that does not depend on where they differ.
bool same_secret(std::string_view given, std::string_view expected);

// Percent-decoding of a path segment; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// The bytes of a compact JSON list of byte values ("[0,17,255]"), or nothing for any other JSON.
std::optional<std::string> byte_list_bytes(std::string_view json);

// A short plain-text reply of the transport itself ("Not found").
HttpReply plain_reply(unsigned status, std::string_view text);

// The reply carrying an answer's envelope, and one carrying an error envelope of a text.
HttpReply envelope_reply(CommandAnswer answer);
HttpReply error_reply(std::string_view text);

}  // namespace tolmek::platform
