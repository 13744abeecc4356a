/*
 * Gives tests a controlled surrounding and puts it back afterwards: the classes change something
 * in their constructor and undo it in their destructor. The functions run programs and move whole
 * files, and make_test_certificates() combines them to drive openssl. Environment variables and
 * descriptor 2 belong to the whole process, so guards for the same one must end in the reverse
 * order of their start.
 */
#include "services/tests/test_env.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tolmek::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tolmek-services-XXXXXX").string();
  // mkdtemp replaces the six X in place, so `pattern` holds the real name only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied before the variable changes, as getenv's pointer may not survive that. An empty `old_`
  // means the variable was not set, which is different from set to an empty string.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

// `argv` must hold at least the program's name. Its strings are borrowed, not copied, and the list
// handed on ends with a null pointer.
int run_program(const std::vector<std::string>& argv, const fs::path* output) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that asks for input meets the end of the file at once instead of waiting for a
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output ? output->c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // Polls every 5 ms, since waitpid has no time limit of its own. After a kill the child is waited
  // for again, so that no zombie stays.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Death by a signal also gives -1, so it cannot pass for an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  file_ = std::tmpfile();
  saved_ = ::dup(2);
  ::dup2(::fileno(file_), 2);
}

StderrCapture::~StderrCapture() { finish(); }

std::string StderrCapture::finish() {
  // A negative `saved_` marks a capture that has ended: the destructor's call after an explicit
  // finish() does nothing.
  if (saved_ < 0) return {};
  // Flushed while descriptor 2 still points to the file, or buffered text would go to the real
  // standard error.
  std::fflush(stderr);
  ::dup2(saved_, 2);
  ::close(saved_);
  saved_ = -1;
  std::string text;
  // Descriptor 2 shared its position with `file_`, which therefore stands at the end of what was
  // written.
  std::rewind(file_);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, got);
  std::fclose(file_);
  file_ = nullptr;
  return text;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

TestCertificates make_test_certificates(const fs::path& folder) {
  const std::string dir = folder.string();
  const std::string extensions = dir + "/server.ext";
  write_file(extensions, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  // The order matters: the last step signs the request from the second with the key from the
  // first. The alternative names come from a file of their own at signing, and -nodes leaves the
  // keys without a passphrase, which nobody could type here.
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
       "-subj", "/CN=TOLMEK Test Root", "-keyout", dir + "/ca.key", "-out", dir + "/ca.pem"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
       "/CN=127.0.0.1", "-keyout", dir + "/server.key", "-out", dir + "/server.csr"},
      {"openssl", "x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
       "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", dir + "/server.pem"},
  };
  for (const auto& step : steps)
    if (run_program(step) != 0) throw std::runtime_error("openssl failed: " + step[1]);
  TestCertificates certificates;
  certificates.authority_file = folder / "ca.pem";
  certificates.authority_pem = read_file(certificates.authority_file);
  certificates.server = {dir + "/server.pem", dir + "/server.key"};
  return certificates;
}

}  // namespace tolmek::testing
