// Times as the native side writes them: whole milliseconds since 1970-01-01 00:00:00 UTC, the
// fraction dropped, 0 for any instant before that.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tolmek {

uint64_t millis_since_epoch(std::chrono::system_clock::time_point when);
uint64_t millis_since_epoch(std::filesystem::file_time_type when);

// One reading of the system clock.
uint64_t current_millis();

// Decimal digits without sign or leading zeros ("0" for zero).
std::string millis_text(uint64_t millis);

}  // namespace tolmek
