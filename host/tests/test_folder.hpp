// A fresh folder of its own for each test, named after the test so parallel runs never meet.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tolmek::testing {

inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               (prefix + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

}  // namespace tolmek::testing
