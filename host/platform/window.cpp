// The desktop window: one GTK window "main" with a WebKit web view on the app's own scheme
// (tolmek://localhost/), whose website data lies in a folder of the application's own data folder
// so browser storage and the browser databases survive a restart.
//
// Only the app's top-level page can reach the host: the bridge script is injected into the top
// frame alone and holds a per-start secret, and every command request must carry that secret and
// come from the app's origin. No frame can navigate away from the app's origin: web and mail
// addresses open in the system's programs instead.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <iostream>

#include "common/stop.hpp"
#include "host/platform/desktop.hpp"
#include "host/platform/platform.hpp"
#include "host/platform/soup_headers.hpp"
#include "host/run.hpp"
#include "services/services_commands.hpp"

namespace tolmek::platform {

namespace {

constexpr char kScheme[] = "tolmek";
constexpr char kStartPage[] = "tolmek://localhost/";
constexpr std::string_view kAppOrigin = "tolmek://localhost";

// After the window is hidden on close, the page still gets this long to send what it saves when
// it is hidden, and browser storage to reach the disk (it lags about 300 ms behind a write).
constexpr gint64 kCloseGraceMicros = 500'000;
// A change that the page has not yet handed to a save is waited for this long after the close.
constexpr gint64 kStorageWaitMicros = 5'000'000;
// Commands still running after this long on close are given up.
constexpr gint64 kCloseLimitMicros = 10'000'000;

// WebKit hands a scheme reply to the page in pieces of 8 KB, one message each, and reads them
// from the stream far faster than the page takes them: a reply as large as the books (the storage
// snapshot, tens of megabytes) then queues thousands of messages before the page, and every click,
// key and script sent to the page waits behind them (a quarter of a second at 36 MB). A page that
// asks for it (header X-Tolmek-Reply-Parts) therefore gets a command reply larger than this a part
// at a time: the first part with the command's answer, headers X-Tolmek-Reply-Length (the whole
// reply's bytes) and X-Tolmek-Reply-Rest (the name of the rest), and each further part when it
// asks for it (POST /__tolmek/host/replyPart?id=<name>&from=<bytes had>). Every part but the last
// names where the next begins (X-Tolmek-Reply-Next), so that the page asks for it as soon as a
// part begins to arrive, not once it is in: at most two parts wait before the page, and no part
// waits for the page's request. A part is a megabyte: two of them are about 250 messages, which
// the page takes in within a few milliseconds even on a busy machine; parts of four megabytes
// held input back by 100 to 300 ms while the books' reply arrived, and the smaller parts bring
// the whole reply no later.
constexpr std::size_t kReplyPartBytes = std::size_t{1} << 20;
// The page loads one large reply at a time: the rest of an earlier one (its page went away
// meanwhile) is given up when the next comes, so that at most one is held.
constexpr std::size_t kHeldRepliesKept = 1;

// The rest of a reply handed over in parts: its pieces, and how far they were handed over.
class HeldReply {
 public:
  explicit HeldReply(std::vector<GBytes*> pieces) : pieces_(std::move(pieces)) {}
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  ~HeldReply() {
    for (GBytes* piece : pieces_) g_bytes_unref(piece);
  }

  std::size_t sent() const { return sent_; }
  bool done() const { return piece_ == pieces_.size(); }

  // The next `limit` bytes (fewer at the end), as slices of the pieces without a copy.
  std::vector<GBytes*> next(std::size_t limit) {
    std::vector<GBytes*> part;
    while (limit > 0 && piece_ < pieces_.size()) {
      const std::size_t size = g_bytes_get_size(pieces_[piece_]);
      const std::size_t take = std::min(limit, size - offset_);
      part.push_back(g_bytes_new_from_bytes(pieces_[piece_], offset_, take));
      advance(take, size);
      limit -= take;
    }
    return part;
  }

 private:
  void advance(std::size_t taken, std::size_t size) {
    offset_ += taken;
    sent_ += taken;
    if (offset_ == size) {
      ++piece_;
      offset_ = 0;
    }
  }

