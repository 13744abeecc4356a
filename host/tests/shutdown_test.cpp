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
#include <iostream>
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
  const size_t query = first.find("/#token=");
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

// A host of its own on `home`: its first line on standard output, and what it wrote on standard
// error once it has ended.
struct StartedHost {
  pid_t pid = -1;
  std::string first_line;
  int errors = -1;  // read end of its standard error
};

StartedHost start_served_host(const fs::path& home) {
  int out[2];
  int err[2];
  StartedHost started;
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return started;
  started.pid = ::fork();
  if (started.pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    const std::string home_variable = "HOME=" + home.string();
    const std::string data = "XDG_DATA_HOME=" + (home / "share").string();
    char* const argv[] = {const_cast<char*>(TOLMEK_BINARY), const_cast<char*>("--serve"), nullptr};
    char* const envp[] = {const_cast<char*>(home_variable.c_str()), const_cast<char*>(data.c_str()),
                          const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"), nullptr};
    ::execve(TOLMEK_BINARY, argv, envp);
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  char line[512] = {};
  FILE* lines = ::fdopen(out[0], "r");
  if (std::fgets(line, sizeof line, lines) != nullptr) started.first_line = line;
  std::fclose(lines);
  started.errors = err[0];
  return started;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// A second host on the same stored values refuses to start; one on other values starts; and a
// host killed outright leaves nothing that keeps the next one from starting.
TEST_F(Shutdown, ASecondHostOnTheSameDataRefusesToStartAndAKilledOneBlocksNothing) {
  StartedHost first = start_served_host(home_);
  ASSERT_TRUE(first.first_line.starts_with("TOLMEK serve: ")) << first.first_line;

  StartedHost second = start_served_host(home_);
  EXPECT_EQ(second.first_line, "");
  int status = 0;
  ASSERT_EQ(::waitpid(second.pid, &status, 0), second.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
  EXPECT_EQ(read_all(second.errors), "TOLMEK läuft bereits mit denselben Daten (" + (home_ / "share" / "TOLMEK").string() +
                                         "). Bitte das geöffnete TOLMEK verwenden oder es zuerst beenden; ein zweites "
                                         "würde die Speicherungen des ersten überschreiben.\n");

  const fs::path other_home = home_ / "anderer";
  fs::create_directories(other_home);
  StartedHost beside = start_served_host(other_home);
  EXPECT_TRUE(beside.first_line.starts_with("TOLMEK serve: ")) << beside.first_line;

  for (const StartedHost& host : {first, beside}) {
    ::kill(host.pid, SIGKILL);
    ::waitpid(host.pid, &status, 0);
    ::close(host.errors);
  }
  StartedHost again = start_served_host(home_);
  EXPECT_TRUE(again.first_line.starts_with("TOLMEK serve: ")) << again.first_line;
  ::kill(again.pid, SIGTERM);
  ASSERT_EQ(::waitpid(again.pid, &status, 0), again.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(again.errors);
}

// A save of big books in flight when the session ends (SIGTERM) is written to its end before the
// process ends: the commands after it were answered meanwhile, but the end waits for it.
TEST_F(Shutdown, SigtermWaitsForASaveInFlight) {
  StartedHost host = start_served_host(home_);
  const std::string prefix = "TOLMEK serve: http://127.0.0.1:";
  const size_t query = host.first_line.find("/#token=");
  ASSERT_TRUE(host.first_line.starts_with(prefix) && query != std::string::npos) << host.first_line;
  const auto port = static_cast<std::uint16_t>(std::stoi(host.first_line.substr(prefix.size(), query - prefix.size())));
  const std::string token = host.first_line.substr(query + 8, 64);

  const std::string books(std::size_t{64} << 20, 'b');
  const int save = connect_to(port);
  ASSERT_GE(save, 0);
  const std::string request =
      post_text(port, token, "save_desktop_storage_snapshot", R"({"values":{"ustva-books":")" + books + R"("}})");
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(save, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += static_cast<size_t>(n);
  }
  // The body is read at once; the write takes a while longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  char probe = 0;
  const bool in_flight = ::recv(save, &probe, 1, MSG_DONTWAIT | MSG_PEEK) < 0;

  ::kill(host.pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(host.pid, &status, 0), host.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(save);
  ::close(host.errors);
  const std::string file = tolmek::testing::file_contents(home_ / "share" / "TOLMEK" / "desktop-storage-v1.json").value_or("");
  EXPECT_EQ(file.size() > books.size() && file.find(R"("ustva-books":"bbbb)") != std::string::npos, true) << file.size();
  if (!in_flight) std::cout << "note: the save had answered before SIGTERM came\n";
}

}  // namespace
