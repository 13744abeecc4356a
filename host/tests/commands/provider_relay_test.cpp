// The provider relay against scripted servers on 127.0.0.1, called the way the front end calls
// it: through the router, with the JSON argument, the answer arriving from the relay's task.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_writer.hpp"
#include "host/router.hpp"
#include "services/http_client.hpp"
#include "services/root_certificates.hpp"
#include "services/tests/test_env.hpp"
#include "services/tests/test_server.hpp"

namespace {

using nlohmann::json;
using tolmek::testing::Exchange;
using tolmek::testing::ReceivedRequest;
using tolmek::testing::ScopedEnv;
using tolmek::testing::TempDir;
using tolmek::testing::TestServer;
using namespace std::chrono_literals;

// Names are listed in both spellings because the relay reads upper and lower case, as the proxy
// test below shows. A variable missing from this list could send a loopback request through the
// machine's own proxy.
constexpr const char* kProxyVariables[] = {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy",
                                           "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"};

// `reply` is pasted in as it stands, so it must already be JSON text. The tests compare envelopes
// as strings, which makes key order and spacing part of what they check.
std::string ok_envelope(const std::string& reply) { return "{\"ok\":true,\"value\":" + reply + "}"; }
// Here `text` is plain text; `json_string` adds the quotes and escapes.
std::string error_envelope(const std::string& text) {
  return "{\"ok\":false,\"error\":" + tolmek::json_string(text) + "}";
}

// `start` sends a request through the router and hands back a future, and `relay` is the blocking
// form built on it. Tests that need two calls in flight use `start` or call the router themselves.
class ProviderRelay : public ::testing::Test {
 protected:
  // The guards stay in `cleared_` until the fixture is destroyed, which is after TearDown, so
  // tasks still finishing there also run without the machine's proxies.
  void SetUp() override {
    // Whatever proxies the machine sets must not reach these tests' own servers.
    for (const char* name : kProxyVariables) cleared_.emplace_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }
  // The wait comes first: a relay still running would otherwise have the trusted test root changed
  // underneath it.
  void TearDown() override {
    tolmek::wait_for_router_tasks();
    tolmek::trust_test_root_certificate("");
  }

  // Starts one call; the future gives its envelope.
  std::future<std::string> start(const json& request) {
    // The callback shares ownership of the promise because the answer can arrive after `start` has
    // returned, or after `relay` has given up waiting. A promise on the stack would be gone by
    // then.
    auto answered = std::make_shared<std::promise<std::string>>();
    auto envelope = answered->get_future();
    const json args = {{"request", request}};
    // A true result says that the router knows the command; success or failure of the request
    // itself comes in the envelope.
    EXPECT_TRUE(tolmek::invoke_router(app_, {"post_desktop_provider_request", args.dump(), false},
                                      [answered](tolmek::CommandAnswer answer) {
                                        // `set_value` throws on a second call, so the relay has to
                                        // answer a request once.
                                        answered->set_value(tolmek::answer_envelope(answer));
                                      }));
    return envelope;
  }

  // The wait is bounded so that a relay that hangs fails its test instead of blocking the whole
  // run.
  std::string relay(const json& request) {
    auto envelope = start(request);
    if (envelope.wait_for(60s) != std::future_status::ready) {
      // ADD_FAILURE is used because FAIL returns without a value and cannot stand in a function
      // that returns a string.
      ADD_FAILURE() << "the relay did not answer within 60 s";
      return {};
    }
    return envelope.get();
  }

  // Gives the two fields that the tests here send in every request. `bearerToken` and `timeoutMs`
  // are added by the tests that need them.
  static json request_to(const std::string& url, const json& payload = json::object()) {
    return {{"endpointUrl", url}, {"payload", payload}};
  }