  std::vector<GBytes*> pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0;
  std::size_t sent_ = 0;
};

// What the page's storage tells on the root element: "saved", "pending" or "failed".
constexpr char kStorageStateScript[] = "document.documentElement.dataset.storage || ''";

struct WindowHost {
  const ApplicationContext* context = nullptr;
  std::unique_ptr<Wire> wire;
  std::string secret;
  std::string page_origin;  // the app's origin, or the development server's in a debug build
  bool automation = false;
  GMainLoop* loop = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  int pending = 0;  // bridge requests not yet answered
  gint64 close_started = 0;
  // On close: whether the page was asked how its storage stands and has not answered yet, and
  // whether its last answer said that a change still waits to be saved.
  bool asking_storage = false;
  bool storage_waits = true;
  GCancellable* storage_question = nullptr;
  // Rests of large replies, by name, the oldest first.
  std::deque<std::pair<std::string, std::unique_ptr<HeldReply>>> held_replies;
};

std::string origin_of(std::string_view uri, bool with_port = true) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return {};
  std::string origin = g_uri_get_scheme(parsed);
  origin += "://";
  if (g_uri_get_host(parsed) != nullptr) origin += g_uri_get_host(parsed);
  if (with_port && g_uri_get_port(parsed) != -1) origin += ":" + std::to_string(g_uri_get_port(parsed));
  g_uri_unref(parsed);
  return origin;
}

// --- the app's scheme ------------------------------------------------------------------------

// Answers with `body` in place of the reply's own (whose pieces were taken already); takes the pieces over.
void finish_with_body(WebKitURISchemeRequest* request, const HttpReply& reply, const std::vector<GBytes*>& body) {
  GInputStream* stream = g_memory_input_stream_new();
  gint64 length = 0;
  for (GBytes* piece : body) {
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), piece);
    length += static_cast<gint64>(g_bytes_get_size(piece));
    g_bytes_unref(piece);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, reply.status, nullptr);
  // WebKit sends the media type only when it stands in the headers (fetch and
  // WebAssembly.instantiateStreaming depend on it).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!reply.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
    soup_message_headers_replace(headers, "Content-Type", reply.content_type.c_str());
  }
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_request(WebKitURISchemeRequest* request, HttpReply reply) {
  std::vector<GBytes*> body = take_body(reply);
  finish_with_body(request, reply, body);
}

std::size_t body_size(const std::vector<GBytes*>& body) {
  std::size_t size = 0;
  for (GBytes* piece : body) size += g_bytes_get_size(piece);
  return size;
}

// A large successful reply goes out as its first part; the rest is held for the page to ask for.
void finish_in_parts(WindowHost* host, WebKitURISchemeRequest* request, HttpReply reply) {
  std::vector<GBytes*> body = take_body(reply);
  const std::size_t total = body_size(body);
  // A reply of raw bytes (a file a command read) is read whole by the page: it stays whole.
  if (reply.status != 200 || reply.content_type != "application/json" || total <= kReplyPartBytes) {
    finish_with_body(request, reply, body);
    return;
  }
  auto held = std::make_unique<HeldReply>(std::move(body));
  std::vector<GBytes*> first = held->next(kReplyPartBytes);
  std::string name = random_secret();
  host->held_replies.emplace_back(name, std::move(held));
  while (host->held_replies.size() > kHeldRepliesKept) host->held_replies.pop_front();
  reply.headers.emplace_back("X-Tolmek-Reply-Length", std::to_string(total));
  reply.headers.emplace_back("X-Tolmek-Reply-Rest", std::move(name));
  reply.headers.emplace_back("X-Tolmek-Reply-Next", std::to_string(host->held_replies.back().second->sent()));
  finish_with_body(request, reply, first);
}

// The value of `key` in a query ("id=..&from=.."), empty when it has none.
std::string_view query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=') return pair.substr(key.size() + 1);
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return {};
}

// A debug build that shows the development server calls the app's scheme from another origin:
// the scheme then answers that origin, and only that one, as CORS asks.
void allow_development_origin(const WindowHost* host, HttpReply& reply) {
  reply.headers.emplace_back("Access-Control-Allow-Origin", host->page_origin);
  reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
  reply.headers.emplace_back("Access-Control-Allow-Headers",
                             "Content-Type, X-Tolmek-Token, X-Tolmek-Bytes, X-Tolmek-Accept, X-Tolmek-Reply-Parts");
  reply.headers.emplace_back("Access-Control-Expose-Headers",
                             "X-Tolmek-Reply, X-Tolmek-Reply-Length, X-Tolmek-Reply-Rest, X-Tolmek-Reply-Next");
  reply.headers.emplace_back("Vary", "Origin");
}

