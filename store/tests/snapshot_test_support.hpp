// The store's tests: a temporary home with the per-user folders, and the snapshot's three files in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "common/tests/test_folders.hpp"

namespace tolmek::testing {

namespace fs = std::filesystem;

class StoreTest : public FolderTest {
 protected:
  StoreTest() : FolderTest("tolmek-store-") {}

  void SetUp() override {
    FolderTest::SetUp();
    main_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json";
    backup_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json.backup";
    temp_ = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json.tmp";
  }

  fs::path main_, backup_, temp_;
};

}  // namespace tolmek::testing
