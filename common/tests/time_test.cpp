/*
 * Checks the conversion to whole milliseconds at its edges: the epoch, fractions, earlier instants
 * and file times.
 */
#include "common/time.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(Time, WholeMillisecondsSinceTheEpochAndZeroBefore) {
  const system_clock::time_point epoch{};
  EXPECT_EQ(tolmek::millis_since_epoch(epoch), 0u);
  EXPECT_EQ(tolmek::millis_since_epoch(epoch + microseconds(1999)), 1u);  // the fraction is dropped
  EXPECT_EQ(tolmek::millis_since_epoch(epoch - microseconds(1)), 0u);
  EXPECT_EQ(tolmek::millis_since_epoch(epoch - hours(24 * 365)), 0u);
  // 2024-03-01 is day 19783 since the epoch; times 86400 seconds that is 1709251200, then 5
  // milliseconds are added.
  EXPECT_EQ(tolmek::millis_since_epoch(sys_days{2024y / 3 / 1} + milliseconds(5)), 1709251200005u);
  EXPECT_EQ(tolmek::millis_text(0), "0");
  EXPECT_EQ(tolmek::millis_text(1709251200005u), "1709251200005");
}

TEST(Time, FileTimesUseTheSameScale) {
  // The file clock may count from another epoch, so a conversion that skipped this difference
  // would fail here.
  const auto file_time = std::filesystem::file_time_type::clock::from_sys(sys_days{2024y / 3 / 1} + milliseconds(7));
  EXPECT_EQ(tolmek::millis_since_epoch(file_time), 1709251200007u);
}

}  // namespace
