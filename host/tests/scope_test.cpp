// The asset scope: only regular files whose canonical path lies below the application's own data
// folder or the home folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/platform/scope.hpp"
#include "common/tests/test_folders.hpp"

namespace fs = std::filesystem;
using namespace tolmek;
using namespace tolmek::platform;

namespace {

// Builds a fresh folder tree for each fixture test, resolves the application's own scope patterns
// against it, and asks through readable whether a path would be served. The plain tests at the end
// call lies_below and resolve_scope directly, on paths that need not exist.
class AssetScope : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tolmek::testing::fresh_test_folder("tolmek-scope-");
    home = root / "home";
    app_data = root / "data" / "de.tolmek.desktop";
    outside = root / "outside";
    // The folders must exist before write runs, because an ofstream creates no directories and
    // would fail silently here.
    for (const fs::path& folder : {home / "Dokumente", app_data / "company-files", outside}) fs::create_directories(folder);
    write(home / "Dokumente" / "beleg.pdf");
    write(app_data / "company-files" / "logo.png");
    write(outside / "geheim.txt");
    // Shares the leading characters of home, so a plain string prefix check would wrongly let it
    // in.
    fs::create_directories(root / "homeland");
    write(root / "homeland" / "x.txt");
    scope = resolve_scope(build_application_context().asset_scope, ScopeFolders{app_data, home, home / "Downloads"});
  }
  void TearDown() override { fs::remove_all(root); }

  static void write(const fs::path& path) { std::ofstream(path) << "inhalt"; }

  bool readable(const fs::path& path) { return readable_file_in_scope(scope, path.string()).has_value(); }

  fs::path root, home, app_data, outside;
  std::vector<fs::path> scope;
};

}  // namespace

TEST_F(AssetScope, ServesFilesBelowTheHomeAndTheApplicationsDataFolder) {
  EXPECT_TRUE(readable(home / "Dokumente" / "beleg.pdf"));
  EXPECT_TRUE(readable(app_data / "company-files" / "logo.png"));
  EXPECT_TRUE(readable(home / "Dokumente" / "." / "beleg.pdf"));
  // The result is the resolved path, not the one asked for: Dokumente/../Dokumente/beleg.pdf comes
  // back as Dokumente/beleg.pdf.
  EXPECT_EQ(*readable_file_in_scope(scope, (home / "Dokumente" / ".." / "Dokumente" / "beleg.pdf").string()),
            fs::canonical(home / "Dokumente" / "beleg.pdf"));
}

TEST_F(AssetScope, RefusesEverythingElse) {
  // Both links point to things that exist, so a refusal comes from where they lead and not from a
  // broken link.
  fs::create_symlink(outside / "geheim.txt", home / "link.txt");
  fs::create_symlink(outside, home / "link-folder");
  // The last entry hides a null byte after an existing file's name; a C call would stop there and
  // find beleg.pdf.
  const std::string refused[] = {
      (outside / "geheim.txt").string(),
      (home / ".." / "outside" / "geheim.txt").string(),  // ".." walks out of the home folder
      (home / "link.txt").string(),                        // a link leading outside
      (home / "link-folder" / "geheim.txt").string(),
      (root / "homeland" / "x.txt").string(),  // "/homeland" is not below "/home"
      (home / "Dokumente").string(),           // a folder, not a file
      (home / "fehlt.pdf").string(),
      "Dokumente/beleg.pdf",  // not absolute
      "",
      (home / "Dokumente" / "beleg.pdf").string() + std::string(1, '\0') + "x",
  };
  for (const std::string& path : refused) EXPECT_FALSE(readable_file_in_scope(scope, path).has_value()) << path;
}

TEST(ScopeComparison, ComparesWholeComponents) {
  EXPECT_TRUE(lies_below("/home/a/x", "/home/a"));
  EXPECT_TRUE(lies_below("/home/a/x", "/home/a/"));
  EXPECT_FALSE(lies_below("/home/ab/x", "/home/a"));
  // A folder does not lie below itself.
  EXPECT_FALSE(lies_below("/home/a", "/home/a"));
  EXPECT_FALSE(lies_below("/home", "/home/a"));
}

TEST(ScopePatterns, TurnIntoTheirFolders) {
  ScopePatterns patterns{{"$APPDATA/**", "$APPDATA/company-files/**", "$HOME/**", "$DOWNLOAD", "$ELSEWHERE/**"}};
  std::vector<fs::path> folders = resolve_scope(patterns, ScopeFolders{"/nirgends/app", "/nirgends/home", "/nirgends/dl"});
  EXPECT_EQ(folders, (std::vector<fs::path>{"/nirgends/app", "/nirgends/app/company-files", "/nirgends/home", "/nirgends/dl"}));
  // A relative or empty base gives no folder at all, so the scope never depends on the working
  // directory.
  EXPECT_TRUE(resolve_scope(patterns, ScopeFolders{"relative", "", ""}).empty());
}