  tolmek::AppHandle app_;
  // Held by pointer so that the vector can grow without moving or copying a guard.
  std::vector<std::unique_ptr<ScopedEnv>> cleared_;
};

// Shared by many tests: the relay's reply then carries `{"ok":true}` as its payload, so a test can
// tell which server answered from that server's request list.
void answer_ok(Exchange& exchange) { exchange.respond(200, R"({"ok":true})"); }

// Pins the outgoing request byte for byte: method, target, sorted body and the complete set of
// headers, for the different ways a token can be given.
TEST_F(ProviderRelay, PostsThePayloadSortedWithExactlyTheListedHeaders) {
  TestServer server(answer_ok);
  struct Case {
    json token;  // null: the key is left out
    // With this true `bearerToken` is not sent at all; with it false and a null token the key is
    // sent holding null. Both must count as no token.
    bool leave_out;
    std::string authorization;  // empty: no header
  };
  // Missing, null and blank tokens give no header. Outer spaces are cut, so `  abc.DEF-123  `
  // becomes `Bearer abc.DEF-123`, while a tab inside the token is kept, unlike the control
  // characters refused further down.
  const Case cases[] = {
      {nullptr, true, ""},       {nullptr, false, ""},  {"", false, ""},
      {"   \n", false, ""},      {"  abc.DEF-123  ", false, "Bearer abc.DEF-123"},
      {"a\tb", false, "Bearer a\tb"},
  };
  for (const Case& c : cases) {
    // The address is wrapped in a space, a line break and the ideographic space U+3000. The target
    // checked below arrives without them, so trimming has to cover more than ASCII.
    json request = {{"endpointUrl", " \n " + server.url("/extract?mode=receipt") + "\u3000"},
                    {"payload", {{"z", 1}, {"a", {{"y", {true, nullptr, 1.5}}, {"b", "ä/€\"\\"}}}}}};
    if (!c.leave_out) request["bearerToken"] = c.token;
    EXPECT_EQ(relay(request), ok_envelope(R"({"ok":true,"status":200,"payload":{"ok":true},"message":null})"));
    // The server keeps the requests of all earlier cases, so the last one belongs to this case.
    const ReceivedRequest sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/extract?mode=receipt");
    EXPECT_EQ(sent.body, R"({"a":{"b":"ä/€\"\\","y":[true,null,1.5]},"z":1})");
    // The whole list is compared, so one extra header, such as a User-Agent added by the HTTP
    // library, fails the test.
    std::vector<std::string> expected = {"accept", "content-length", "content-type", "host"};
    // Position 1 is right after `accept`, which keeps the expected names in alphabetical order.
    if (!c.authorization.empty()) expected.insert(expected.begin() + 1, "authorization");
    EXPECT_EQ(sent.header_names(), expected) << c.token;
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), c.authorization);
  }

  // A null payload is a value to send, not a missing body: the four bytes `null` go out with the
  // JSON content type.
  json null_payload = request_to(server.url("/"), nullptr);
  null_payload["timeoutMs"] = std::numeric_limits<uint64_t>::max();  // held down to 300000 ms, no overflow
  EXPECT_EQ(relay(null_payload), ok_envelope(R"({"ok":true,"status":200,"payload":{"ok":true},"message":null})"));
  EXPECT_EQ(server.requests().back().body, "null");
  EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json");
}

