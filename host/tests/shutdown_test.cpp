// The product process in serve mode, as a user's session ends it: SIGTERM while a provider
// request hangs on a server that never answers ends the process within a second, and other
// commands are answered at once while that request runs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "common/tests/test_folders.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string post_text(std::uint16_t port, const std::string& token, const std::string& command, const std::string& body) {
  return "POST /__tolmek/invoke/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nX-Tolmek-Token: " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A server that takes connections (the system does, into its backlog) and never answers.
struct SilentServer {
  int fd = -1;
  std::uint16_t port = 0;
  SilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 16);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd); }
};

class Shutdown : public tolmek::testing::FolderTest {
 protected:
  Shutdown() : FolderTest("tolmek-shutdown-") {}
};

TEST_F(Shutdown, SigtermWithAHangingRelayEndsTheProcessWithinASecond) {
  SilentServer provider;
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t host = ::fork();
  if (host == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const std::string home = "HOME=" + home_.string();
    const std::string data = "XDG_DATA_HOME=" + (home_ / "share").string();
    char* const argv[] = {const_cast<char*>(TOLMEK_BINARY), const_cast<char*>("--serve"), nullptr};
    char* const envp[] = {const_cast<char*>(home.c_str()), const_cast<char*>(data.c_str()),
                          const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"), nullptr};
    ::execve(TOLMEK_BINARY, argv, envp);
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* lines = ::fdopen(out[0], "r");
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
  const std::string first(line);
  const std::string prefix = "TOLMEK serve: http://127.0.0.1:";
  const size_t query = first.find("/?token=");
  ASSERT_TRUE(first.starts_with(prefix) && query != std::string::npos && first.size() == query + 8 + 64 + 1) << first;
  const auto port = static_cast<std::uint16_t>(std::stoi(first.substr(prefix.size(), query - prefix.size())));
  const std::string token = first.substr(query + 8, 64);

  // The relay's request goes out and waits for an answer that never comes.
  const int relay = connect_to(port);
  ASSERT_GE(relay, 0);
  const std::string request = post_text(port, token, "post_desktop_provider_request",
                                        R"({"request":{"endpointUrl":"http://127.0.0.1:)" +
                                            std::to_string(provider.port) + R"(/extract","payload":{}}})");
  ASSERT_EQ(::send(relay, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Meanwhile another command is answered at once.
  const auto asked = Clock::now();
  const int status_call = connect_to(port);
  const std::string status = post_text(port, token, "get_local_vault_status", "{}");
  ::send(status_call, status.data(), status.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(status_call, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(status_call);
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(500));
  EXPECT_NE(answer.find(R"({"ok":true,"value":{"configured":false)"), std::string::npos) << answer;

  const auto stopped = Clock::now();
  ::kill(host, SIGTERM);
  int exit_status = 0;
  ASSERT_EQ(::waitpid(host, &exit_status, 0), host);
  EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(1));
  EXPECT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0) << exit_status;
  ::close(relay);
  std::fclose(lines);
}

}  // namespace
