// The application context: the fixed configuration the host runs with (product, the window
// "main", the asset scope, the permissions) and the embedded front end. Built once at start,
// taken whole by the platform layer, never changed afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/assets.hpp"

namespace tolmek {

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  std::string_view page;  // the embedded page the window opens on
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool visible = true;
  bool maximized = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
};

// Where a facility of the page may act, as patterns over the per-user folders: "$APPDATA" is the
// application's own data folder, "$HOME" the home folder, "$DOWNLOAD" the Downloads folder;
// "/**" takes in everything below a folder.
struct ScopePatterns {
  std::vector<std::string_view> allow;
};

struct PermissionGrant {
  std::string_view window;          // the one window the grant is for
  ScopePatterns file_access;        // what the page's file facilities may touch
  std::vector<std::string_view> open_urls;  // addresses the page may have opened by the system
};

struct ApplicationContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view description;
  std::string_view identifier;  // names the application's own data folder
  WindowConfig window;
  ScopePatterns asset_scope;    // files the page may read through the asset route
  std::string_view content_security_policy;  // empty: none
  std::array<std::uint8_t, 32 * 32 * 4> window_icon{};  // 32 x 32 RGBA
  std::vector<std::string_view> installer_icons;
  std::string_view frontend_dist;
  std::string_view dev_server_url;  // only in debug builds configured with one, else empty
  PermissionGrant permissions;
  AssetTable assets;
};

// Assembles the context from what is built into the binary; reads and writes no file.
ApplicationContext build_application_context();

}  // namespace tolmek