// Once a server has answered, the outer envelope is a success whatever the status. The inner `ok`
// tells whether the status was in the 200 range, and a body that is no readable JSON is replaced
// by a fallback object with the reason.
TEST_F(ProviderRelay, EveryHttpAnswerIsAReplyWithItsStatus) {
  // Two hundred lists inside one another, properly closed, so nothing but the depth can make the
  // reader refuse it.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The two quotes push the body to the limit plus 2, that is 33554434 bytes against 33554432. It
  // is valid JSON otherwise, so size alone decides.
  const std::string huge = "\"" + std::string(tolmek::kMaxAnswerBytes, 'x') + "\"";
  struct Case {
    std::string path;
    int status;
    std::string content_type;
    std::string body;
    std::string reply;     // the whole reply, or
    std::string fallback;  // the start of the fallback's error text, with `reply` the rest after the payload
  };
  // 299 and 300 lie on either side of the success range. `/null` is a parsed payload of null,
  // whereas `/empty` has nothing to parse and gets the fallback, still with a null message because
  // 204 is a success.
  const std::vector<Case> cases = {
      {"/desc", 200, "application/json", R"({"z":{"b":2,"a":1},"m":[{"y":0,"x":0}],"a":"ü"})",
       R"({"ok":true,"status":200,"payload":{"a":"ü","m":[{"x":0,"y":0}],"z":{"a":1,"b":2}},"message":null})", ""},
      {"/null", 200, "application/json", "null", R"({"ok":true,"status":200,"payload":null,"message":null})", ""},
      {"/error", 500, "application/json", R"({"error":"kaputt","code":7})",
       R"({"ok":false,"status":500,"payload":{"code":7,"error":"kaputt"},"message":"Provider antwortete mit Status 500."})",
       ""},
      {"/299", 299, "application/json", "[]", R"({"ok":true,"status":299,"payload":[],"message":null})", ""},
      {"/300", 300, "application/json", "{}",
       R"({"ok":false,"status":300,"payload":{},"message":"Provider antwortete mit Status 300."})", ""},
      {"/empty", 204, "", "", R"(,"message":null})", "EOF while parsing a value"},
      {"/html", 502, "text/html", "<html><body>Bad Gateway</body></html>",
       R"(,"message":"Provider antwortete mit Status 502."})", "expected value"},
      {"/bom", 200, "application/json", "\xEF\xBB\xBF{}", R"(,"message":null})", "byte-order mark"},
      {"/deep", 200, "application/json", deep, R"(,"message":null})", "recursion limit exceeded"},
      {"/huge", 200, "application/json", huge, R"(,"message":null})",
       "the answer's body is larger than 33554432 bytes"},
  };
  // `cases` is captured by reference and declared before the server, so it outlives the handler
  // that reads it.
  TestServer server([&](Exchange& exchange) {
    for (const Case& c : cases)
      if (exchange.request.target == c.path) exchange.respond(c.status, c.body, c.content_type);
  });
  for (const Case& c : cases) {
    const std::string envelope = relay(request_to(server.url(c.path)));
    // Rows without fallback text are compared whole. For the others the known start and end are
    // checked, leaving open how the error text continues.
    if (c.fallback.empty()) {
      EXPECT_EQ(envelope, ok_envelope(c.reply)) << c.path;
      continue;
    }
    // The status alone sets the inner `ok`: the 204 row expects true although its body could not
    // be read, the 502 row false.
    const bool ok = c.status >= 200 && c.status <= 299;
    const std::string head = std::string(R"({"ok":true,"value":{"ok":)") + (ok ? "true" : "false") +
                             ",\"status\":" + std::to_string(c.status) +
                             R"(,"payload":{"message":"Provider-Antwort konnte nicht als JSON gelesen werden: )" +
                             c.fallback;
    // `rfind` with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "starts with". The message is cut to 300 characters because an envelope may be large.
    EXPECT_EQ(envelope.rfind(head, 0), 0u) << c.path << ": " << envelope.substr(0, 300);
    // For `/html` the expected end is `","ok":false},"message":"Provider antwortete mit Status
    // 502."}}`: the quote closes the error text, then come the fallback's brace, the reply's and
    // the envelope's.
    EXPECT_TRUE(envelope.ends_with(R"(","ok":false})" + c.reply + "}")) << c.path << ": " << envelope.substr(0, 300);
  }
}

// The relay itself makes this 400 reply, in a successful envelope. An address that is present but
// unusable is rejected instead, as the next test shows.
TEST_F(ProviderRelay, ABlankEndpointIsAnsweredWithoutAnyRequest) {
  // The no-break space U+00A0 and the ideographic space U+3000 count as blank too.
  for (const std::string url : {"", "   ", " \t\n\u00A0\u3000"}) {
    EXPECT_EQ(relay(request_to(url)),
              ok_envelope(R"({"ok":false,"status":400,"payload":null,"message":"Provider-URL fehlt."})"));
  }
}

