// The serve mode: the host without a window, serving the embedded front end and the commands over
// HTTP on 127.0.0.1 only, on the same main loop as the window would. Every request must name this
// server as its Host (127.0.0.1:<port> or localhost:<port>) and carry no foreign Origin. The app's
// own files (the pages, their scripts, styles and fonts) are served to anyone who gets that far:
// they hold nothing of the user's. Commands, the host's own facilities and the stored files need
// the per-start token as the X-Tolmek-Token header. The token reaches the page in the fragment of
// the printed address ("/#token=..."), which a browser never sends to a server, and no cookie
// ever carries it: a browser sends the cookies of 127.0.0.1 to every port, so any other local
// server would receive it.
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "host/platform/platform.hpp"
#include "host/platform/soup_headers.hpp"
#include "common/large_buffer.hpp"
#include "common/stop.hpp"
#include "host/run.hpp"

namespace tolmek::platform {

struct ServeServer::State {
  SoupServer* server = nullptr;
  std::uint16_t port = 0;
  std::string token;
  std::shared_ptr<Wire> wire;
  // Cancelled when the server ends: the calls whose connection the host took over stop there.
  GCancellable* ending = g_cancellable_new();

  ~State() { g_object_unref(ending); }
};

namespace {

bool is_own_host(std::string_view host, std::uint16_t port) {
  std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

bool is_own_origin(std::string_view origin, std::uint16_t port) {
  return origin.starts_with("http://") && is_own_host(origin.substr(7), port);
}

void send_reply(SoupServerMessage* message, HttpReply reply) {
  soup_server_message_set_status(message, reply.status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!reply.content_type.empty()) soup_message_headers_set_content_type(headers, reply.content_type.c_str(), nullptr);
  // An empty body (a 304, an empty file) is no body at all: the library refuses empty pieces.
  for (GBytes* piece : take_body(reply)) {
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), piece);
    g_bytes_unref(piece);
  }
}

// Request bodies are held as they arrive, never by their announced length: a call that
// announces gigabytes and sends nothing holds nothing. What all bodies not yet complete hold
// together is capped, so that stalled calls cannot take the memory of the machine: a call whose
// next piece would pass the cap is refused (503) and its buffer given back at once. The largest
// calls of the app (the storage snapshot, a scanned statement) are tens of megabytes.
constexpr std::size_t kHeldBodiesCap = std::size_t{256} << 20;
// The first piece of room a body gets; it then doubles as the data comes, up to its length.
constexpr std::size_t kFirstRoom = std::size_t{64} << 10;

// The room of all incomplete bodies, in bytes. Only touched on the main loop.
std::size_t held_body_bytes = 0;

// Room for one body, counted against the cap while it is held.
class HeldRoom {
 public:
  HeldRoom() = default;
  HeldRoom(const HeldRoom&) = delete;
  HeldRoom& operator=(const HeldRoom&) = delete;
  ~HeldRoom() { release(); }

  // Grows `bytes`'s capacity to at least `room` bytes (at most `limit`, doubling); false when
  // the cap does not allow it (then nothing changed) or the memory is not there.
  bool grow(std::string& bytes, std::size_t room, std::size_t limit) {
    if (room <= bytes.capacity()) return true;
    std::size_t wanted = std::max({room, kFirstRoom, bytes.capacity() * 2});
    wanted = std::max(room, std::min(wanted, limit));
    const std::size_t added = wanted - counted_;
    if (held_body_bytes + added > kHeldBodiesCap) return false;
    try {
      reserve_large(bytes, wanted);
    } catch (...) {
      return false;
    }
    held_body_bytes += bytes.capacity() - counted_;
    counted_ = bytes.capacity();
    return true;
  }

  // The body is complete (or dropped): it no longer counts as held.
  void release() {
    held_body_bytes -= counted_;
    counted_ = 0;
  }

