// Who the program is: its identifier, product name and version, defined once. The application's
// own data folder is named after the identifier.
#pragma once

#include <string_view>

namespace tolmek {

inline constexpr std::string_view kAppIdentifier = "de.tolmek.desktop";
inline constexpr std::string_view kProductName = "TOLMEK";
inline constexpr std::string_view kProductVersion = "1.0.1";

}  // namespace tolmek
