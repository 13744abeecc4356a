// The serve mode on its wire: loopback only, the token, the Host and Origin checks, commands on the
// main loop. A plain socket client speaks HTTP/1.1 so every header is the test's own choice.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <thread>

#include "host/platform/platform.hpp"

using namespace tolmek;
using namespace tolmek::platform;

namespace {

struct Response {
  int status = 0;
  std::string headers;
  std::string body;
};

// `then_close`: the client closes its side once the request is out (a page that goes away).
Response exchange(std::uint16_t port, const std::string& request, bool then_close = false) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Response response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return response;
  }
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (then_close) ::shutdown(fd, SHUT_WR);
  std::string raw;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  std::size_t split = raw.find("\r\n\r\n");
  if (raw.size() < 12 || split == std::string::npos) return response;
  response.status = std::stoi(raw.substr(9, 3));
  response.headers = raw.substr(0, split);
  response.body = raw.substr(split + 4);
  return response;
}

class ServeMode : public ::testing::Test {
 protected:
  void SetUp() override {
    context = build_application_context();
    setup.context = &context;
    setup.app.app_data_dir = "/nonexistent/de.tolmek.desktop";
    setup.app.downloads_dir = "/nonexistent/Downloads";
    setup.handler = [this](const AppHandle&, CommandRequest request, AnswerFn answer) {
      names.push_back(request.name);
      if (request.name == "later") {
        std::thread([answer] { answer({true, "\"spaet\""}); }).detach();
        return true;
      }
      if (request.name == "echo") {
        bodies.push_back(request.args_json);
        answer({true, "true"});
        return true;
      }
      if (request.name == "echo_inside") {
        // The text inside the call's outer brackets, handed back without a copy, as the snapshot's
        // values are.
        const std::size_t size = request.args_json.size() - 2;
        answer({true, "[", std::nullopt, SplicedText{std::move(request.args_json), 1, size, "]"}});
        return true;
      }
      if (request.name != "get_local_vault_status") return false;
      answer({true, R"({"configured":false})"});
      return true;
    };
    std::string error;
    server = ServeServer::start(setup, ServeOptions{0}, error);
    ASSERT_TRUE(server) << error;
  }

