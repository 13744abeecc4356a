// A temporary home for each test of the data folder: the application handle points into it, the
// data folder's root lies in it, and "outside" is a folder beside the root that nothing may touch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/records.hpp"
#include "common/tests/test_folders.hpp"

namespace tolmek::testing {

namespace fs = std::filesystem;

class VaultTest : public FolderTest {
 protected:
  VaultTest() : FolderTest("tolmek-vault-") {}

  void SetUp() override {
    FolderTest::SetUp();
    root_ = home_ / "Daten";
    outside_ = home_ / "aussen";
    fs::create_directories(outside_);
  }

  std::optional<std::string> root_arg() const { return root_.string(); }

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

  // Makes every write of the file `name` fail as a full disk would, until the object ends.
  struct FullDiskFor {
    explicit FullDiskFor(std::string name) {
      failing_name() = "written " + std::move(name);
      set_step_hook([](std::string_view step) -> std::error_code {
        if (step == failing_name()) return std::make_error_code(std::errc::no_space_on_device);
        return {};
      });
    }
    ~FullDiskFor() { set_step_hook(nullptr); }
    static std::string& failing_name() {
      static std::string name;
      return name;
    }
  };

  static ReceiptFolderContext march_2024() { return {"b-1", "Müller & Söhne GmbH", 2024, 3, "März"}; }

  fs::path root_, outside_;
};

}  // namespace tolmek::testing
