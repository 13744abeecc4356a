// Temporary per-user folders for the store's tests, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/router.hpp"

namespace tolmek::testing {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tolmek-store-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    app_.roaming_data_dir = root_ / "share";
    app_.app_data_dir = app_.roaming_data_dir / "de.tolmek.desktop";
    app_.downloads_dir = root_ / "Downloads";
    main_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json";
    backup_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json.backup";
    temp_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json.tmp";
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  // The file's bytes, or nothing when it does not exist.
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

  fs::path root_;
  AppHandle app_;
  fs::path main_, backup_, temp_;
};

}  // namespace tolmek::testing