  // Sends one request from another thread while the main loop serves it here.
  Response send(const std::string& request, bool then_close = false) {
    auto reply = std::async(std::launch::async,
                            [port = server->port(), request, then_close] { return exchange(port, request, then_close); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    return reply.get();
  }

  std::string command(const std::string& name, const std::string& extra_headers, const std::string& body = "{}") {
    return "POST /__tolmek/invoke/" + name + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
  }

  std::string token_header() { return "X-Tolmek-Token: " + server->token() + "\r\n"; }

  ApplicationContext context;
  HostSetup setup;
  std::unique_ptr<ServeServer> server;
  std::vector<std::string> names;
  std::vector<std::string> bodies;
};

}  // namespace

TEST_F(ServeMode, AnnouncesItselfOnLoopbackWithAFreshToken) {
  EXPECT_NE(server->port(), 0);
  EXPECT_EQ(server->announcement(),
            "TOLMEK serve: http://127.0.0.1:" + std::to_string(server->port()) + "/#token=" + server->token());
  EXPECT_EQ(server->token().size(), 64u);
  EXPECT_EQ(server->token().find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string error;
  std::unique_ptr<ServeServer> second = ServeServer::start(setup, ServeOptions{0}, error);
  ASSERT_TRUE(second);
  EXPECT_NE(second->token(), server->token());
  // The port already taken cannot be had twice.
  EXPECT_FALSE(ServeServer::start(setup, ServeOptions{server->port()}, error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos);
}

TEST_F(ServeMode, ServesCommandsWithTheToken) {
  Response reply = send(command("get_local_vault_status", token_header()));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true,"value":{"configured":false}})");
  EXPECT_EQ(send(command("gibt_es_nicht", token_header())).body,
            R"({"ok":false,"error":"Command gibt_es_nicht not found"})");
  // An answer from a worker thread comes back through the main loop.
  EXPECT_EQ(send(command("later", token_header())).body, R"({"ok":true,"value":"spaet"})");
  // From the own origin under either name.
  std::string port = std::to_string(server->port());
  EXPECT_EQ(send(command("get_local_vault_status", token_header() + "Origin: http://localhost:" + port + "\r\n")).status,
            200);
  EXPECT_EQ(names, (std::vector<std::string>{"get_local_vault_status", "gibt_es_nicht", "later", "get_local_vault_status"}));
}

// Bodies of many pieces reach the command whole, with a length given or in chunks.
TEST_F(ServeMode, LargeBodiesReachTheCommandWhole) {
  std::string body = "{\"values\":\"";
  for (size_t i = 0; body.size() < (6u << 20); ++i) body += static_cast<char>('a' + i * 7 % 26);
  body += "\"}";
  EXPECT_EQ(send(command("echo", token_header(), body)).status, 200);
  std::string chunked = "POST /__tolmek/invoke/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n" +
                        token_header() + "\r\n";
  for (size_t at = 0; at < body.size(); at += 100000) {
    const std::string piece = body.substr(at, 100000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  EXPECT_EQ(send(chunked).status, 200);
  EXPECT_EQ(send(command("echo", token_header(), "")).status, 200);
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_TRUE(bodies[0] == body);
  EXPECT_TRUE(bodies[1] == body);
  EXPECT_EQ(bodies[2], "");
}

// Calls of a mebibyte and more are read and answered by the host on its own; their replies are
// those of any other call, and what is refused stays refused.
TEST_F(ServeMode, LargeCallsAreAnsweredAsSmallOnes) {
  for (const std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
    std::string inside;
    for (std::size_t i = 0; inside.size() < size; ++i) inside += "\"" + std::to_string(i) + "\",";
    inside += "\"\"";
    Response reply = send(command("echo_inside", token_header(), "[" + inside + "]"));
    EXPECT_EQ(reply.status, 200) << size;
    EXPECT_TRUE(reply.body == R"({"ok":true,"value":[)" + inside + "]}") << size;
    EXPECT_NE(reply.headers.find("\r\nContent-Type: application/json"), std::string::npos) << reply.headers;
    EXPECT_NE(reply.headers.find("\r\nCache-Control: no-store"), std::string::npos) << reply.headers;
    EXPECT_NE(reply.headers.find("\r\nDate: "), std::string::npos) << reply.headers;
    EXPECT_NE((reply.headers + "\r\n").find("\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n"),
              std::string::npos) << reply.headers;
    EXPECT_EQ(send(command("gibt_es_nicht", token_header(), "[" + inside + "]")).body,
              R"({"ok":false,"error":"Command gibt_es_nicht not found"})");
  }
  const std::string large = "[\"" + std::string(2u << 20, 'x') + "\"]";
  const std::string port = std::to_string(server->port());
  EXPECT_EQ(send(command("echo", "", large)).status, 403);
  EXPECT_EQ(send(command("echo", token_header() + "Origin: http://evil.example\r\n", large)).status, 403);
  std::string rebound = command("echo", token_header(), large);
  rebound.replace(rebound.find("127.0.0.1:" + port), 10 + port.size(), "evil.example:" + port);
  EXPECT_EQ(send(rebound).status, 403);
  // A caller that goes away before its body is whole gets nothing, and the host goes on.
  std::string cut = command("echo", token_header(), large);
  cut.resize(cut.size() - 1000);
  EXPECT_EQ(send(cut, true).status, 0);
  EXPECT_EQ(send(command("echo", token_header(), large)).status, 200);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(bodies[0] == large);
}

TEST_F(ServeMode, RefusesForeignRequestsBeforeAnythingRuns) {
  std::string port = std::to_string(server->port());
  const std::string refused[] = {
      command("get_local_vault_status", ""),
      command("get_local_vault_status", "X-Tolmek-Token: " + std::string(64, '0') + "\r\n"),
      command("get_local_vault_status", "X-Tolmek-Token: " + server->token().substr(1) + "\r\n"),
      // A cookie carries no token, whatever its name.
      command("get_local_vault_status", "Cookie: tolmek_session_" + port + "=" + server->token() + "\r\n"),
      command("get_local_vault_status", token_header() + "Origin: http://evil.example\r\n"),
      command("get_local_vault_status", token_header() + "Origin: http://127.0.0.1:" + port + ".evil.example\r\n"),
      command("get_local_vault_status", token_header() + "Origin: null\r\n"),
  };
  for (const std::string& request : refused) EXPECT_EQ(send(request).status, 403) << request;
  // A foreign Host (DNS rebinding), on a page request too.
  std::string rebound = command("get_local_vault_status", token_header());
  rebound.replace(rebound.find("127.0.0.1:" + port), 10 + port.size(), "evil.example:" + port);
  EXPECT_EQ(send(rebound).status, 403);
  EXPECT_EQ(send("GET / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n").status, 403);
  EXPECT_TRUE(names.empty());
}

// The app's own files need no token and hold none; a token in the query opens nothing and is not
// handed out; the stored files and the host's facilities need the header like the commands.
TEST_F(ServeMode, PagesAreServedWithoutTheTokenAndNeverCarryIt) {
  const std::string port = std::to_string(server->port());
  const auto get = [&](const std::string& target, const std::string& extra = "") {
    return send("GET " + target + " HTTP/1.1\r\nHost: localhost:" + port + "\r\nConnection: close\r\n" + extra + "\r\n");
  };
  for (const std::string& target : {std::string("/"), std::string("/konto?seite=2"), "/?token=" + server->token()}) {
    Response page = get(target);
    EXPECT_EQ(page.status, 200) << target;
    EXPECT_NE(page.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(page.body.find("window, \"__TOLMEK__\""), std::string::npos);
    EXPECT_EQ(page.body.find(server->token()), std::string::npos);
    EXPECT_EQ(page.headers.find(server->token()), std::string::npos);
    EXPECT_EQ(page.headers.find("Set-Cookie"), std::string::npos);
  }
  EXPECT_EQ(get("/assets/gibt-es-nicht.js").status, 404);

  const std::string asset = "/__tolmek/asset/%2Fnonexistent%2Fbeleg.pdf";
  EXPECT_EQ(get(asset).status, 403);
  EXPECT_EQ(get(asset, "Cookie: tolmek_session_" + port + "=" + server->token() + "\r\n").status, 403);
  EXPECT_EQ(get(asset, token_header()).status, 404);  // past the token: no such file in the scope
  const std::string facility = "POST /__tolmek/host/openUrl HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                               "\r\nContent-Length: 2\r\nConnection: close\r\n";
  EXPECT_EQ(send(facility + "\r\n{}").status, 403);
  EXPECT_EQ(send(facility + token_header() + "\r\n{}").status, 200);
  EXPECT_TRUE(names.empty());
}

// Bodies are held as they arrive, not by their announced length, and what unfinished calls hold
// together is capped: one announcing far more than the cap is refused once its data passes it,
// while the host goes on serving.
TEST_F(ServeMode, UnfinishedBodiesHoldOnlyWhatCameAndNoMoreThanTheCap) {
  const std::string port = std::to_string(server->port());
  const auto head = [&](std::size_t length, const std::string& extra) {
    return "POST /__tolmek/invoke/echo HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
  };
  // Without the token, a body is refused before any of it is read.
  Response refused = send(head(std::size_t{2} << 30, ""), true);
  EXPECT_EQ(refused.status, 403);
  // 300 MiB sent against an announced 2 GiB: refused once the data passes the cap.
  const std::string big(std::size_t{300} << 20, 'x');
  Response capped = send(head(std::size_t{2} << 30, token_header()) + "[\"" + big, true);
  EXPECT_EQ(capped.status, 503);
  EXPECT_EQ(capped.body, "Too many unfinished requests");
  // A small call announcing gigabytes and sending little, then going away, gives no answer.
  EXPECT_EQ(send(head(std::size_t{1} << 31, token_header()) + "{}", true).status, 0);
  // And the next call is served as ever.
  const std::string large = "[\"" + std::string(3u << 20, 'y') + "\"]";
  EXPECT_EQ(send(head(large.size(), token_header()) + large).status, 200);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(bodies[0] == large);
}
