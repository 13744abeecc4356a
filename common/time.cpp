#include "common/time.hpp"

namespace tolmek {

uint64_t millis_since_epoch(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor, not duration_cast: the fraction is dropped towards the past, and any instant before
  // the epoch is negative and becomes 0.
  auto millis = floor<milliseconds>(when.time_since_epoch()).count();
  return millis > 0 ? static_cast<uint64_t>(millis) : 0;
}

uint64_t millis_since_epoch(std::filesystem::file_time_type when) {
  return millis_since_epoch(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::file_clock::to_sys(when)));
}

uint64_t current_millis() { return millis_since_epoch(std::chrono::system_clock::now()); }

std::string millis_text(uint64_t millis) { return std::to_string(millis); }

}  // namespace tolmek