// Most addresses point at the port of a server that is really listening, so a connection count of
// 0 shows that they were refused before anything was opened.
TEST_F(ProviderRelay, OnlyHttpAndHttpsAddressesWithAHostAreUsed) {
  TestServer server(answer_ok);
  const std::string port = std::to_string(server.port());
  const std::string prefix = "Provider konnte nicht erreicht werden: ";
  // The rows cover other schemes, addresses without a scheme, one without a host and one with a
  // space in its path. `localhost:` followed by a port can be taken for a scheme, so it needs its
  // own row.
  const std::string addresses[] = {
      "ftp://127.0.0.1:" + port + "/upload", "file:///etc/passwd", "127.0.0.1:" + port + "/extract",
      "localhost:" + port + "/extract",      "provider.example/extract", "http://:" + port + "/extract",
      "gopher://127.0.0.1:" + port + "/",    "http://127.0.0.1:" + port + "/ex tract",
  };
  for (const std::string& address : addresses) {
    const std::string envelope = relay(request_to(address));
    EXPECT_EQ(envelope.rfind(R"({"ok":false,"error":")" + prefix, 0), 0u) << address << ": " << envelope;
  }
  EXPECT_EQ(server.connections(), 0);

  // A well-formed address with nobody listening is rejected with the same prefix, so the front end
  // sees one kind of error for both.
  const std::string nothing = relay(request_to("http://127.0.0.1:" + std::to_string(tolmek::testing::unused_port())));
  EXPECT_EQ(nothing.rfind(R"({"ok":false,"error":")" + prefix, 0), 0u) << nothing;
}

// A line break in a token would end the Authorization header and begin another one, as in the
// first row, so the relay has to check the token before it connects.
TEST_F(ProviderRelay, ATokenWithAControlCharacterIsRefusedBeforeAnythingIsSent) {
  TestServer server(answer_ok);
  // The third token is given its length, 8, because a string built from the literal alone would
  // stop at the zero byte and hold just `geheim`. The last one uses U+0085, a control character
  // that takes two bytes in UTF-8.
  const std::string tokens[] = {"geheim\r\nX-Injected: 1", "geheim\nzwei", std::string("geheim\0x", 8),
                                "geheim\x7f", "geheim\u0085zwei"};
  for (const std::string& token : tokens) {
    json request = request_to(server.url("/"));
    request["bearerToken"] = token;
    const std::string envelope = relay(request);
    // Comparing the whole text also shows that the refused token is not repeated in the error.
    EXPECT_EQ(envelope, error_envelope("Provider konnte nicht erreicht werden: the bearer token is not a valid header "
                                       "value: it holds a control character"));
  }
  EXPECT_EQ(server.connections(), 0);
}

// What the caller gets depends on how far the answer had come: without a status there is nothing
// to report and the call is rejected, with one it is a reply whose payload could not be read.
TEST_F(ProviderRelay, TheTimeLimitBeforeTheHeadRejectsAndDuringTheBodyGivesTheFallback) {
  TestServer server([](Exchange& exchange) {
    // `/body` promises 100 bytes and sends 11, then stalls; other targets get nothing at all. The
    // pause of 30 s is far longer than the limit, so the limit has to end both calls.
    if (exchange.request.target == "/body") {
      exchange.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"partial\":");
    }
    exchange.pause(30s);
  });
  // 0 is held up to 5000 ms; both calls run at once.
  json silent = request_to(server.url("/silent"));
  silent["timeoutMs"] = 0;
  silent["bearerToken"] = "geheim-123";
  json stalled = request_to(server.url("/body"));
  // One below the lower bound, so this call is given 5000 ms as well.
  stalled["timeoutMs"] = 4999;
  // `start` is used so that both limits run side by side and the test waits for them once, not
  // twice.
  auto silent_answer = start(silent);
  auto stalled_answer = start(stalled);
  // Stops the test if there is no answer, because `get` below would then block without end.
  ASSERT_EQ(silent_answer.wait_for(60s), std::future_status::ready);
  ASSERT_EQ(stalled_answer.wait_for(60s), std::future_status::ready);

  const std::string rejected = silent_answer.get();
  EXPECT_EQ(rejected.rfind(R"({"ok":false,"error":"Provider konnte nicht erreicht werden: Operation timed out)", 0), 0u)
      << rejected;
  // Looks for the first part of the token alone, so a shortened token in the error text is caught
  // too.
  EXPECT_EQ(rejected.find("geheim"), std::string::npos);
  const std::string fallback = stalled_answer.get();
  // The head had arrived before the stall, so its 200 is reported with the inner `ok` true,
  // although the payload is the fallback.
  EXPECT_EQ(fallback.rfind(R"({"ok":true,"value":{"ok":true,"status":200,"payload":{"message":"Provider-Antwort )"
                           R"(konnte nicht als JSON gelesen werden: Operation timed out)",
                           0),
            0u)
      << fallback;
  EXPECT_TRUE(fallback.ends_with(R"(","ok":false},"message":null}})")) << fallback;
}

