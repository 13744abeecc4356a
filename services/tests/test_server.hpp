// A scripted HTTP server for the relay's tests, on 127.0.0.1 only: it reads one request per
// connection, records it, and lets the test's handler answer byte by byte (with pauses, a broken
// body or a tunnel for a proxy's CONNECT). Plain or TLS. It is bounded: every wait ends when the
// server is destroyed, and the server stops by itself after two minutes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolmek::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;

  // The value of a header named so (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  // The lower-case names, sorted: which headers came, whatever their order.
  std::vector<std::string> header_names() const;
};

class Connection;

// What a handler may do with the connection of one request.
class Exchange {
 public:
  Exchange(const ReceivedRequest& request, Connection& connection) : request(request), connection_(connection) {}
  const ReceivedRequest& request;

  void send(std::string_view bytes);
  // A whole answer with Content-Length and "Connection: close"; `extra` holds further header
  // lines, each ending in CRLF.
  void respond(int status, std::string_view body, std::string_view content_type = "application/json",
               std::string_view extra = "");
  // Waits; ends early when the server stops.
  void pause(std::chrono::milliseconds how_long);
  // For a proxy: answers a CONNECT and passes bytes both ways to 127.0.0.1:port until either side
  // closes (plain servers only).
  void tunnel(uint16_t port);

 private:
  Connection& connection_;
};

// A certificate and its key, as PEM files.
struct TlsIdentity {
  std::string certificate_file;
  std::string key_file;
};

class TestServer {
 public:
  using Handler = std::function<void(Exchange&)>;
  // Listens on a free port of 127.0.0.1 at once; TLS when `tls` is given.
  explicit TestServer(Handler handler, const TlsIdentity* tls = nullptr);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t port() const;
  // "http://127.0.0.1:<port>" (or https) followed by `path`.
  std::string url(std::string_view path = "/") const;
  std::vector<ReceivedRequest> requests() const;
  // Connections accepted so far, also those that never sent a whole request.
  int connections() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A port on 127.0.0.1 where nothing listens (taken and given back at once).
uint16_t unused_port();

}  // namespace tolmek::testing