bool shows_development_server(const WindowHost* host) { return host->page_origin != kAppOrigin; }

// The next part of a held reply. The page asks for the parts in order, saying how many bytes it
// has; a rest that is unknown (given up) or asked for out of order is refused, and the page
// then loads anew.
void finish_reply_part(WindowHost* host, WebKitURISchemeRequest* request, std::string_view query) {
  const std::string_view name = query_value(query, "id");
  const std::string_view from_text = query_value(query, "from");
  std::size_t from = 0;
  const auto parsed = std::from_chars(from_text.data(), from_text.data() + from_text.size(), from);
  auto held = std::find_if(host->held_replies.begin(), host->held_replies.end(),
                           [&](const auto& entry) { return entry.first == name; });
  if (held == host->held_replies.end() || parsed.ec != std::errc{} || parsed.ptr != from_text.data() + from_text.size() ||
      from != held->second->sent()) {
    if (held != host->held_replies.end()) host->held_replies.erase(held);
    HttpReply refused = plain_reply(404, "No such reply part");
    if (shows_development_server(host)) allow_development_origin(host, refused);
    finish_request(request, std::move(refused));
    return;
  }
  HttpReply part{200, "application/octet-stream", {}, {{"Cache-Control", "no-store"}}};
  if (shows_development_server(host)) allow_development_origin(host, part);
  std::vector<GBytes*> body = held->second->next(kReplyPartBytes);
  if (held->second->done()) host->held_replies.erase(held);
  else part.headers.emplace_back("X-Tolmek-Reply-Next", std::to_string(held->second->sent()));
  finish_with_body(request, part, body);
}


void dispatch(WindowHost* host, WebKitURISchemeRequest* request, WireRequest wire_request, bool in_parts = false) {
  ++host->pending;
  g_object_ref(request);
  host->wire->serve(std::move(wire_request), [host, request, in_parts](HttpReply reply) {
    if (shows_development_server(host)) allow_development_origin(host, reply);
    if (in_parts) finish_in_parts(host, request, std::move(reply));
    else finish_request(request, std::move(reply));
    g_object_unref(request);
    --host->pending;
  });
}

void serve_scheme_request(WebKitURISchemeRequest* request, WindowHost* host) {
  if (webkit_uri_scheme_request_get_web_view(request) != host->view) {
    finish_request(request, plain_reply(403, "Forbidden"));
    return;
  }
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
    if (uri != nullptr) g_uri_unref(uri);
    finish_request(request, plain_reply(404, "Not found"));
    return;
  }
  WireRequest wire_request;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  wire_request.method = method != nullptr ? method : "GET";
  wire_request.path = g_uri_get_path(uri);
  wire_request.query = g_uri_get_query(uri) != nullptr ? g_uri_get_query(uri) : "";
  g_uri_unref(uri);

  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  read_wire_headers(soup_header_lookup(headers), wire_request);
  // WebKit names the origin of cross-origin requests only; a same-origin one carries no Origin
  // but (unless the page withholds it) a Referer of the page.
  std::string_view origin = header_value(headers, "Origin");
  std::string_view referer = header_value(headers, "Referer");
  bool own_origin = origin.empty() ? referer.empty() || origin_of(referer) == host->page_origin
                                   : origin == host->page_origin;
  if (wire_request.method == "OPTIONS") {
    HttpReply preflight{own_origin && shows_development_server(host) ? 204u : 403u, {}, {}, {}};
    if (preflight.status == 204) allow_development_origin(host, preflight);
    finish_request(request, std::move(preflight));
    return;
  }
  // A request that changes something must also carry the secret that only the app's top-level
  // page holds. A plain read (an <img> of a stored file) carries no header of its own: every frame
  // of this view is the app's or a sandboxed document without scripts.
  bool reads = wire_request.method == "GET" || wire_request.method == "HEAD";
  wire_request.from_app_page =
      own_origin && (reads || same_secret(header_value(headers, "X-Tolmek-Token"), host->secret));

  if (reads) {
    dispatch(host, request, std::move(wire_request));
    return;
  }
  if (wire_request.path == "/__tolmek/host/replyPart") {
    if (!wire_request.from_app_page) {
      finish_request(request, plain_reply(403, "Forbidden"));
      return;
    }
    finish_reply_part(host, request, wire_request.query);
    return;
  }
  const bool in_parts = wire_request.path.starts_with("/__tolmek/invoke/") && header_value(headers, "X-Tolmek-Reply-Parts") == "1";
  // The body is read off the main loop; the request counts as sent from now on, so a close waits
  // for it as for a command.
  ++host->pending;
  g_object_ref(request);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  const std::string path = wire_request.path;
  read_request_body_then(body, path, [host, request, in_parts, wire_request = std::move(wire_request)](
                                   std::optional<std::string> bytes) mutable {
    --host->pending;
    try {
      if (!bytes) {
        finish_request(request, plain_reply(400, "Unreadable request body"));
      } else {
        wire_request.body = std::move(*bytes);
        dispatch(host, request, std::move(wire_request), in_parts);
      }
    } catch (const std::exception& error) {
      log_failed_request(error.what());
      finish_request(request, plain_reply(500, "Internal error"));
    }
    g_object_unref(request);
  });
  if (body != nullptr) g_object_unref(body);
}

