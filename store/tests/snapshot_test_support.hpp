// Temporary per-user folders for the store's tests, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "common/tests/test_folders.hpp"
#include "host/router.hpp"

namespace tolmek::testing {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_test_folder("tolmek-store-");
    app_ = test_app_handle(root_);
    main_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json";
    backup_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json.backup";
    temp_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json.tmp";
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  static std::optional<std::string> contents(const fs::path& file) { return file_contents(file); }
  static void put(const fs::path& file, const std::string& text) { put_file(file, text); }

  fs::path root_;
  AppHandle app_;
  fs::path main_, backup_, temp_;
};

}  // namespace tolmek::testing
