// Folder scopes of the page's facilities: which local files the asset route may read and where a
// download may be written. A path is in scope when its canonical form (links resolved, no "." or
// "..") lies, component by component, below one of the scope's canonical folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "host/context.hpp"

namespace tolmek::platform {

// The per-user folders that the patterns' "$APPDATA", "$HOME" and "$DOWNLOAD" stand for.
struct ScopeFolders {
  std::filesystem::path app_data;
  std::filesystem::path home;
  std::filesystem::path downloads;
};

// Turns patterns such as "$APPDATA/**" into their folders (canonical where they exist); patterns
// naming an unknown variable or a folder that is not absolute are left out.
std::vector<std::filesystem::path> resolve_scope(const ScopePatterns& patterns, const ScopeFolders& folders);

// True when `inner` lies below `outer`, compared component by component ("/home/ab" is not below
// "/home/a"). Both must be absolute and normal.
bool lies_below(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The canonical path of an existing regular file whose canonical path lies inside the scope, or
// nothing. `absolute_path` comes from the page: a relative path, an empty one or one with a NUL
// byte is refused.
std::optional<std::filesystem::path> readable_file_in_scope(const std::vector<std::filesystem::path>& scope,
                                                            std::string_view absolute_path);

}  // namespace tolmek::platform