// WebKit's callback: no exception may leave it. A request whose handling throws is answered
// with 500 and logged; the window goes on.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  try {
    serve_scheme_request(request, static_cast<WindowHost*>(data));
  } catch (const std::exception& error) {
    log_failed_request(error.what());
    finish_request(request, plain_reply(500, "Internal error"));
  } catch (...) {
    log_failed_request("unknown error");
    finish_request(request, plain_reply(500, "Internal error"));
  }
}

// --- navigation and links --------------------------------------------------------------------

bool is_in_app(const WindowHost* host, std::string_view uri) {
  if (uri.starts_with("about:") || uri.starts_with("data:")) return true;
  if (uri.starts_with("blob:")) uri.remove_prefix(5);
  std::string origin = origin_of(uri);
  return origin == host->page_origin || origin == kAppOrigin;
}

bool opens_in_system(const WindowHost* host, std::string_view uri) {
  for (std::string_view pattern : host->context->permissions.open_urls) {
    std::string_view prefix = pattern.substr(0, pattern.find('*'));
    if (uri.size() > prefix.size() && g_ascii_strncasecmp(uri.data(), prefix.data(), prefix.size()) == 0) return true;
  }
  return false;
}

// A click with the primary button, without Alt or meta, as the link rule asks.
bool plain_click(WebKitNavigationAction* action) {
  guint button = webkit_navigation_action_get_mouse_button(action);
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  return button <= 1 && (modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) == 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;

  if (is_in_app(host, uri) && !new_window) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Leaving the app's origin, or asking for a second window: the web view never follows. A web
  // or mail address that the user clicked (or a script opened on a user's gesture) goes to the
  // system's default program; the window stays on its page.
  webkit_policy_decision_ignore(decision);
  bool by_user = link ? plain_click(action) : webkit_navigation_action_is_user_gesture(action);
  if (by_user && opens_in_system(host, uri)) open_with_system(system_desktop(), std::string(uri));
  return TRUE;
}

// --- script dialogs --------------------------------------------------------------------------

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  // Under automation the driver answers the page's dialogs itself.
  if (host->automation) return FALSE;
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;

  bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(host->window),
                                          static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), std::string(host->context->window.title).c_str());
  if (confirm) gtk_dialog_add_button(GTK_DIALOG(box), "Abbrechen", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // No nested main loop: the dialog is shown and the handler returns at once. WebKit keeps the
  // page's script waiting until the dialog is closed below, so the answer still reaches the
  // script before it goes on. The box holds the dialog's reference for as long as it lives.
  webkit_script_dialog_ref(dialog);
  g_object_set_data_full(G_OBJECT(box), "tolmek-script-dialog", dialog,
                         reinterpret_cast<GDestroyNotify>(webkit_script_dialog_unref));
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* box, gint response, gpointer) {
                     auto* dialog = static_cast<WebKitScriptDialog*>(g_object_get_data(G_OBJECT(box), "tolmek-script-dialog"));
                     if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                       webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
                     webkit_script_dialog_close(dialog);
                     gtk_widget_destroy(GTK_WIDGET(box));
                   }),
                   nullptr);
  gtk_widget_show(box);
  return TRUE;
}