TEST_F(ProviderRelay, FollowsTenRedirectsButNotEleven) {
  TestServer server([](Exchange& exchange) {
    // Five characters, `/hop/`, are dropped: `/hop/10` gives 10, which then redirects to `/hop/9`.
    const int left = std::stoi(exchange.request.target.substr(5));  // "/hop/N"
    if (left == 0) return exchange.respond(200, R"({"arrived":true})");
    exchange.respond(307, "", "", "Location: /hop/" + std::to_string(left - 1) + "\r\n");
  });
  EXPECT_EQ(relay(request_to(server.url("/hop/10"))),
            ok_envelope(R"({"ok":true,"status":200,"payload":{"arrived":true},"message":null})"));
  // Ten redirects make eleven requests, `/hop/10` down to `/hop/0`.
  EXPECT_EQ(server.requests().size(), 11u);
  EXPECT_EQ(relay(request_to(server.url("/hop/11"))),
            error_envelope("Provider konnte nicht erreicht werden: too many redirects: more than 10"));
  // The second chain also makes eleven requests, `/hop/11` down to `/hop/1`, and the redirect it
  // gets there is the eleventh and is not followed: 11 + 11 = 22.
  EXPECT_EQ(server.requests().size(), 22u);
}

// An origin is scheme, host and port together. The token may follow a redirect within the first
// origin, and once the chain has left it the token stays away even if the chain returns.
TEST_F(ProviderRelay, ARedirectKeepsTheTokenOnlyForTheFirstOrigin) {
  TestServer other(answer_ok);
  const std::string other_port = std::to_string(other.port());
  std::string home;  // the first server's "/final", once it listens
  // Reads `home` when a request comes in, not when the server is made, because the first server's
  // port is not known yet at this point.
  TestServer bouncer([&](Exchange& exchange) { exchange.respond(307, "", "", "Location: " + home + "\r\n"); });
  TestServer first([&](Exchange& exchange) {
    const std::string& target = exchange.request.target;
    if (target == "/final") return answer_ok(exchange);
    // "/<status>/<where>": a redirect with that status to the place named.
    const int status = std::stoi(target.substr(1, 3));
    // `/307/host` splits into status 307 and place `host`.
    const std::string where = target.substr(5);
    // `same` matches none of the tests below and keeps this relative address, which has to be
    // resolved against the server that sent it.
    std::string location = "/final";
    if (where == "host") location = "http://localhost:" + other_port + "/final";
    // Differs from the first server in the port alone, which is already enough to make it another
    // origin.
    if (where == "port") location = "http://127.0.0.1:" + other_port + "/final";
    if (where == "ftp") location = "ftp://127.0.0.1:" + other_port + "/final";
    if (where == "away-and-back") location = bouncer.url("/");
    exchange.respond(status, "", "", "Location: " + location + "\r\n");
  });
  home = first.url("/final");

  struct Case {
    std::string path;
    const TestServer* arrives_at;
    std::string method;
    bool token;
  };
  // 307 and 308 repeat the POST with its body; 301, 302 and 303 turn it into a GET. The last row
  // ends at the first server, yet without the token, because the chain went through `bouncer`.
  const Case cases[] = {
      {"/307/same", &first, "POST", true},  {"/308/same", &first, "POST", true},
      {"/303/same", &first, "GET", true},   {"/302/same", &first, "GET", true},
      {"/301/same", &first, "GET", true},   {"/307/host", &other, "POST", false},
      {"/308/port", &other, "POST", false}, {"/303/port", &other, "GET", false},
      {"/307/away-and-back", &first, "POST", false},
  };
  for (const Case& c : cases) {
    json request = request_to(first.url(c.path), {{"seite", 1}});
    request["bearerToken"] = "geheim";
    EXPECT_EQ(relay(request), ok_envelope(R"({"ok":true,"status":200,"payload":{"ok":true},"message":null})"))
        << c.path;
    // The first server also records the request that it redirected, so the arrival is the last
    // entry.
    const ReceivedRequest arrived = c.arrives_at->requests().back();
    EXPECT_EQ(arrived.target, "/final") << c.path;
    EXPECT_EQ(arrived.method, c.method) << c.path;
    EXPECT_EQ(arrived.body, c.method == "POST" ? R"({"seite":1})" : "") << c.path;
    // A request turned into a GET must drop the header that described its body along with the
    // body.
    EXPECT_EQ(arrived.has_header("Content-Type"), c.method == "POST") << c.path;
    EXPECT_EQ(arrived.header("Authorization"), c.token ? "Bearer geheim" : "") << c.path;
  }

  // A redirect's target has to pass the same scheme rule as the address the caller gave.
  json refused = request_to(first.url("/307/ftp"));
  EXPECT_EQ(relay(refused), error_envelope("Provider konnte nicht erreicht werden: redirect refused: the address's "
                                           "scheme `ftp` is not http or https"));
  // The three connections are `/307/host`, `/308/port` and `/303/port`. The ftp address names the
  // same port, so trying it would have made a fourth.
  EXPECT_EQ(other.connections(), 3);
}