 private:
  std::size_t counted_ = 0;
};

// A large command call is read and answered by the host itself on the connection that it takes
// over from libsoup once the headers are in: libsoup reads a body in pieces of 8 KiB with a
// callback each, which made receiving a 40 MB snapshot cost more than writing it to the disk.
// The host reads the body in reads as large as the room it has, growing that room with the data
// that came, and writes the reply's status line, headers and body in one go; the connection then
// closes (Connection: close). Only calls that carry the token, name this server and come with a
// length and without "Expect: 100-continue" are taken; everything else stays with libsoup.
constexpr goffset kTakenBody = goffset{1} << 20;

struct TakenCall {
  std::shared_ptr<Wire> wire;
  GCancellable* ending = nullptr;
  SoupServerMessage* message = nullptr;  // until the connection is taken
  GIOStream* connection = nullptr;
  WireRequest request;
  std::size_t length = 0;  // announced
  std::size_t filled = 0;  // arrived
  HeldRoom room;
  // A call refused before its body: this reply goes out at once, and the body is never read.
  std::optional<HttpReply> refusal;
  // The reply as it goes out: the head (status line and headers) and the body's pieces.
  std::string head;
  std::vector<GBytes*> body;
  std::vector<GOutputVector> pieces;

  ~TakenCall() {
    for (GBytes* piece : body) g_bytes_unref(piece);
    if (connection != nullptr) {
      g_io_stream_close(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (message != nullptr) g_object_unref(message);
    g_object_unref(ending);
  }
};

void taken_reply_written(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TakenCall> call(static_cast<TakenCall*>(data));
  g_output_stream_writev_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr);  // a page gone is no error here
}

// The reply on the taken connection: the head as libsoup would write it, then the body.
void send_taken_reply(std::unique_ptr<TakenCall> call, HttpReply reply) {
  call->body = take_body(reply);
  std::size_t length = 0;
  for (GBytes* piece : call->body) length += g_bytes_get_size(piece);
  std::string& head = call->head;
  head = "HTTP/1.1 " + std::to_string(reply.status) + " " + soup_status_get_phrase(reply.status) + "\r\n";
  GDateTime* now = g_date_time_new_now_utc();
  char* date = soup_date_time_to_string(now, SOUP_DATE_HTTP);
  head += "Date: " + std::string(date) + "\r\n";
  g_free(date);
  g_date_time_unref(now);
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  call->pieces = {{head.data(), head.size()}};
  for (GBytes* piece : call->body) call->pieces.push_back({g_bytes_get_data(piece, nullptr), g_bytes_get_size(piece)});
  GOutputStream* out = g_io_stream_get_output_stream(call->connection);
  TakenCall* owned = call.release();
  g_output_stream_writev_all_async(out, owned->pieces.data(), owned->pieces.size(), G_PRIORITY_DEFAULT, owned->ending,
                                   taken_reply_written, owned);
}

void read_taken_body(std::unique_ptr<TakenCall> call);

void taken_body_read(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TakenCall> call(static_cast<TakenCall*>(data));
  // A page that went away or sent less than it announced gets no answer.
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  if (got <= 0) return;
  call->filled += static_cast<std::size_t>(got);
  if (call->filled < call->length) return read_taken_body(std::move(call));
  call->request.body.resize(call->filled);
  call->room.release();
  try {
    std::shared_ptr<Wire> wire = call->wire;
    auto pending = std::make_shared<std::unique_ptr<TakenCall>>(std::move(call));
    WireRequest request = std::move((*pending)->request);
    wire->serve(std::move(request), [pending](HttpReply reply) {
      if (*pending) send_taken_reply(std::move(*pending), std::move(reply));
    });
  } catch (const std::exception& error) {  // no exception may leave a GLib callback
    log_failed_request(error.what());
  } catch (...) {
    log_failed_request("unknown error");
  }
}

// Reads the next stretch of the body into the room there is, after growing it when it is full.
void read_taken_body(std::unique_ptr<TakenCall> call) {
  std::string& body = call->request.body;
  if (call->filled == body.size()) {
    if (!call->room.grow(body, call->filled + 1, call->length)) {
      log_failed_request("request bodies in progress hold too much memory; a call was refused");
      std::string().swap(body);
      call->room.release();
      return send_taken_reply(std::move(call), plain_reply(503, "Too many unfinished requests"));
    }
    body.resize(std::min(body.capacity(), call->length));
  }
  GInputStream* in = g_io_stream_get_input_stream(call->connection);
  TakenCall* owned = call.release();
  g_input_stream_read_async(in, owned->request.body.data() + owned->filled, owned->request.body.size() - owned->filled,
                            G_PRIORITY_DEFAULT, owned->ending, taken_body_read, owned);
}

// Takes the connection over, outside libsoup's own reading, and reads the body.
gboolean take_connection(gpointer data) {
  std::unique_ptr<TakenCall> call(static_cast<TakenCall*>(data));
  if (g_cancellable_is_cancelled(call->ending)) return G_SOURCE_REMOVE;
  call->connection = soup_server_message_steal_connection(call->message);
  g_object_unref(call->message);
  call->message = nullptr;
  if (call->connection == nullptr) return G_SOURCE_REMOVE;
  if (call->refusal) {
    HttpReply refusal = std::move(*call->refusal);
    send_taken_reply(std::move(call), std::move(refusal));
    return G_SOURCE_REMOVE;
  }
  read_taken_body(std::move(call));
  return G_SOURCE_REMOVE;
}

// A request body as libsoup reads it, piece by piece, into one buffer that grows with the
// pieces; libsoup itself keeps no pieces then. Only for requests that carry the token: nobody
// else makes the host set aside memory.
struct BodyBuffer {
  std::string bytes;
  std::size_t length = 0;  // announced, or 0
  HeldRoom room;
  bool failed = false;  // no room on the way: the request gets 503
};
constexpr char kBodyKey[] = "tolmek-body";

bool carries_token(SoupMessageHeaders* headers, const ServeServer::State* state) {
  return same_secret(header_value(headers, "X-Tolmek-Token"), state->token);
}

void take_body_piece(SoupServerMessage* message, GBytes* piece, gpointer) {
  auto* buffer = static_cast<BodyBuffer*>(g_object_get_data(G_OBJECT(message), kBodyKey));
  if (buffer == nullptr || buffer->failed) return;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(piece, &size));
  if (size == 0) return;
  // Without an announced length (chunks) the room doubles as the data comes.
  const std::size_t needed = buffer->bytes.size() + size;
  const std::size_t limit = buffer->length > 0 ? std::max(buffer->length, needed) : SIZE_MAX;
  if (!buffer->room.grow(buffer->bytes, needed, limit)) {
    buffer->failed = true;
    std::string().swap(buffer->bytes);
    buffer->room.release();
    return;
  }
  buffer->bytes.append(data, size);
}

// A call without the token whose body could be large is refused on a connection that the host
// takes over, so that libsoup never reads (and holds) its body: the library would read a body
// whole before it answers. A small body is left to the library, which answers once it is in.
constexpr goffset kRefusedUnread = goffset{64} << 10;

void refuse_unread(SoupServerMessage* message, const ServeServer::State* state) {
  auto call = std::make_unique<TakenCall>();
  call->wire = state->wire;
  call->ending = G_CANCELLABLE(g_object_ref(state->ending));
  call->refusal = plain_reply(403, "Forbidden");
  soup_server_message_pause(message);
  call->message = SOUP_SERVER_MESSAGE(g_object_ref(message));
  g_idle_add_full(G_PRIORITY_HIGH, take_connection, call.release(), nullptr);
}

// Whether the request is a large command call that the host takes over (see TakenCall); then it
// is on its way.
bool take_large_call(SoupServerMessage* message, const ServeServer::State* state) {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  GUri* uri = soup_server_message_get_uri(message);
  const std::string_view method = soup_server_message_get_method(message);
  const std::string_view path = g_uri_get_path(uri);
  const std::string_view query = g_uri_get_query(uri) != nullptr ? g_uri_get_query(uri) : "";
  const std::string_view origin = header_value(headers, "Origin");
  if (method != "POST" || !path.starts_with("/__tolmek/invoke/") ||
      soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
      soup_message_headers_get_content_length(headers) < kTakenBody ||
      soup_message_headers_get_one(headers, "Expect") != nullptr ||
      !is_own_host(header_value(headers, "Host"), state->port) || (!origin.empty() && !is_own_origin(origin, state->port)))
    return false;

  auto call = std::make_unique<TakenCall>();
  call->wire = state->wire;
  call->ending = G_CANCELLABLE(g_object_ref(state->ending));
  call->request.method = method;
  call->request.path = path;
  call->request.query = query;
  read_wire_headers(soup_header_lookup(headers), call->request);
  call->request.from_app_page = true;
  call->length = static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
  // libsoup reads nothing more of this request; the connection is taken once its own turn is over.
  soup_server_message_pause(message);
  call->message = SOUP_SERVER_MESSAGE(g_object_ref(message));
  g_idle_add_full(G_PRIORITY_HIGH, take_connection, call.release(), nullptr);
  return true;
}

// libsoup's early handler, after the headers and before the body. A request with a body but
// without the token is refused here, before the library reads (and holds) its body. Whatever
// else fails here leaves the body to the library, which joins it as before.
void prepare_body(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  const auto* state = static_cast<const ServeServer::State*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  std::unique_ptr<BodyBuffer> buffer;
  try {
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_NONE) return;
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) == 0)
      return;
    if (!carries_token(headers, state)) {
      if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
          soup_message_headers_get_content_length(headers) > kRefusedUnread)
        refuse_unread(message, state);
      return;
    }
    if (take_large_call(message, state)) return;
    buffer = std::make_unique<BodyBuffer>();
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      buffer->length = static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
  } catch (...) {
    return;
  }
  g_object_set_data_full(G_OBJECT(message), kBodyKey, buffer.release(), [](gpointer data) { delete static_cast<BodyBuffer*>(data); });
  soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
  g_signal_connect(message, "got-chunk", G_CALLBACK(take_body_piece), nullptr);
}

