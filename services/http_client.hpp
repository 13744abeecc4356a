// The provider relay's HTTP client: one JSON POST per call over libcurl, with a client of its
// own that shares nothing with other calls and is released at the end. HTTP/1.1; http and https
// addresses only, also after a redirect; at most 10 redirects; TLS checked against the root
// certificates built into the program; proxies only from ALL_PROXY, HTTP_PROXY, HTTPS_PROXY and
// NO_PROXY (or their lower-case forms). It sends no header besides Accept, Content-Type and the
// optional Authorization (and what HTTP itself needs: Host, Content-Length), and the bearer token
// never reaches an error text or another origin.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace tolmek {

struct HttpPost {
  std::string url;
  std::string json_body;                 // sent as it is, with Content-Type application/json
  std::string bearer_token;              // empty: no Authorization header
  std::chrono::milliseconds time_limit;  // the whole exchange, redirects and the body included
};

// An answer whose head arrived. When its body could not be read whole (the time limit ran out,
// the connection broke, it was larger than kMaxAnswerBytes), `body_error` says why.
struct HttpAnswer {
  uint16_t status = 0;
  std::string body;
  std::string body_error;
};

// No answer: the client could not be built, or no answer's head arrived (the address, the
// connection, TLS, too many redirects, the time limit, a token that no header may carry).
struct HttpFailure {
  enum class Kind { client_not_built, not_reached } kind;
  std::string text;  // the client's own English description; never holds the token
};

// A larger answer is cut off and reported through `body_error`.
inline constexpr size_t kMaxAnswerBytes = size_t{32} << 20;

std::variant<HttpAnswer, HttpFailure> send_json_post(const HttpPost& post);

#ifdef TOLMEK_TEST_SEAMS
// Test builds only: one more trusted root (PEM) beside the built-in ones, for a local TLS server.
// Empty removes it again.
void trust_test_root_certificate(const std::string& pem);
#endif

}  // namespace tolmek
