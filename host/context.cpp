// Builds the application context from the values compiled into the host.
#include "host/context.hpp"

#include "common/app_identity.hpp"

namespace tolmek {

namespace {

// The window icon: the mark's white "T" on a rounded petrol square, drawn in code so the context
// needs no file.
std::array<std::uint8_t, 32 * 32 * 4> draw_window_icon() {
  std::array<std::uint8_t, 32 * 32 * 4> icon{};
  // Measures how far a pixel lies inside a corner's 6 x 6 zone; along the straight edges one
  // distance is 0, so the test passes. Pixel (0,0) gives 36 + 36 = 72, over 36, and stays outside;
  // (2,2) gives 16 + 16 = 32 and is inside.
  auto inside_rounded_square = [](int x, int y) {
    constexpr int radius = 6;
    int dx = x < radius ? radius - x : (x > 31 - radius ? x - (31 - radius) : 0);
    int dy = y < radius ? radius - y : (y > 31 - radius ? y - (31 - radius) : 0);
    return dx * dx + dy * dy <= radius * radius;
  };
  auto inside_t = [](int x, int y) {
    // Both parts are centred: the bar leaves 7 columns on each side, the stem 14.
    bool bar = y >= 7 && y <= 11 && x >= 7 && x <= 24;
    bool stem = y >= 7 && y <= 25 && x >= 14 && x <= 17;
    return bar || stem;
  };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Row by row, four bytes per pixel in the order red, green, blue, alpha.
      std::uint8_t* pixel = &icon[static_cast<std::size_t>((y * 32 + x) * 4)];
      // The array starts zeroed, so a skipped pixel keeps alpha 0.
      if (!inside_rounded_square(x, y)) continue;  // transparent
      bool white = inside_t(x, y);
      pixel[0] = white ? 255 : 15;
      pixel[1] = white ? 255 : 76;
      pixel[2] = white ? 255 : 92;
      pixel[3] = 255;
    }
  }
  return icon;
}

#ifdef TOLMEK_DEV_SERVER_URL
constexpr std::string_view kDevServerUrl = TOLMEK_DEV_SERVER_URL;
#else
// Without the macro the view is empty, and so is the context's dev_server_url.
constexpr std::string_view kDevServerUrl;
#endif

}  // namespace

ApplicationContext build_application_context() {
  ApplicationContext context;
  context.product_name = kProductName;
  context.version = kProductVersion;
  context.description = "TOLMEK local-first desktop app";
  context.identifier = kAppIdentifier;
  context.window = WindowConfig{
      .label = "main",
      .title = "TOLMEK",
      .page = "index.html",
      .width = 1280,
      .height = 840,
      .min_width = 1024,
      .min_height = 700,
  };
  // The patterns stay unexpanded here, in the form that resolve_scope reads.
  context.asset_scope.allow = {"$APPDATA/**", "$APPDATA/company-files/**", "$HOME/**"};
  context.content_security_policy = {};
  context.window_icon = draw_window_icon();
  context.installer_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                             "icons/icon.ico"};
  context.frontend_dist = "../out";
  context.dev_server_url = kDevServerUrl;
  context.permissions = PermissionGrant{
      .window = "main",
      .file_access = {{"$APPDATA", "$APPDATA/**", "$DOWNLOAD", "$DOWNLOAD/**"}},
      .open_urls = {"mailto:*", "tel:*", "http://*", "https://*"},
  };
  context.assets = embedded_assets();
  return context;
}

}  // namespace tolmek