// --- the folder dialog -----------------------------------------------------------------------

void pick_folder(WindowHost* host, std::string title, std::function<void(FolderChoice)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(host->window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Auswählen", "Abbrechen");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // The chooser owns the answer: it is freed with the chooser, however the dialog ends.
  auto* callback = new std::function<void(FolderChoice)>(std::move(done));
  g_object_set_data_full(G_OBJECT(chooser), "tolmek-answer", callback,
                         [](gpointer data) { delete static_cast<std::function<void(FolderChoice)>*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* answer = static_cast<std::function<void(FolderChoice)>*>(
                         g_object_get_data(G_OBJECT(dialog), "tolmek-answer"));
                     FolderChoice choice;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                       if (folder != nullptr) choice.folder = folder;
                       else choice.error = "The chosen folder is not a local folder.";
                       g_free(folder);
                     }
                     if (answer && *answer) {
                       auto once = std::move(*answer);
                       *answer = nullptr;
                       once(std::move(choice));
                     }
                     g_object_unref(dialog);
                   }),
                   nullptr);
  // The page keeps running while the dialog is open; the answer comes with the response.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// --- closing ---------------------------------------------------------------------------------

void on_storage_state(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);  // the window is gone, and the host with it
    return;
  }
  auto* host = static_cast<WindowHost*>(data);
  host->asking_storage = false;
  // A page that cannot answer, or whose storage is not there, has nothing to wait for.
  host->storage_waits = false;
  if (value != nullptr && jsc_value_is_string(value)) {
    char* state = jsc_value_to_string(value);
    host->storage_waits = g_strcmp0(state, "pending") == 0 || g_strcmp0(state, "failed") == 0;
    g_free(state);
  }
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&error);
  // A save sent meanwhile is waited for, and the page asked again after it.
  if (host->pending > 0) host->storage_waits = true;
}

// Asks the page how its storage stands, in a script world of its own; the answer comes to
// on_storage_state.
void ask_storage_state(WindowHost* host) {
  host->asking_storage = true;
  webkit_web_view_evaluate_javascript(host->view, kStorageStateScript, -1, "tolmek-close", nullptr,
                                      host->storage_question, on_storage_state, host);
}

// The loop ends once the commands sent have been answered and the page's storage has saved its
// last change; a page that still waits to save is given up after kStorageWaitMicros, commands
// that still run after kCloseLimitMicros.
gboolean check_closed(gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  gint64 elapsed = g_get_monotonic_time() - host->close_started;
  bool done = elapsed >= kCloseLimitMicros;
  if (!done && host->pending == 0 && elapsed >= kCloseGraceMicros) {
    if (elapsed >= kStorageWaitMicros || (!host->asking_storage && !host->storage_waits)) done = true;
    else if (!host->asking_storage) ask_storage_state(host);
  }
  if (done) {
    g_main_loop_quit(host->loop);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Hides the window and ends the loop once the commands already sent have been answered.
void begin_close(WindowHost* host) {
  if (host->close_started != 0) return;
  host->close_started = g_get_monotonic_time();
  // Provider transfers and PDF readers give up now; a save in flight still runs to its end.
  request_stop();
  gtk_widget_hide(host->window);
  g_timeout_add(50, check_closed, host);
}

// --- automation (tests) ----------------------------------------------------------------------

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(host->context->product_name).c_str());
  webkit_application_info_set_version(info, 1, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                     return static_cast<WindowHost*>(data)->view;
                   }),
                   host);
}

GdkPixbuf* window_icon(const ApplicationContext& context) {
  return gdk_pixbuf_new_from_data(context.window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr,
                                  nullptr);
}

}  // namespace

