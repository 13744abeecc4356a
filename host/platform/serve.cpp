// The serve mode: the host without a window, serving the embedded front end and the commands over
// HTTP on 127.0.0.1 only, on the same main loop as the window would. Every request must name this
// server as its Host (127.0.0.1:<port> or localhost:<port>) and carry no foreign Origin; commands,
// facilities and local files further need the per-start token, as the X-Tolmek-Token header or
// as the HttpOnly, SameSite=Strict session cookie that the served pages set.
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "host/platform/platform.hpp"
#include "host/run.hpp"

namespace tolmek::platform {

struct ServeServer::State {
  SoupServer* server = nullptr;
  std::uint16_t port = 0;
  std::string token;
  std::string cookie_name;
  std::unique_ptr<Wire> wire;
};

namespace {

bool is_own_host(std::string_view host, std::uint16_t port) {
  std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

bool is_own_origin(std::string_view origin, std::uint16_t port) {
  return origin.starts_with("http://") && is_own_host(origin.substr(7), port);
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
  GBytes* bytes = take_body(reply);
  // An empty body (a 304, an empty file) is no body at all: the library refuses empty pieces.
  if (g_bytes_get_size(bytes) > 0) soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes);
  g_bytes_unref(bytes);
}

// What one request needs until its answer, which may come after the handler has returned.
struct PendingReply {
  SoupServerMessage* message;
  bool paused = false;
  bool answered = false;
};

void handle_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
  auto* state = static_cast<ServeServer::State*>(data);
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
  request.from_app_page = same_secret(header_value(headers, "X-Tolmek-Token"), state->token) ||
                          same_secret(cookie_value(headers, state->cookie_name), state->token);
  // The body's pieces, copied once into a buffer of their total size (flattening would copy
  // them a second time: a 10 MB upload arrives in many pieces).
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  request.body.reserve(static_cast<std::size_t>(std::max<goffset>(body->length, 0)));
  for (GBytes* piece; (piece = soup_message_body_get_chunk(body, static_cast<goffset>(request.body.size()))) != nullptr;) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(piece, &size));
    if (data != nullptr) request.body.append(data, size);
    g_bytes_unref(piece);
    if (size == 0) break;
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

}  // namespace

ServeServer::ServeServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

ServeServer::~ServeServer() {
  if (state_->server != nullptr) {
    soup_server_disconnect(state_->server);
    g_object_unref(state_->server);
  }
}

std::unique_ptr<ServeServer> ServeServer::start(const HostSetup& setup, const ServeOptions& options, std::string& error) {
  auto state = std::make_unique<State>();
  state->token = random_secret();
  state->server = soup_server_new(nullptr, nullptr);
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
  config.page_script = bridge_script(state->token);
  config.page_headers = {{"Set-Cookie", state->cookie_name + "=" + state->token + "; Path=/; HttpOnly; SameSite=Strict"}};
  state->wire = std::make_unique<Wire>(std::move(config));
  return std::unique_ptr<ServeServer>(new ServeServer(std::move(state)));
}

std::uint16_t ServeServer::port() const { return state_->port; }

const std::string& ServeServer::token() const { return state_->token; }

std::string ServeServer::announcement() const {
  return "TOLMEK serve: http://127.0.0.1:" + std::to_string(state_->port) + "/ token=" + state_->token;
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
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace tolmek::platform