// What one request needs until its answer, which may come after the handler has returned.
struct PendingReply {
  SoupServerMessage* message;
  bool paused = false;
  bool answered = false;
};

void serve_request(SoupServerMessage* message, ServeServer::State* state) {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  std::string_view origin = header_value(headers, "Origin");
  if (!is_own_host(header_value(headers, "Host"), state->port) || (!origin.empty() && !is_own_origin(origin, state->port))) {
    send_reply(message, plain_reply(403, "Forbidden"));
    return;
  }

  GUri* uri = soup_server_message_get_uri(message);
  WireRequest request;
  request.method = soup_server_message_get_method(message);
  request.path = g_uri_get_path(uri);
  request.query = g_uri_get_query(uri) != nullptr ? g_uri_get_query(uri) : "";
  read_wire_headers(soup_header_lookup(headers), request);

  // The app's own files need no token; everything below /__tolmek/ does (the wire refuses a
  // request that is not from the app's page).
  request.from_app_page = carries_token(headers, state);

  // The body in one piece: taken over from the buffer that its pieces went into, or (should that
  // not have been set up) joined by the library and copied once.
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (auto* buffer = static_cast<BodyBuffer*>(g_object_get_data(G_OBJECT(message), kBodyKey))) {
    if (buffer->failed) {
      log_failed_request("request bodies in progress hold too much memory; a call was refused");
      return send_reply(message, plain_reply(503, "Too many unfinished requests"));
    }
    request.body = std::move(buffer->bytes);
    buffer->room.release();
  } else if (body->length > 0) {
    GBytes* joined = soup_message_body_flatten(body);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(joined, &size));
    if (data != nullptr) request.body.assign(data, size);
    g_bytes_unref(joined);
  }

  auto pending = std::make_shared<PendingReply>(PendingReply{message});
  g_object_ref(message);
  state->wire->serve(std::move(request), [pending](HttpReply reply) {
    if (pending->answered) return;
    pending->answered = true;
    send_reply(pending->message, std::move(reply));
    if (pending->paused) soup_server_message_unpause(pending->message);
    g_object_unref(pending->message);
  });
  if (!pending->answered) {
    soup_server_message_pause(message);
    pending->paused = true;
  }
}

