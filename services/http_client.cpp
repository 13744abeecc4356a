// libcurl does the wire work; this file decides what it may do. Redirects are followed here, hop
// by hop, and not by libcurl, so that every hop's address is checked (http and https with a host
// only), every hop takes the proxy of its own scheme, the Authorization header stays behind once
// the chain has left the first address's origin, and an answer's head can be told from a
// redirect's head when the time limit runs out.
#include "services/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/outcome.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "services/root_certificates.hpp"

namespace tolmek {

namespace {

constexpr int kMaxRedirects = 10;

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlText = std::unique_ptr<char, CurlTextFree>;

#ifdef TOLMEK_TEST_SEAMS
std::mutex test_root_mutex;
std::string test_root;
#endif

std::string trusted_roots() {
  std::string pem(built_in_root_certificates());
#ifdef TOLMEK_TEST_SEAMS
  std::lock_guard lock(test_root_mutex);
  pem += test_root;
#endif
  return pem;
}

// libcurl's global state is set up once, by whichever call comes first.
Outcome<Nothing> curl_ready() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) return Failure{curl_easy_strerror(result)};
  return Nothing{};
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Where a request goes: the Authorization header is only for the origin it was given for.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

struct Address {
  std::string url;  // as libcurl parsed and wrote it back
  Origin origin;
};

// An address libcurl may use: it parses, its scheme is http or https and it names a host. Other
// schemes are refused here, so libcurl neither guesses one nor speaks another protocol.
Outcome<Address> check_address(const std::string& text) {
  CurlUrl url(curl_url());
  if (!url) return Failure{"out of memory"};
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK)
    return Failure{std::string("invalid address: ") + curl_url_strerror(code)};
  auto part = [&](CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, flags) != CURLUE_OK) return std::string();
    CurlText owned(value);
    return std::string(value);
  };
  Address address;
  address.origin.scheme = lower_ascii(part(CURLUPART_SCHEME));
  if (address.origin.scheme != "http" && address.origin.scheme != "https")
    return Failure{"the address's scheme `" + address.origin.scheme + "` is not http or https"};
  address.origin.host = lower_ascii(part(CURLUPART_HOST));
  if (address.origin.host.empty()) return Failure{"the address names no host"};
  address.origin.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  address.url = part(CURLUPART_URL);
  if (address.url.empty()) return Failure{"invalid address"};
  return address;
}

// A header value may hold tab but no other control character (C0, DEL or C1).
bool valid_header_value(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    if (!c.valid) continue;
    if ((c.code < 0x20 && c.code != '\t') || (c.code >= 0x7F && c.code <= 0x9F)) return false;
  }
  return true;
}

