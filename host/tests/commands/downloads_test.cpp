// The download commands with the folders found the way the host finds them: a temporary HOME
// with its own user-dirs.dirs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/json_writer.hpp"
#include "host/router.hpp"
#include "services/tests/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using tolmek::testing::read_file;
using tolmek::testing::ScopedEnv;
using tolmek::testing::TempDir;
using tolmek::testing::write_file;

std::string invoke(const tolmek::AppHandle& app, const std::string& name, const std::string& args) {
  std::string envelope;
  tolmek::invoke_router(app, {name, args, false},
                        [&](tolmek::CommandAnswer answer) { envelope = tolmek::answer_envelope(answer); });
  return envelope;
}

std::string path_reply(const fs::path& file) { return "{\"ok\":true,\"value\":" + tolmek::json_string(file.string()) + "}"; }
std::string error_reply(const std::string& text) { return "{\"ok\":false,\"error\":" + tolmek::json_string(text) + "}"; }

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home() / ".config");
    write_file(home() / ".config" / "user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
               "XDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"\n");
  }
  fs::path home() const { return temp_.path() / "home"; }
  tolmek::AppHandle app() const { return tolmek::app_handle_from_environment(); }

  TempDir temp_;
  ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(Downloads, SavesUnderTheSafeNameInTheUsersDownloadFolder) {
  const fs::path folder = home() / "Heruntergeladen";
  ASSERT_FALSE(fs::exists(folder));
  struct Case {
    std::string file_name;
    std::string saved_as;
  };
  const Case cases[] = {
      {"Umsätze März 2024.CSV", "umsaetze-maerz-2024.csv"},
      {"", "datei"},
      {"äöü", "aeoeue"},
      {"\u202Evsc.exe", "vsc.exe"},
      {"../../Export.json", "..-..-export.json"},
      {"/etc/passwd", "etc-passwd"},
  };
  for (const Case& c : cases) {
    const std::string args = "{\"fileName\":" + tolmek::json_string(c.file_name) + ",\"contents\":\"Straße;1.234,56 €\\n\"}";
    EXPECT_EQ(invoke(app(), "write_download_text_file", args), path_reply(folder / c.saved_as)) << c.file_name;
    EXPECT_EQ(read_file(folder / c.saved_as), "Straße;1.234,56 €\n") << c.file_name;  // UTF-8, no byte-order mark
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), std::ssize(cases));
  EXPECT_FALSE(fs::exists(temp_.path() / "export.json"));
}

TEST_F(Downloads, ASecondSaveReplacesTheFirstAndEmptyBytesEmptyTheFile) {
  const fs::path file = home() / "Heruntergeladen" / "belege.pdf";
  EXPECT_EQ(invoke(app(), "write_download_binary_file", R"({"fileName":"Belege.pdf","bytes":[37,80,68,70,0,255]})"),
            path_reply(file));
  EXPECT_EQ(read_file(file), std::string("%PDF\0\xFF", 6));
  EXPECT_EQ(invoke(app(), "write_download_binary_file", R"({"fileName":"belege.pdf","bytes":[1,2]})"),
            path_reply(file));
  EXPECT_EQ(read_file(file), "\x01\x02");
  EXPECT_EQ(invoke(app(), "write_download_binary_file", R"({"fileName":"BELEGE.PDF","bytes":[]})"), path_reply(file));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(Downloads, WithoutUserDirsTheFolderIsDownloadsInHome) {
  fs::remove(home() / ".config" / "user-dirs.dirs");
  EXPECT_EQ(invoke(app(), "write_download_text_file", R"({"fileName":"a.txt","contents":""})"),
            path_reply(home() / "Downloads" / "a.txt"));
}

TEST_F(Downloads, FailuresNameTheStepThatFailed) {
  // A name whose safe form names a folder: nothing is written anywhere.
  for (const std::string name : {".", ".."}) {
    EXPECT_EQ(invoke(app(), "write_download_text_file", "{\"fileName\":\"" + name + "\",\"contents\":\"x\"}"),
              error_reply("Datei konnte nicht gespeichert werden: Is a directory"))
        << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(home() / "Heruntergeladen"), fs::directory_iterator()), 0);
  EXPECT_FALSE(fs::exists(home() / "x"));

  // A file where the folder should be.
  fs::remove_all(home() / "Heruntergeladen");
  write_file(home() / "Heruntergeladen", "kein Ordner");
  EXPECT_EQ(invoke(app(), "write_download_text_file", R"({"fileName":"a.txt","contents":""})"),
            error_reply("Download-Ordner konnte nicht vorbereitet werden: Not a directory"));

  // No home and so no Downloads folder.
  tolmek::AppHandle nowhere = app();
  nowhere.downloads_dir.clear();
  EXPECT_EQ(invoke(nowhere, "write_download_binary_file", R"({"fileName":"a.txt","bytes":[]})"),
            error_reply("Download-Ordner konnte nicht ermittelt werden: unknown path"));
}

}  // namespace