// libsoup's callback: no exception may leave it (it would end the process). A request whose
// handling throws (out of memory on a large body, say) is answered with 500 and logged.
void handle_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  try {
    serve_request(message, static_cast<ServeServer::State*>(data));
  } catch (const std::exception& error) {
    log_failed_request(error.what());
    send_reply(message, plain_reply(500, "Internal error"));
  } catch (...) {
    log_failed_request("unknown error");
    send_reply(message, plain_reply(500, "Internal error"));
  }
}

}  // namespace

ServeServer::ServeServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

ServeServer::~ServeServer() {
  g_cancellable_cancel(state_->ending);
  if (state_->server != nullptr) {
    soup_server_disconnect(state_->server);
    g_object_unref(state_->server);
  }
}

std::unique_ptr<ServeServer> ServeServer::start(const HostSetup& setup, const ServeOptions& options, std::string& error) {
  auto state = std::make_unique<State>();
  try {
    state->token = random_secret();
  } catch (const std::exception& failure) {
    error = std::string("cannot make the session token: ") + failure.what();
    return nullptr;
  }
  state->server = soup_server_new(nullptr, nullptr);
  soup_server_add_early_handler(state->server, nullptr, prepare_body, state.get(), nullptr);
  soup_server_add_handler(state->server, nullptr, handle_request, state.get(), nullptr);

  GError* listen_error = nullptr;
  if (!soup_server_listen_local(state->server, options.port, SOUP_SERVER_LISTEN_IPV4_ONLY, &listen_error)) {
    error = std::string("cannot listen on 127.0.0.1:") + std::to_string(options.port) + ": " + listen_error->message;
    g_clear_error(&listen_error);
    g_object_unref(state->server);
    return nullptr;
  }
  GSList* uris = soup_server_get_uris(state->server);
  state->port = uris != nullptr ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  WireConfig config = wire_config(setup);
  // The served pages' bridge holds no secret: it takes the token from the printed address.
  config.page_script = bridge_script("");
  state->wire = std::make_shared<Wire>(std::move(config));
  return std::unique_ptr<ServeServer>(new ServeServer(std::move(state)));
}