int run_window(const HostSetup& setup, const WindowOptions& options) {
  const ApplicationContext& context = *setup.context;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "running the application failed: no display available (DISPLAY or WAYLAND_DISPLAY); "
                 "start `tolmek --serve` to use TOLMEK in a browser instead\n";
    return kExitRunFailed;
  }

  WindowHost host;
  host.context = &context;
  host.automation = options.automation;
  try {
    host.secret = random_secret();
  } catch (const std::exception& error) {
    std::cerr << "running the application failed: cannot make the bridge's secret: " << error.what() << '\n';
    return kExitRunFailed;
  }
  host.page_origin = context.dev_server_url.empty() ? std::string(kAppOrigin) : origin_of(context.dev_server_url);
  WireConfig config = wire_config(setup);
  config.pick_folder = [&host](std::string title, std::function<void(FolderChoice)> done) {
    pick_folder(&host, std::move(title), std::move(done));
  };
  host.wire = std::make_unique<Wire>(std::move(config));
  host.loop = g_main_loop_new(nullptr, FALSE);
  host.storage_question = g_cancellable_new();

  std::string data_dir = (setup.app.app_data_dir / "webview").string();
  std::string cache_dir = (std::filesystem::path(g_get_user_cache_dir()) / std::string(context.identifier) / "webview").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_sandbox_enabled(web_context, TRUE);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context, kScheme, on_scheme_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  if (shows_development_server(&host)) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &host);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // WebKit's match patterns name no port: the development server's page matches by its host.
  std::string allowed_page = origin_of(host.page_origin, false) + "/*";
  const char* allow_list[] = {allowed_page.c_str(), nullptr};
  std::string base = shows_development_server(&host) ? std::string(kAppOrigin) + "/__tolmek/" : "/__tolmek/";
  WebKitUserScript* script = webkit_user_script_new(bridge_script(host.secret, base).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                           content, "is-controlled-by-automation", options.automation, nullptr));
  g_object_unref(content);
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(host.view, "script-dialog", G_CALLBACK(on_script_dialog), &host);
  g_signal_connect_swapped(host.view, "close", G_CALLBACK(begin_close), &host);

  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(host.window, std::string(context.window.label).c_str());
  gtk_window_set_title(GTK_WINDOW(host.window), std::string(context.window.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(host.window), context.window.width, context.window.height);
  GdkGeometry limits{};
  limits.min_width = context.window.min_width;
  limits.min_height = context.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(host.window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(host.window), context.window.resizable);
  GdkPixbuf* icon = window_icon(context);
  gtk_window_set_icon(GTK_WINDOW(host.window), icon);
  g_object_unref(icon);
  g_signal_connect_swapped(host.window, "delete-event", G_CALLBACK(+[](WindowHost* closing) {
                             begin_close(closing);
                             return TRUE;
                           }),
                           &host);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
  gtk_widget_show_all(host.window);

  webkit_web_view_load_uri(host.view, context.dev_server_url.empty() ? kStartPage
                                                                    : std::string(context.dev_server_url).c_str());
  // A session that ends (SIGTERM) or Ctrl+C closes the window the way the user would.
  auto close_on_signal = [](gpointer data) -> gboolean {
    begin_close(static_cast<WindowHost*>(data));
    return G_SOURCE_CONTINUE;
  };
  guint terminate = g_unix_signal_add(SIGTERM, close_on_signal, &host);
  guint interrupt = g_unix_signal_add(SIGINT, close_on_signal, &host);
  g_main_loop_run(host.loop);
  g_source_remove(terminate);
  g_source_remove(interrupt);
  g_cancellable_cancel(host.storage_question);
  // The answers of commands still on their thread are delivered while the host they name lives;
  // none is left to reach it after this function has returned.
  request_stop();
  // Bodies still being read become commands first, which then run to their end.
  finish_request_bodies();
  for (int turn = 0; turn < 100 && g_main_context_pending(nullptr); ++turn) g_main_context_iteration(nullptr, FALSE);
  finish_commands();
  finish_snapshot_commands();
  for (int turn = 0; turn < 100 && g_main_context_pending(nullptr); ++turn) g_main_context_iteration(nullptr, FALSE);

  gtk_widget_destroy(host.window);
  g_object_unref(web_context);
  g_main_loop_unref(host.loop);
  g_object_unref(host.storage_question);
  return 0;
}

}  // namespace tolmek::platform
