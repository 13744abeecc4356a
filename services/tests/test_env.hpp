// What the services' tests need around them: temporary folders, environment variables that are
// put back, programs run without a shell, standard error caught, and a test certificate
// authority.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/tests/test_server.hpp"

namespace tolmek::testing {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs a program found on PATH with these arguments (no shell) and waits at most 60 s; its
// standard output goes to `output` when given, standard error is dropped. Gives the exit code,
// or -1 when it could not run or did not end in time.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path* output = nullptr);

// Catches what is written to file descriptor 2 while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Ends the capture (once) and gives what was written.
  std::string finish();

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);

// A certificate authority made for the test and a server certificate signed by it for
// 127.0.0.1 and localhost, all as PEM files in `folder`.
struct TestCertificates {
  std::string authority_pem;
  std::filesystem::path authority_file;
  TlsIdentity server;
};
TestCertificates make_test_certificates(const std::filesystem::path& folder);

}  // namespace tolmek::testing
