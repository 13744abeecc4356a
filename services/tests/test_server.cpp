#include "services/tests/test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tolmek::testing {

namespace {

// A server left running by a stuck test stops accepting after this time and ends its pauses.
constexpr auto kLifetime = std::chrono::minutes(2);
// Counts for a whole request or a whole tunnel, not for each read.
constexpr auto kReadLimit = std::chrono::seconds(30);

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A status without a phrase of its own still gets a complete status line, such as "HTTP/1.1 404
// Status".
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
  }
}

}  // namespace

// The handler is called from the workers without the lock, possibly from several at once, so it
// must guard whatever it shares. `stopping` is atomic because the reading loops look at it without
// the mutex; it is nevertheless set under the mutex, or a thread about to wait on `wake` could
// miss the notification.
struct TestServer::State {
  Handler handler;
  SSL_CTX* tls = nullptr;
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<ReceivedRequest> requests;
  int connections = 0;
  std::thread acceptor;
  std::list<std::thread> workers;

  // True when the full time has passed, false when the server is stopping.
  bool wait_for(std::chrono::milliseconds how_long) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, how_long, [&] { return stopping.load(); });
  }
};

// One accepted connection: reads with short polls so that it notices the server stopping.
class Connection {
 public:
  Connection(TestServer::State& server, int fd) : server_(server), fd_(fd) {}
  ~Connection() {
    if (ssl_) {
      // Sent before the socket is shut, so that a TLS client sees a proper end and not a cut
      // stream.
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }

  // After a failed handshake `ssl_` stays set, and the destructor frees it.
  bool start_tls(SSL_CTX* context) {
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, fd_);
    // SSL_accept and SSL_read block inside OpenSSL, outside the polling loop; the timeout ends
    // each wait for bytes after 10 seconds.
    timeval wait{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return SSL_accept(ssl_) == 1;
  }

  // Some bytes, or 0 at the end of the stream, on a failure, at the deadline or when stopping.
  size_t read_some(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline) {
    if (ssl_) {
      // No poll before this: OpenSSL may already hold decrypted bytes, while the socket itself has
      // nothing more to report.
      const int got = SSL_read(ssl_, buffer, static_cast<int>(size));
      return got > 0 ? static_cast<size_t>(got) : 0;
    }
    while (!server_.stopping && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready < 0) return 0;
      if (ready == 0) continue;
      const ssize_t got = ::recv(fd_, buffer, size, 0);
      return got > 0 ? static_cast<size_t>(got) : 0;
    }
    return 0;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns writing to a closed socket into an error; the signal sent otherwise
      // would end the test process. A send may take only part of the bytes, hence the loop.
      const ssize_t sent = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;  // the client went away
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }

  // The request head and a body of Content-Length bytes; false when none came whole.
  bool read_request(ReceivedRequest& request) {
    const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
    std::string data;
    char buffer[1 << 16];
    size_t head_end;
    // Searches all the data each time, so a blank line split between two reads is found too.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      const size_t got = read_some(buffer, sizeof buffer, deadline);
      if (got == 0) return false;
      data.append(buffer, got);
    }
    // A view into `data`, which must not change while the head is being parsed.
    std::string_view head(data.data(), head_end);
    size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const size_t first_blank = request_line.find(' ');
    // "GET /a HTTP/1.1" has blanks at 3 and 6, so the target is the 6 - 3 - 1 = 2 characters from
    // 4. Without any blank, npos + 1 wraps to 0 and this search fails as well, which the next line
    // catches.
    const size_t second_blank = request_line.find(' ', first_blank + 1);
    if (first_blank == std::string_view::npos || second_blank == std::string_view::npos) return false;
    request.method = request_line.substr(0, first_blank);
    request.target = request_line.substr(first_blank + 1, second_blank - first_blank - 1);
    size_t content_length = 0;
    // `line_end` is the line break before the next header. After the last header the search finds
    // none, and npos ends the loop; a head with only a request line never enters it.
    while (line_end != std::string_view::npos && line_end < head.size()) {
      const size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string_view line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
      if (lower(line.substr(0, colon)) == "content-length") content_length = std::stoul(request.headers.back().second);
    }
    // The last read may have brought part of the body along. With a Content-Length of 10 and 4
    // bytes here, the loop waits for the other 6; without the header the body is what came with
    // the head.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < content_length) {
      const size_t got = read_some(buffer, sizeof buffer, deadline);
      if (got == 0) return false;
      request.body.append(buffer, got);
    }
    return true;
  }

  // Plays the proxy for a CONNECT request: links the client with a local port and copies bytes
  // both ways without looking at them, so TLS between the two ends passes through. It works on the
  // bare socket, so the client's connection to this server must be plain.
  void tunnel(uint16_t port) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(upstream);
      send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    // The client starts to speak to the far end only after this answer, so it is sent once the
    // connection there stands.
    send("HTTP/1.1 200 Connection established\r\n\r\n");
    const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
    char buffer[1 << 16];
    while (!server_.stopping && std::chrono::steady_clock::now() < deadline) {
      pollfd both[2] = {{fd_, POLLIN, 0}, {upstream, POLLIN, 0}};
      if (::poll(both, 2, 100) <= 0) continue;
      bool closed = false;
      for (int side = 0; side < 2 && !closed; ++side) {
        // Hang-ups and errors are let through to recv, whose result of 0 or less then ends the
        // tunnel.
        if (!(both[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = ::recv(both[side].fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          // When either side closes, the whole tunnel ends; `fd_` is left to the destructor.
          closed = true;
          break;
        }
        ::send(both[1 - side].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
      }
      if (closed) break;
    }
    ::close(upstream);
  }

  TestServer::State& server() { return server_; }

 private:
  TestServer::State& server_;
  int fd_;
  SSL* ssl_ = nullptr;
};

// Ignores case, and the first of several equal names wins. An absent header and an empty one both
// give "", which has_header() tells apart.
std::string ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return value;
  return {};
}

bool ReceivedRequest::has_header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return true;
  return false;
}