TEST_F(ProviderRelay, ProxiesComeFromTheEnvironmentVariablesOnly) {
  TestServer direct(answer_ok);
  TestServer proxy([](Exchange& exchange) { exchange.respond(200, R"({"via":"proxy"})"); });
  const std::string proxy_address = "http://127.0.0.1:" + std::to_string(proxy.port());
  // Stands for the setting that must lose: if the relay picked it, the call would fail instead of
  // passing unnoticed.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(tolmek::testing::unused_port());
  struct Case {
    std::vector<std::pair<std::string, std::string>> variables;
    bool via_proxy;
  };
  // Upper case wins over lower case, and the variable for the scheme wins over ALL_PROXY.
  // HTTPS_PROXY has no effect on an http address, and NO_PROXY switches the proxy off for a listed
  // host or, with `*`, for all hosts.
  const Case cases[] = {
      {{{"HTTP_PROXY", proxy_address}}, true},
      {{{"http_proxy", proxy_address}}, true},
      {{{"ALL_PROXY", proxy_address}}, true},
      {{{"all_proxy", proxy_address}}, true},
      {{{"HTTP_PROXY", proxy_address}, {"http_proxy", nowhere}}, true},
      {{{"HTTP_PROXY", proxy_address}, {"ALL_PROXY", nowhere}}, true},
      {{{"HTTPS_PROXY", proxy_address}}, false},
      {{{"HTTP_PROXY", proxy_address}, {"NO_PROXY", "127.0.0.1"}}, false},
      {{{"ALL_PROXY", proxy_address}, {"no_proxy", "*"}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // These guards end with the loop's round, so one case's variables are gone before the next
    // case sets its own.
    std::vector<std::unique_ptr<ScopedEnv>> set;
    for (const auto& [name, value] : c.variables) set.push_back(std::make_unique<ScopedEnv>(name, value));
    // Both servers serve all cases, so the growth of the proxy's list is checked, not its length.
    const size_t before = proxy.requests().size();
    const std::string envelope = relay(request_to(direct.url("/extract")));
    const std::string label = c.variables.empty() ? "none" : c.variables.front().first;
    if (c.via_proxy) {
      EXPECT_EQ(envelope, ok_envelope(R"({"ok":true,"status":200,"payload":{"via":"proxy"},"message":null})")) << label;
      ASSERT_EQ(proxy.requests().size(), before + 1) << label;
      const ReceivedRequest sent = proxy.requests().back();
      // A proxy is sent the full address as the target, while the server asked directly sees the
      // path alone.
      EXPECT_EQ(sent.target, direct.url("/extract")) << label;
      // The same four headers as without a proxy: an added Proxy-Connection, for example, would
      // fail here.
      EXPECT_EQ(sent.header_names(), (std::vector<std::string>{"accept", "content-length", "content-type", "host"}))
          << label;
    } else {
      EXPECT_EQ(envelope, ok_envelope(R"({"ok":true,"status":200,"payload":{"ok":true},"message":null})")) << label;
      EXPECT_EQ(proxy.requests().size(), before) << label;
      EXPECT_EQ(direct.requests().back().target, "/extract") << label;
    }
  }
}

// Runs the same TLS server through three stages: refused while its authority is unknown, accepted
// once that authority is trusted, then reached through a proxy's tunnel.
TEST_F(ProviderRelay, TlsServersAreCheckedAgainstTheBuiltInRootsOnly) {
  EXPECT_GE(std::string_view(tolmek::built_in_root_certificates()).find("-----BEGIN CERTIFICATE-----", 10000), 10000u);
  size_t roots = 0;
  // Counts the certificates by their opening line. `++at` steps past the match just found; without
  // it `find` would return the same place again and the loop would not end.
  for (size_t at = 0; (at = tolmek::built_in_root_certificates().find("-----BEGIN CERTIFICATE-----", at)) !=
                      std::string_view::npos;
       ++at)
    ++roots;
  EXPECT_GE(roots, 100u);

  TempDir folder;
  const auto certificates = tolmek::testing::make_test_certificates(folder.path());
  // Given a certificate, the server speaks TLS; its authority is one made for this test, so no
  // built-in root vouches for it.
  TestServer server(answer_ok, &certificates.server);
  {
    // The system's usual places for extra roots are not read.
    ScopedEnv file("SSL_CERT_FILE", certificates.authority_file.string());
    ScopedEnv dir("SSL_CERT_DIR", folder.path().string());
    ScopedEnv bundle("CURL_CA_BUNDLE", certificates.authority_file.string());
    // The three variables all lead to the authority that signed the server's certificate, so
    // honouring one of them would make this call succeed.
    const std::string refused = relay(request_to(server.url("/extract")));
    EXPECT_EQ(refused.rfind(R"({"ok":false,"error":"Provider konnte nicht erreicht werden: SSL certificate problem)", 0),
              0u)
        << refused;
  }
  // The relay did connect, but it broke off in the handshake, before a request with its headers
  // could be sent.
  EXPECT_TRUE(server.requests().empty());

  // Nothing else changes for the call below, so its success shows that the missing trust was what
  // stopped the first one. The setting outlasts this test's body and is taken back in TearDown.
  tolmek::trust_test_root_certificate(certificates.authority_pem);
  json request = request_to(server.url("/extract"));
  request["bearerToken"] = "geheim";
  EXPECT_EQ(relay(request), ok_envelope(R"({"ok":true,"status":200,"payload":{"ok":true},"message":null})"));
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer geheim");

  // Through a proxy, https goes through a tunnel: the proxy sees neither the token nor the body.
  TestServer proxy([&](Exchange& exchange) { exchange.tunnel(server.port()); });
  ScopedEnv via("HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port()));
  EXPECT_EQ(relay(request), ok_envelope(R"({"ok":true,"status":200,"payload":{"ok":true},"message":null})"));
  ASSERT_EQ(proxy.requests().size(), 1u);
  const ReceivedRequest connect = proxy.requests().front();
  EXPECT_EQ(connect.method, "CONNECT");
  // The proxy is told host and port; the path `/extract` stays inside the encrypted tunnel.
  EXPECT_EQ(connect.target, "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(connect.header_names(), std::vector<std::string>{"host"});
  // One direct request and one through the tunnel; the refused handshake left none.
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer geheim");
}

// The slow call is sent first and must end last, which can happen just when neither call waits for
// the other.
TEST_F(ProviderRelay, CallsRunAtOnceAndAnswerInTheOrderTheyEnd) {
  TestServer server([](Exchange& exchange) {
    if (exchange.request.target == "/slow") exchange.pause(1500ms);
    exchange.respond(200, "{\"from\":\"" + exchange.request.target.substr(1) + "\"}");
  });
  std::mutex mutex;
  std::vector<std::string> order;
  std::promise<void> both;
  // `path` is copied because it is gone when the answer arrives. The rest is captured by
  // reference, which holds as long as the test waits for both answers before it ends.
  auto call = [&](const std::string& path) {
    const json args = {{"request", request_to(server.url(path))}};
    tolmek::invoke_router(app_, {"post_desktop_provider_request", args.dump(), false},
                          [&, path](tolmek::CommandAnswer answer) {
                            EXPECT_TRUE(answer.ok) << answer.json;
                            std::lock_guard lock(mutex);
                            order.push_back(path);
                            // The second answer, whichever call it belongs to, releases the test.
                            if (order.size() == 2) both.set_value();
                          });
  };
  call("/slow");
  call("/fast");
  // A synchronous command meanwhile answers at once.
  std::string synchronous;
  // This command answers before `invoke_router` returns, so the plain string can be read straight
  // away without a lock.
  tolmek::invoke_router(app_, {"read_local_binary_file", R"({"path":"/nonexistent/tolmek"})", false},
                        [&](tolmek::CommandAnswer answer) { synchronous = tolmek::answer_envelope(answer); });
  EXPECT_EQ(synchronous, error_envelope("Lokale Datei wurde nicht gefunden."));
  ASSERT_EQ(both.get_future().wait_for(60s), std::future_status::ready);
  // The promise is fulfilled while the callback holds the mutex, so the list is read under it as
  // well.
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"/fast", "/slow"}));
}

}  // namespace
