// Scope checks on canonical paths.
#include "host/platform/scope.hpp"

#include <algorithm>
#include <system_error>

namespace tolmek::platform {

namespace fs = std::filesystem;

namespace {

// Canonical where the folder exists (a home reached through a link must match the file's
// resolved path), otherwise the lexically normal form.
fs::path canonical_folder(const fs::path& folder) {
  // Resolves links in the part of the path that exists and appends the rest normalised.
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(folder, error);
  return error ? folder.lexically_normal() : resolved;
}

}  // namespace

std::vector<fs::path> resolve_scope(const ScopePatterns& patterns, const ScopeFolders& folders) {
  std::vector<fs::path> roots;
  for (std::string_view pattern : patterns.allow) {
    if (pattern.ends_with("/**")) pattern.remove_suffix(3);
    std::string_view variable = pattern.substr(0, pattern.find('/'));
    std::string_view rest = pattern.substr(variable.size());
    const fs::path* base = variable == "$APPDATA"   ? &folders.app_data
                           : variable == "$HOME"     ? &folders.home
                           : variable == "$DOWNLOAD" ? &folders.downloads
                                                     : nullptr;
    if (base == nullptr || base->empty() || !base->is_absolute()) continue;
    fs::path folder = *base;
    // The leading "/" must go: appending an absolute path would replace the base folder.
    if (!rest.empty()) folder /= fs::path(rest.substr(1));
    roots.push_back(canonical_folder(folder));
  }
  return roots;
}

// Walks both paths in step. With outer "/home/a", "/home/a/x" matches and leaves "x", while
// "/home/ab" fails at its last component.
bool lies_below(const fs::path& inner, const fs::path& outer) {
  auto inner_it = inner.begin();
  for (const fs::path& component : outer) {
    if (component.empty()) continue;  // a trailing separator of the folder
    if (inner_it == inner.end() || *inner_it != component) return false;
    ++inner_it;
  }
  // Something must be left over, so a folder does not lie below itself.
  return std::any_of(inner_it, inner.end(), [](const fs::path& component) { return !component.empty(); });
}

std::optional<fs::path> readable_file_in_scope(const std::vector<fs::path>& scope, std::string_view absolute_path) {
  // System calls end a path at a NUL byte and would see another path than the one given.
  if (absolute_path.empty() || absolute_path.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path requested(absolute_path);
  if (!requested.is_absolute()) return std::nullopt;
  std::error_code error;
  // Resolved before the comparison, so a link or ".." that leads out of the scope is judged by its
  // target. This also fails for a missing file.
  fs::path resolved = fs::canonical(requested, error);
  if (error || !fs::is_regular_file(resolved, error) || error) return std::nullopt;
  for (const fs::path& folder : scope) {
    // Gives the resolved path, the one that was checked; an empty scope matches nothing.
    if (lies_below(resolved, folder)) return resolved;
  }
  return std::nullopt;
}

}  // namespace tolmek::platform
