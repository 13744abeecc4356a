// Opening and revealing through the desktop. Opening is GIO's default-application launch (what
// xdg-open does): the target goes, as one argument and never through a shell, to the program
// registered for its type or scheme, and the call returns once that program has been started or
// the system has refused. Revealing asks the desktop's file manager over D-Bus to show the file
// selected in its folder, and opens the folder itself when no file manager answers.
#include <gio/gio.h>

#include <memory>
#include <optional>

#include "common/text.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFreeText {
  void operator()(char* text) const { g_free(text); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using TextPtr = std::unique_ptr<char, GFreeText>;
template <class T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Why a launch did not happen: the system refused the target (nothing registered for it, or
// nothing there to open), or the open action could not be carried out.
struct LaunchFailure {
  bool refused = false;
  std::string text;
};

// The URI that GIO launches: an absolute path becomes a file: URI; a text with a scheme stays as
// it is; any other text is a path below the current folder.
std::string uri_for(const std::string& target) {
  if (!target.starts_with('/')) {
    if (TextPtr scheme{g_uri_parse_scheme(target.c_str())}) return target;
  }
  ObjectPtr<GFile> file{g_file_new_for_path(target.c_str())};
  return TextPtr{g_file_get_uri(file.get())}.get();
}

std::optional<LaunchFailure> launch_default(const std::string& uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return std::nullopt;
  ErrorPtr error{raw};
  if (!error) return LaunchFailure{false, "unknown error"};
  const bool refused = error->domain == G_IO_ERROR &&
                       (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_NOT_SUPPORTED);
  return LaunchFailure{refused, error->message};
}

// org.freedesktop.FileManager1.ShowItems on a session-bus connection of this call's own (the
// shared one would end the process if the bus went away). Gives the D-Bus error's text.
std::optional<std::string> show_in_file_manager(const std::string& uri) {
  constexpr int kWaitMs = 10000;  // a file manager that is not running yet is started first
  GError* raw = nullptr;
  TextPtr address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw)};
  if (!address) return ErrorPtr{raw}->message;
  ObjectPtr<GDBusConnection> connection{g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw)};
  if (!connection) return ErrorPtr{raw}->message;
  const char* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      connection.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kWaitMs, nullptr, &raw);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  if (!reply) return ErrorPtr{raw}->message;
  g_variant_unref(reply);
  return std::nullopt;
}

constexpr const char* kRefused = "System-Oeffnen wurde vom Betriebssystem abgelehnt.";

}  // namespace

Outcome<Nothing> open_with_system(const std::string& target) {
  // An empty text would name the current folder, which nobody asked to open.
  if (target.empty()) return Failure{kRefused};
  if (has_control_character(target)) return Failure{"System-Oeffnen fehlgeschlagen: " + std::string(kControlCharacterInPath)};
  if (auto failure = launch_default(uri_for(target))) {
    if (failure->refused) return Failure{kRefused};
    return Failure{"System-Oeffnen fehlgeschlagen: " + failure->text};
  }
  return Nothing{};
}

// open_file_path: files and folders only. A text with a scheme ("foo://...", "javascript:...")
// goes nowhere: web and mail addresses have their own command with its own list of schemes.
Outcome<Nothing> open_target(const std::string& target) {
  if (!target.starts_with('/')) {
    if (TextPtr scheme{g_uri_parse_scheme(target.c_str())}) return Failure{kRefused};
  }
  return open_with_system(target);
}

Outcome<Nothing> open_external_target(const std::string& target) {
  const char* scheme = g_uri_peek_scheme(target.c_str());  // lower case; null when there is none
  const std::string_view name = scheme ? scheme : "";
  if (name != "http" && name != "https" && name != "mailto" && name != "tel") return Failure{kRefused};
  return open_with_system(target);
}

Outcome<Nothing> reveal_file_in_folder(const std::string& path) {
  if (path.empty()) return Failure{"Datei konnte nicht im Ordner angezeigt werden."};
  if (has_control_character(path))
    return Failure{"Datei konnte nicht im Explorer angezeigt werden: " + std::string(kControlCharacterInPath)};
  ObjectPtr<GFile> file{g_file_new_for_path(path.c_str())};
  const std::string uri = TextPtr{g_file_get_uri(file.get())}.get();
  if (!show_in_file_manager(uri)) return Nothing{};

  // No file manager took it: open the folder, without the selection.
  ObjectPtr<GFile> folder{g_file_get_parent(file.get())};
  const std::string folder_uri = folder ? TextPtr{g_file_get_uri(folder.get())}.get() : uri;
  if (auto failure = launch_default(folder_uri)) {
    if (failure->refused) return Failure{"Datei konnte nicht im Ordner angezeigt werden."};
    return Failure{"Datei konnte nicht im Explorer angezeigt werden: " + failure->text};
  }
  return Nothing{};
}

}  // namespace tolmek