// The first of the variables that is set and not empty, upper case before lower case.
std::string environment(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

std::string proxy_for(const std::string& scheme) {
  std::string proxy = scheme == "https" ? environment({"HTTPS_PROXY", "https_proxy"})
                                        : environment({"HTTP_PROXY", "http_proxy"});
  if (proxy.empty()) proxy = environment({"ALL_PROXY", "all_proxy"});
  return proxy;
}

// What one hop received. The head counts as arrived at the blank line that ends a final
// (not 1xx) answer's head.
struct Hop {
  CURL* handle = nullptr;
  bool head_arrived = false;
  long status = 0;
  std::string body;
  bool too_large = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  Hop& hop = *static_cast<Hop*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    hop.head_arrived = false;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(hop.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      hop.status = status;
      hop.head_arrived = true;
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  Hop& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
  if (hop.body.size() + length > kMaxAnswerBytes) {
    hop.too_large = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  hop.body.append(data, length);
  return length;
}

class Client {
 public:
  // The settings that hold for every hop.
  Outcome<Nothing> build() {
    if (auto ready = curl_ready(); !ready) return ready;
    handle_.reset(curl_easy_init());
    if (!handle_) return Failure{"libcurl could not create a handle"};
    roots_ = trusted_roots();
    curl_blob roots{roots_.data(), roots_.size(), CURL_BLOB_NOCOPY};
    set(CURLOPT_ERRORBUFFER, error_);
    set(CURLOPT_NOSIGNAL, 1L);
    // A transfer under way is aborted when the process stops (the window closed, SIGTERM): libcurl
    // asks this function several times a second, also while it waits for the server.
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, +[](void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
      return stop_requested() ? 1 : 0;
    });
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_CAINFO_BLOB, &roots);
    set(CURLOPT_PROXY_CAINFO_BLOB, &roots);
    // No file or folder of the system's store: only the roots above.
    set(CURLOPT_CAINFO, static_cast<char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
    set(CURLOPT_PROXY_CAINFO, static_cast<char*>(nullptr));
    set(CURLOPT_PROXY_CAPATH, static_cast<char*>(nullptr));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Our headers go to the server only; the proxy gets none of them, nor libcurl's
    // Proxy-Connection.
    set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    proxy_headers_.reset(curl_slist_append(nullptr, "Proxy-Connection:"));
    if (!proxy_headers_) return Failure{"out of memory"};
    set(CURLOPT_PROXYHEADER, proxy_headers_.get());
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_HEADERDATA, &hop_);
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, &hop_);
    if (setup_error_ != CURLE_OK) return Failure{curl_easy_strerror(setup_error_)};
    return Nothing{};
  }

  // One request to `address`; `post` false sends a GET without a body (after a 301, 302 or 303).
  std::variant<HttpAnswer, HttpFailure> send(const HttpPost& request, const Address& address, bool post,
                                             bool with_token, std::chrono::milliseconds remaining) {
    hop_ = Hop{};
    hop_.handle = handle_.get();
    error_[0] = '\0';
    setup_error_ = CURLE_OK;
    set(CURLOPT_URL, address.url.c_str());
    proxy_ = proxy_for(address.origin.scheme);
    no_proxy_ = environment({"NO_PROXY", "no_proxy"});
    // Both always set, even empty: libcurl then reads none of the variables by itself.
    set(CURLOPT_PROXY, proxy_.c_str());
    set(CURLOPT_NOPROXY, no_proxy_.c_str());

    CurlList headers;
    auto add = [&](const std::string& line) {
      if (curl_slist* longer = curl_slist_append(headers.get(), line.c_str())) {
        headers.release();
        headers.reset(longer);
        return true;
      }
      return false;
    };
    bool added = add("Accept: application/json");
    if (post) added = added && add("Content-Type: application/json");
    added = added && add("Expect:");  // no "100-continue" for large bodies
    if (with_token) added = added && add("Authorization: Bearer " + request.bearer_token);
    if (!added) return HttpFailure{HttpFailure::Kind::not_reached, "out of memory"};
    set(CURLOPT_HTTPHEADER, headers.get());
    if (post) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
      set(CURLOPT_POSTFIELDS, request.json_body.c_str());
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(remaining.count(), 1)));
    if (setup_error_ != CURLE_OK)
      return HttpFailure{HttpFailure::Kind::not_reached, curl_easy_strerror(setup_error_)};

    const CURLcode code = curl_easy_perform(handle_.get());
    // The list must outlive the transfer; it goes with this scope, after perform.
    set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    if (!hop_.head_arrived)
      return HttpFailure{HttpFailure::Kind::not_reached, code == CURLE_OK ? "no answer" : error_text(code)};
    HttpAnswer answer;
    answer.status = static_cast<uint16_t>(hop_.status);
    answer.body = std::move(hop_.body);
    if (hop_.too_large)
      answer.body_error = "the answer's body is larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
    else if (code != CURLE_OK)
      answer.body_error = error_text(code);
    return answer;
  }

  // The address the last answer redirects to, when it does and has a Location.
  std::string redirect_url() {
    char* url = nullptr;
    curl_easy_getinfo(handle_.get(), CURLINFO_REDIRECT_URL, &url);
    return url ? url : "";
  }

 private:
  template <class Value>
  void set(CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(handle_.get(), option, value);
    if (code != CURLE_OK && setup_error_ == CURLE_OK) setup_error_ = code;
  }

  std::string error_text(CURLcode code) const { return error_[0] ? std::string(error_) : curl_easy_strerror(code); }

  CurlEasy handle_;
  CurlList proxy_headers_;
  std::string roots_;
  std::string proxy_;
  std::string no_proxy_;
  char error_[CURL_ERROR_SIZE] = {};
  CURLcode setup_error_ = CURLE_OK;
  Hop hop_;
};

bool is_followed_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::variant<HttpAnswer, HttpFailure> send_json_post(const HttpPost& request) {
  const auto deadline = std::chrono::steady_clock::now() + request.time_limit;
  Client client;
  if (auto built = client.build(); !built) return HttpFailure{HttpFailure::Kind::client_not_built, built.message()};

  auto first = check_address(request.url);
  if (!first) return HttpFailure{HttpFailure::Kind::not_reached, first.message()};
  // Refused before anything is sent; the text never quotes the token.
  if (!valid_header_value(request.bearer_token))
    return HttpFailure{HttpFailure::Kind::not_reached,
                       "the bearer token is not a valid header value: it holds a control character"};

  Address address = *first;
  bool post = true;
  bool with_token = !request.bearer_token.empty();
  for (int redirects = 0;; ++redirects) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0)
      return HttpFailure{HttpFailure::Kind::not_reached,
                         "time limit of " + std::to_string(request.time_limit.count()) + " ms ran out"};
    auto result = client.send(request, address, post, with_token, remaining);
    auto* answer = std::get_if<HttpAnswer>(&result);
    if (!answer || !is_followed_redirect(answer->status)) return result;
    const std::string location = client.redirect_url();
    if (location.empty()) return result;  // a redirect status without a Location is the answer
    if (!answer->body_error.empty()) return HttpFailure{HttpFailure::Kind::not_reached, answer->body_error};
    if (redirects == kMaxRedirects)
      return HttpFailure{HttpFailure::Kind::not_reached,
                         "too many redirects: more than " + std::to_string(kMaxRedirects)};
    auto next = check_address(location);
    if (!next) return HttpFailure{HttpFailure::Kind::not_reached, "redirect refused: " + next.message()};
    // Once the chain leaves the first origin the token stays behind, also if it comes back.
    if (next->origin != first->origin) with_token = false;
    if (answer->status == 303 || answer->status == 301 || answer->status == 302) post = false;
    address = std::move(*next);
  }
}

#ifdef TOLMEK_TEST_SEAMS
void trust_test_root_certificate(const std::string& pem) {
  std::lock_guard lock(test_root_mutex);
  test_root = pem.empty() ? std::string() : "\n" + pem;
}
#endif

}  // namespace tolmek