// Lower case and sorted, so tests can compare the names whatever order the client sent them in.
// Repeated headers stay repeated.
std::vector<std::string> ReceivedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(lower(header.first));
  std::sort(names.begin(), names.end());
  return names;
}

void Exchange::send(std::string_view bytes) { connection_.send(bytes); }

// `extra` goes in just before the blank line, so each header in it must end with "\r\n". An empty
// `content_type` leaves that header out. The length is counted in bytes, and "Connection: close"
// tells the client that no second request will be read.
void Exchange::respond(int status, std::string_view body, std::string_view content_type, std::string_view extra) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  if (!content_type.empty()) answer += "Content-Type: " + std::string(content_type) + "\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
  answer += extra;
  answer += "\r\n";
  answer += body;
  send(answer);
}

// Returns early when the server stops, so a long pause does not hold up the destructor.
void Exchange::pause(std::chrono::milliseconds how_long) { connection_.server().wait_for(how_long); }

void Exchange::tunnel(uint16_t port) { connection_.tunnel(port); }

TestServer::TestServer(Handler handler, const TlsIdentity* tls) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  if (tls) {
    state_->tls = SSL_CTX_new(TLS_server_method());
    if (!state_->tls || SSL_CTX_use_certificate_chain_file(state_->tls, tls->certificate_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(state_->tls, tls->key_file.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("test server: TLS identity not usable");
  }
  // The port stays 0 in `address`, so the system picks a free one, and getsockname then tells
  // which. Listening starts before the constructor returns, so a client may connect at once, even
  // if the acceptor has not run yet.
  state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listener, 64) != 0)
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  socklen_t length = sizeof address;
  ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length);
  state_->port = ntohs(address.sin_port);

  // The thread borrows the State through a plain pointer; the destructor joins it before `state_`
  // goes.
  state_->acceptor = std::thread([state = state_.get()] {
    const auto end = std::chrono::steady_clock::now() + kLifetime;
    while (!state->stopping && std::chrono::steady_clock::now() < end) {
      pollfd p{state->listener, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int fd = ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(state->mutex);
      // Counts every accepted connection, also one whose handshake or request fails, so it can
      // exceed the number of recorded requests.
      ++state->connections;
      state->workers.emplace_back([state, fd] {
        Connection connection(*state, fd);
        if (state->tls && !connection.start_tls(state->tls)) return;
        ReceivedRequest request;
        if (!connection.read_request(request)) return;
        {
          std::lock_guard lock(state->mutex);
          // Recorded before the handler runs, so a client that has its answer finds its request in
          // requests(). The lock ends with this block: a handler calling pause() takes the same
          // mutex and would block itself.
          state->requests.push_back(request);
        }
        // Works on the worker's own `request` and `connection`, so a handler must not keep the
        // exchange after it returns.
        Exchange exchange(request, connection);
        state->handler(exchange);
      });
    }
    // Past its lifetime the server stops by itself: pending pauses end too.
    std::lock_guard lock(state->mutex);
    state->stopping = true;
    state->wake.notify_all();
  });
}

// The lock is released before the joins, because the acceptor takes it once more on its way out.
TestServer::~TestServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
  }
  // Only the acceptor adds workers, so once it has ended the list is final and needs no lock.
  state_->acceptor.join();
  for (std::thread& worker : state_->workers) worker.join();
  ::close(state_->listener);
  // Freed last, as workers may use the context until they are joined.
  if (state_->tls) SSL_CTX_free(state_->tls);
}

// Needs no lock: the port is set before any thread starts and does not change.
uint16_t TestServer::port() const { return state_->port; }

// Uses the numeric address, for which the certificate of make_test_certificates() is valid. `path`
// should start with a slash.
std::string TestServer::url(std::string_view path) const {
  return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) +
         std::string(path);
}

// Gives a copy, since workers may add requests while the caller looks at it.
std::vector<ReceivedRequest> TestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

int TestServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

// Binds to a port the system picks, notes its number and closes the socket without ever listening.
// Connecting there is refused as long as no other program takes the port, which suits tests of a
// server that cannot be reached.
uint16_t unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace tolmek::testing
