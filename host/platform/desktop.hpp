// What the host needs of the desktop besides the window: the home folder, opening a path or an
// address with the default program, and writing a file whole. Command bodies reach the desktop
// only through here, never through GTK or GIO headers of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/router.hpp"

namespace tolmek::platform {

// The user's home folder.
std::filesystem::path home_folder();

// Opens an address (http, https, mailto, tel, file) or a local path with the desktop's default
// program, handed over as one argument that nothing interprets. Gives the system's error text.
std::optional<std::string> open_uri_with_system(std::string_view uri);
std::optional<std::string> open_path_with_system(std::string_view path);

struct WrittenFile {
  std::optional<std::filesystem::path> path;  // set on success
  std::string error;
};

// Writes `bytes` as `folder`/`name` (the folder is created when missing) through a temporary file
// that replaces an existing file of that name in one step, so no half-written file ever carries
// the name.
WrittenFile write_file_replacing(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

}  // namespace tolmek::platform
