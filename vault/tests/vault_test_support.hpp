// A temporary home for each test of the data folder: the application handle points into it, the
// data folder's root lies in it, and "outside" is a folder beside the root that nothing may touch.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/records.hpp"
#include "host/router.hpp"

namespace tolmek::testing {

namespace fs = std::filesystem;

class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home_ = fs::temp_directory_path() /
            ("tolmek-vault-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    app_.roaming_data_dir = home_ / "share";
    app_.app_data_dir = app_.roaming_data_dir / "de.tolmek.desktop";
    app_.downloads_dir = home_ / "Downloads";
    root_ = home_ / "Daten";
    outside_ = home_ / "aussen";
    fs::create_directories(outside_);
  }
  void TearDown() override { fs::remove_all(home_); }

  std::optional<std::string> root_arg() const { return root_.string(); }

  static std::optional<std::string> contents(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

  // Every path below `folder` (relative, sorted), for "nothing changed" checks.
  static std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> paths;
    if (!fs::exists(folder)) return paths;
    for (const auto& item : fs::recursive_directory_iterator(folder))
      paths.push_back(fs::relative(item.path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  static ReceiptFolderContext march_2024() { return {"b-1", "Müller & Söhne GmbH", 2024, 3, "März"}; }

  fs::path home_, root_, outside_;
  AppHandle app_;
};

}  // namespace tolmek::testing
