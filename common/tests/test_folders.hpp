// Temporary folders for native tests: a fresh folder of its own for each test, named after the
// test so parallel runs never meet, per-user folders that point into it, whole-file helpers, and
// a fixture that brings all of them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "common/app_identity.hpp"
#include "common/command.hpp"

namespace tolmek::testing {

inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               (prefix + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
                                info->name());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

// The per-user folders of the application, all below `home`.
inline AppHandle test_app_handle(const std::filesystem::path& home) {
  AppHandle app;
  app.roaming_data_dir = home / "share";
  app.app_data_dir = app.roaming_data_dir / kAppIdentifier;
  app.downloads_dir = home / "Downloads";
  return app;
}

// The file's bytes, or nothing when it does not exist.
inline std::optional<std::string> file_contents(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` as the whole file, creating its folder.
inline void put_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A test with a fresh folder of its own (`home_`, named from `prefix`) and the application's
// per-user folders inside it (`app_`). The folder goes with everything in it after the test,
// also when the test has taken the owner's rights on it away.
class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    home_ = fresh_test_folder(prefix_);
    app_ = test_app_handle(home_);
  }
  void TearDown() override {
    std::filesystem::permissions(home_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(home_);
  }

  static std::optional<std::string> contents(const std::filesystem::path& file) { return file_contents(file); }
  static void put(const std::filesystem::path& file, const std::string& text) { put_file(file, text); }

  std::filesystem::path home_;
  AppHandle app_;

 private:
  std::string prefix_;
};

}  // namespace tolmek::testing
