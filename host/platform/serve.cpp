// The serve mode: the host without a window, serving the embedded front end and the commands over
// HTTP on 127.0.0.1 only, on the same main loop as the window would. Every request must name this
// server as its Host (127.0.0.1:<port> or localhost:<port>) and carry no foreign Origin, and every
// request, pages and assets included, needs the per-start token: as the X-Tolmek-Token header or
// as the HttpOnly, SameSite=Strict session cookie. The cookie is set by the one request that
// carries the token in its query (the printed address), which is then redirected to the same
// address without it, so the token stays out of the browser's history and every served page.
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "host/platform/platform.hpp"
#include "common/large_buffer.hpp"
#include "common/stop.hpp"
#include "host/run.hpp"

namespace tolmek::platform {

struct ServeServer::State {
  SoupServer* server = nullptr;
  std::uint16_t port = 0;
  std::string token;
  std::string cookie_name;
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

// The query without its `token` member; `token` gets that member's value, if any.
std::string query_without_token(std::string_view query, std::optional<std::string>& token) {
  std::string kept;
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (pair.starts_with("token=")) {
      token = percent_decode(pair.substr(6)).value_or(std::string());
      continue;
    }
    if (pair == "token") {
      token = std::string();
      continue;
    }
    if (!kept.empty()) kept += '&';
    kept += pair;
  }
  return kept;
}

// What a browser without the session gets for a page: where to go instead.
HttpReply open_printed_address() {
  return plain_reply(403,
                     "This TOLMEK server only serves the browser that opened the address it printed when it "
                     "started (TOLMEK serve: http://127.0.0.1:<port>/?token=...). Open that address.\n");
}

std::string cookie_value(SoupMessageHeaders* headers, const std::string& name) {
  const char* cookies = soup_message_headers_get_list(headers, "Cookie");
  if (cookies == nullptr) return {};
  std::string_view rest(cookies);
  while (!rest.empty()) {
    std::size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
  }
  return {};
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

// A large command call is read and answered by the host itself on the connection that it takes
// over from libsoup once the headers are in: libsoup reads a body in pieces of 8 KiB with a
// callback each, which made receiving a 40 MB snapshot cost more than writing it to the disk.
// The host reads the body in as few reads as the socket allows, straight into one buffer of the
// announced length, and writes the reply's status line, headers and body in one go; the connection
// then closes (Connection: close). Only calls that carry the token, name this server and come with
// a length and without "Expect: 100-continue" are taken; everything else stays with libsoup.
constexpr goffset kTakenBody = goffset{1} << 20;

struct TakenCall {
  std::shared_ptr<Wire> wire;
  GCancellable* ending = nullptr;
  SoupServerMessage* message = nullptr;  // until the connection is taken
  GIOStream* connection = nullptr;
  WireRequest request;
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

void taken_body_read(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TakenCall> call(static_cast<TakenCall*>(data));
  gsize got = 0;
  // A page that went away or sent less than it announced gets no answer.
  if (!g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &got, nullptr) ||
      got != call->request.body.size())
    return;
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

// Takes the connection over, outside libsoup's own reading, and reads the body.
gboolean take_connection(gpointer data) {
  std::unique_ptr<TakenCall> call(static_cast<TakenCall*>(data));
  if (g_cancellable_is_cancelled(call->ending)) return G_SOURCE_REMOVE;
  call->connection = soup_server_message_steal_connection(call->message);
  g_object_unref(call->message);
  call->message = nullptr;
  if (call->connection == nullptr) return G_SOURCE_REMOVE;
  std::string& body = call->request.body;
  GInputStream* in = g_io_stream_get_input_stream(call->connection);
  TakenCall* owned = call.release();
  g_input_stream_read_all_async(in, body.data(), body.size(), G_PRIORITY_DEFAULT, owned->ending, taken_body_read, owned);
  return G_SOURCE_REMOVE;
}

// A request body as libsoup reads it, piece by piece, into one buffer sized once from its
// Content-Length; libsoup itself keeps no pieces then. Only for requests that carry the token:
// nobody else makes the host set aside memory.
struct BodyBuffer {
  std::string bytes;
  bool failed = false;  // out of memory on the way: the request gets 500
};
constexpr char kBodyKey[] = "tolmek-body";

bool carries_token(SoupMessageHeaders* headers, const ServeServer::State* state) {
  return same_secret(header_value(headers, "X-Tolmek-Token"), state->token) ||
         same_secret(cookie_value(headers, state->cookie_name), state->token);
}

void take_body_piece(SoupServerMessage* message, GBytes* piece, gpointer) {
  auto* buffer = static_cast<BodyBuffer*>(g_object_get_data(G_OBJECT(message), kBodyKey));
  if (buffer == nullptr || buffer->failed) return;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(piece, &size));
  try {
    if (size > 0) buffer->bytes.append(data, size);
  } catch (...) {  // no exception may leave a GLib signal
    buffer->failed = true;
    std::string().swap(buffer->bytes);
  }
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
  std::optional<std::string> query_token;
  query_without_token(query, query_token);
  if (query_token) return false;  // the printed address: libsoup's part

  auto call = std::make_unique<TakenCall>();
  call->wire = state->wire;
  call->ending = G_CANCELLABLE(g_object_ref(state->ending));
  call->request.method = method;
  call->request.path = path;
  call->request.query = query;
  read_wire_headers(headers, call->request);
  call->request.from_app_page = true;
  const auto length = static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
  reserve_large(call->request.body, length);
  call->request.body.resize(length);
  // libsoup reads nothing more of this request; the connection is taken once its own turn is over.
  soup_server_message_pause(message);
  call->message = SOUP_SERVER_MESSAGE(g_object_ref(message));
  g_idle_add_full(G_PRIORITY_HIGH, take_connection, call.release(), nullptr);
  return true;
}

// libsoup's early handler, after the headers and before the body. Whatever fails here leaves the
// body to the library, which joins it as before.
void prepare_body(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  const auto* state = static_cast<const ServeServer::State*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  std::unique_ptr<BodyBuffer> buffer;
  try {
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_NONE || !carries_token(headers, state)) return;
    if (take_large_call(message, state)) return;
    buffer = std::make_unique<BodyBuffer>();
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      reserve_large(buffer->bytes, static_cast<std::size_t>(soup_message_headers_get_content_length(headers)));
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
  read_wire_headers(headers, request);

  // The printed address: the token in the query becomes the session cookie, and the browser is
  // sent on to the same address without it. A wrong token opens nothing.
  std::optional<std::string> query_token;
  const std::string other_query = query_without_token(request.query, query_token);
  if (query_token) {
    if (!same_secret(*query_token, state->token)) return send_reply(message, open_printed_address());
    HttpReply redirect = plain_reply(303, "See Other");
    redirect.headers.emplace_back("Location", request.path + (other_query.empty() ? "" : "?" + other_query));
    redirect.headers.emplace_back("Set-Cookie", state->cookie_name + "=" + state->token +
                                                    "; Path=/; HttpOnly; SameSite=Strict");
    redirect.headers.emplace_back("Cache-Control", "no-store");
    return send_reply(message, std::move(redirect));
  }
  request.from_app_page = carries_token(headers, state);
  if (!request.from_app_page) {
    const bool page = !request.path.starts_with("/__tolmek/") && (request.method == "GET" || request.method == "HEAD");
    return send_reply(message, page ? open_printed_address() : plain_reply(403, "Forbidden"));
  }

  // The body in one piece: taken over from the buffer that its pieces went into, or (should that
  // not have been set up) joined by the library and copied once.
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  if (auto* buffer = static_cast<BodyBuffer*>(g_object_get_data(G_OBJECT(message), kBodyKey))) {
    if (buffer->failed) {
      log_failed_request("out of memory for a request body");
      return send_reply(message, plain_reply(500, "Internal error"));
    }
    request.body = std::move(buffer->bytes);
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

  state->cookie_name = "tolmek_session_" + std::to_string(state->port);
  WireConfig config = wire_config(setup);
  // The served pages' bridge holds no secret: the session cookie goes with its calls.
  config.page_script = bridge_script("");
  state->wire = std::make_shared<Wire>(std::move(config));
  return std::unique_ptr<ServeServer>(new ServeServer(std::move(state)));
}

std::uint16_t ServeServer::port() const { return state_->port; }

const std::string& ServeServer::token() const { return state_->token; }

std::string ServeServer::announcement() const {
  return "TOLMEK serve: http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + state_->token;
}

int run_serve(const HostSetup& setup, const ServeOptions& options) {
  std::string error;
  std::unique_ptr<ServeServer> server = ServeServer::start(setup, options, error);
  if (!server) {
    std::cerr << "running the application failed: " << error << '\n';
    return kExitRunFailed;
  }
  std::cout << server->announcement() << std::endl;

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  guint interrupt = g_unix_signal_add(SIGINT, quit, loop);
  guint terminate = g_unix_signal_add(SIGTERM, quit, loop);
  g_main_loop_run(loop);
  g_source_remove(interrupt);
  g_source_remove(terminate);
  // Commands already on their thread run to their end and are answered while the server lives.
  request_stop();
  finish_commands();
  for (int turn = 0; turn < 100 && g_main_context_pending(nullptr); ++turn) g_main_context_iteration(nullptr, FALSE);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace tolmek::platform