std::uint16_t ServeServer::port() const { return state_->port; }

const std::string& ServeServer::token() const { return state_->token; }

std::string ServeServer::announcement() const {
  return "TOLMEK serve: http://127.0.0.1:" + std::to_string(state_->port) + "/#token=" + state_->token;
}

int run_serve(const HostSetup& setup, const ServeOptions& options) {
  std::string error;
  std::unique_ptr<ServeServer> server = ServeServer::start(setup, options, error);
  if (!server) {
    std::cerr << "running the application failed: " << error << '\n';
    return kExitRunFailed;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  guint interrupt = g_unix_signal_add(SIGINT, quit, loop);
  guint terminate = g_unix_signal_add(SIGTERM, quit, loop);
  // The address goes out only once SIGINT and SIGTERM end the host its orderly way: whoever read it
  // may stop the host at once.
  std::cout << server->announcement() << std::endl;
  g_main_loop_run(loop);
  g_source_remove(interrupt);
  g_source_remove(terminate);
  // Commands already on their thread run to their end and are answered while the server lives.
  request_stop();
  finish_commands();
  finish_snapshot_commands();
  for (int turn = 0; turn < 100 && g_main_context_pending(nullptr); ++turn) g_main_context_iteration(nullptr, FALSE);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace tolmek::platform
