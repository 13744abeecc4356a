// The platform layer's one interface to the rest of the host: run the application with its
// context either in the desktop window or in the serve mode. Both run the GLib main loop on the
// calling thread, serve the same wire (wire.hpp) and hand every command to the handler given.
// The Linux layer behind it: GTK 3 and WebKitGTK 4.1 for the window, libsoup 3 for the serve mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/context.hpp"
#include "host/platform/wire.hpp"
#include "host/router.hpp"

namespace tolmek::platform {

struct HostSetup {
  const ApplicationContext* context = nullptr;
  AppHandle app;
  CommandHandler handler;
};

struct WindowOptions {
  bool automation = false;  // let WebKitWebDriver drive the window (tests only)
};

// Opens the window "main" and runs until it is closed. Gives the exit code; a window that cannot
// be shown (no display) is reported on standard error.
int run_window(const HostSetup& setup, const WindowOptions& options);

struct ServeOptions {
  std::uint16_t port = 0;  // 0 picks a free port
};

// The serve mode's HTTP server on 127.0.0.1, attached to the default main context.
class ServeServer {
 public:
  // Listens at once; on failure gives nothing and sets `error`.
  static std::unique_ptr<ServeServer> start(const HostSetup& setup, const ServeOptions& options, std::string& error);
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // The serve mode's first line: "TOLMEK serve: http://127.0.0.1:<port>/#token=<token>".
  std::string announcement() const;

  struct State;

 private:
  explicit ServeServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Serves until SIGINT or SIGTERM; prints the announcement first. Gives the exit code.
int run_serve(const HostSetup& setup, const ServeOptions& options);

// The wire configuration both transports share.
WireConfig wire_config(const HostSetup& setup);

}  // namespace tolmek::platform
