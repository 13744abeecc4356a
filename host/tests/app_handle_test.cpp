#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/router.hpp"

namespace {

namespace fs = std::filesystem;

// Sets the environment for one test and puts back what was there.
class Environment {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(AppHandle, XdgFoldersWithTheirDefaults) {
  const fs::path home = fs::temp_directory_path() / ("tolmek-home-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / ".config");
  Environment env;
  env.set("HOME", home.c_str());
  env.set("XDG_DATA_HOME", nullptr);
  env.set("XDG_CONFIG_HOME", nullptr);

  auto app = tolmek::app_handle_from_environment();
  EXPECT_EQ(app.roaming_data_dir, home / ".local/share");
  EXPECT_EQ(app.app_data_dir, home / ".local/share/de.tolmek.desktop");
  EXPECT_EQ(app.downloads_dir, home / "Downloads");

  env.set("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
  EXPECT_EQ(tolmek::app_handle_from_environment().roaming_data_dir, home / ".local/share");
  env.set("XDG_DATA_HOME", "/srv/daten");
  EXPECT_EQ(tolmek::app_handle_from_environment().app_data_dir, fs::path("/srv/daten/de.tolmek.desktop"));

  std::ofstream(home / ".config/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n";
  EXPECT_EQ(tolmek::app_handle_from_environment().downloads_dir, home / "Herunterladen");

  fs::create_directories(home / "cfg");
  std::ofstream(home / "cfg/user-dirs.dirs") << "  XDG_DOWNLOAD_DIR = \"/data/Eing\\\"änge\"\n";
  env.set("XDG_CONFIG_HOME", (home / "cfg").c_str());
  EXPECT_EQ(tolmek::app_handle_from_environment().downloads_dir, fs::path("/data/Eing\"änge"));

  std::ofstream(home / "cfg/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"Downloads\"\n";  // relative: ignored
  EXPECT_EQ(tolmek::app_handle_from_environment().downloads_dir, home / "Downloads");
  fs::remove_all(home);
}

}  // namespace
