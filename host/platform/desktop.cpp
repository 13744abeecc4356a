// The Linux desktop: GIO's default-application launch (what xdg-open does) and the file manager's
// org.freedesktop.FileManager1 interface on the session bus.
#include "host/platform/desktop.hpp"

#include <gio/gio.h>

#include <memory>

namespace tolmek::platform {

namespace {

// Deleters for the owning pointers below: each kind of GLib result needs its own release call, and
// unique_ptr then makes it on every return path.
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

class GioDesktop final : public Desktop {
 public:
  std::string file_uri(const std::string& path) const override {
    // A GFile only describes a path, so the file need not exist.
    ObjectPtr<GFile> file{g_file_new_for_path(path.c_str())};
    // The temporary owner lives until the return value has been built, so the text is copied
    // before it is freed.
    return TextPtr{g_file_get_uri(file.get())}.get();
  }

  std::optional<std::string> folder_uri(const std::string& path) const override {
    ObjectPtr<GFile> file{g_file_new_for_path(path.c_str())};
    ObjectPtr<GFile> folder{g_file_get_parent(file.get())};
    if (!folder) return std::nullopt;
    return TextPtr{g_file_get_uri(folder.get())}.get();
  }

  std::optional<DesktopFailure> launch_default(const std::string& uri) const override {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return std::nullopt;
    ErrorPtr error{raw};
    if (!error) return DesktopFailure{false, "unknown error"};
    // Error codes are unique only within their domain, so the domain is compared first. The flag
    // is set just for these two causes; every other failure carries false with GLib's message.
    const bool refused = error->domain == G_IO_ERROR &&
                         (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_NOT_SUPPORTED);
    return DesktopFailure{refused, error->message};
  }

  // ShowItems on a session-bus connection of this call's own (the shared one would end the
  // process if the bus went away).
  std::optional<std::string> show_in_file_manager(const std::string& uri) const override {
    constexpr int kWaitMs = 10000;  // a file manager that is not running yet is started first
    // One error slot serves all three calls: GLib wants it null on entry, and each failure returns
    // at once, so it still is.
    GError* raw = nullptr;
    TextPtr address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw)};
    if (!address) return ErrorPtr{raw}->message;
    // A connection made by address is a bare peer link unless the message-bus flag makes it
    // register with the bus, which calls to a named service need.
    ObjectPtr<GDBusConnection> connection{g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw)};
    if (!connection) return ErrorPtr{raw}->message;
    // "^as" reads a null-terminated array, hence the closing nullptr; the empty text after it is
    // ShowItems' startup id.
    const char* uris[] = {uri.c_str(), nullptr};
    // The call takes over the floating parameters; the reply is ours to unref.
    GVariant* reply = g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kWaitMs, nullptr, &raw);
    // Closed before the reply is checked, so both outcomes end the connection; its own errors are
    // ignored and leave `raw` as the call set it.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    if (!reply) return ErrorPtr{raw}->message;
    g_variant_unref(reply);
    return std::nullopt;
  }
};

}  // namespace

const Desktop& system_desktop() {
  static const GioDesktop desktop;
  return desktop;
}

}  // namespace tolmek::platform
