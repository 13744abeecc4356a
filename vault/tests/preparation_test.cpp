/*
 * Runs the prepare, status and clear commands on a scratch root and checks both the answers and
 * what is left on disk. Prepare makes the folders and then writes the marker; status calls the
 * vault configured only while the marker and the folders are there. Clear removes the table
 * folders, then the index, and then makes the folders again, leaving the marker and other content
 * alone. The tree on disk is the state that the commands share, so the order of calls within a
 * test matters.
 */
#include "vault/tests/vault_test_support.hpp"
#include "vault/vault_commands.hpp"

namespace {

using tolmek::testing::VaultTest;
namespace fs = std::filesystem;

// The order counts: status has to return this very sequence, and "belege" stands before its three
// subfolders. The JSON text in the first test spells the list out again, so a new folder has to be
// added there too.
const std::vector<std::string> kFolders = {"belege", "belege/eingang", "belege/verarbeitet", "belege/fehler",
                                           "kontoauszuege", "office", "logos", "exporte", "backups"};

// Binary mode keeps line ends as they are, so the marker is compared byte for byte. A file that
// cannot be opened gives an empty text, which then shows up as a mismatch in the comparison.
std::string golden_marker() {
  std::ifstream in(std::string(TOLMEK_VAULT_GOLDEN) + "/vault-marker.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(VaultTest, PrepareCreatesTheFoldersAndTheMarkerAndMayRunAgain) {
  auto prepared = tolmek::prepare_local_vault(app_, "  " + root_.string() + " ");
  ASSERT_TRUE(prepared.ok()) << prepared.message();
  // The answer is compared as one text, so the order of keys and folders is fixed too. The root
  // comes back without the blanks it was passed with.
  EXPECT_EQ(tolmek::to_compact_json(*prepared),
            R"({"configured":true,"root_path":")" + root_.string() +
                R"(","folders":["belege","belege/eingang","belege/verarbeitet","belege/fehler","kontoauszuege","office","logos","exporte","backups"],"message":"TOLMEK-Datenordner wurde vorbereitet."})");
  for (const auto& folder : kFolders) EXPECT_TRUE(fs::is_directory(root_ / folder)) << folder;
  EXPECT_EQ(contents(root_ / ".tolmek-vault.json"), golden_marker());
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-files.json"));

  // The second run meets an outdated marker, an index and a receipt. It has to replace the first
  // and keep the other two.
  put(root_ / ".tolmek-vault.json", "alt");
  put(root_ / ".tolmek-files.json", "[]");
  put(root_ / "betriebe" / "x" / "a.pdf", "a");
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  EXPECT_EQ(contents(root_ / ".tolmek-vault.json"), golden_marker());
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), "[]");
  EXPECT_EQ(contents(root_ / "betriebe" / "x" / "a.pdf"), "a");
  // No temporary name of the marker may be left beside the finished one.
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-vault.json.tmp"));
}

TEST_F(VaultTest, PrepareWithoutRootUsesTheApplicationDataFolder) {
  auto prepared = tolmek::prepare_local_vault(app_, std::nullopt);
  ASSERT_TRUE(prepared.ok());
  EXPECT_EQ(prepared->root_path, (home_ / "share/de.tolmek.desktop/TOLMEK").string());
  EXPECT_TRUE(fs::exists(home_ / "share/de.tolmek.desktop/TOLMEK/.tolmek-vault.json"));
  // A blank root here and no root above lead to the same default folder, so status finds what
  // prepare has made.
  auto status = tolmek::get_local_vault_status(app_, " ");
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->configured);
}

TEST_F(VaultTest, PrepareFailures) {
  put(root_ / "office", "a file");
  auto folder = tolmek::prepare_local_vault(app_, root_arg());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.message().rfind("Unterordner 'office' konnte nicht angelegt werden: ", 0), 0u) << folder.message();
  // The marker comes after the folders, so a tree that is only half made does not carry it and is
  // not taken for a prepared one.
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-vault.json"));

  // With the obstacle gone the folders succeed, and the next failure can come from the marker
  // alone.
  fs::remove(root_ / "office");
  {
    FullDiskFor full(".tolmek-vault.json");  // the marker cannot be written
    auto marker = tolmek::prepare_local_vault(app_, root_arg());
    ASSERT_FALSE(marker.ok());
    EXPECT_EQ(marker.message(), "Datenordner-Marker konnte nicht gespeichert werden: No space left on device");
  }

  auto no_home = tolmek::prepare_local_vault(tolmek::AppHandle{}, std::nullopt);
  ASSERT_FALSE(no_home.ok());
  EXPECT_EQ(no_home.message(), "Lokaler App-Datenordner konnte nicht ermittelt werden: unknown path");
}

TEST_F(VaultTest, StatusChecksMarkerAndFoldersAndCreatesNothing) {
  // Asks anew at every call, because the tests change the disk in between; a failed status is not
  // expected here, so the result is taken without a check.
  auto status = [&] { return *tolmek::get_local_vault_status(app_, root_arg()); };
  auto absent = status();
  EXPECT_FALSE(absent.configured);
  EXPECT_EQ(absent.message, "TOLMEK-Datenordner ist noch nicht vorbereitet.");
  // The folder list names what belongs to a vault, not what was found, so it is complete even
  // while the root is missing.
  EXPECT_EQ(absent.folders, kFolders);
  EXPECT_EQ(absent.root_path, root_.string());
  EXPECT_FALSE(fs::exists(root_));

  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  auto ready = status();
  EXPECT_TRUE(ready.configured);
  EXPECT_EQ(ready.message, "TOLMEK-Datenordner ist vorbereitet.");

  // Three separate reasons make the vault unconfigured: a missing folder, a file in a folder's
  // place and a missing marker. "backups" is restored before the marker goes, so the last result
  // depends on the marker alone.
  fs::remove(root_ / "backups");
  EXPECT_FALSE(status().configured);
  put(root_ / "backups", "a file, not a folder");
  EXPECT_FALSE(status().configured);
  fs::remove(root_ / "backups");
  fs::create_directory(root_ / "backups");
  fs::remove(root_ / ".tolmek-vault.json");
  EXPECT_FALSE(status().configured);
  EXPECT_EQ(status().message, "TOLMEK-Datenordner ist noch nicht vorbereitet.");
}

TEST_F(VaultTest, ClearEmptiesTheTableFoldersAndDropsTheIndexOnly) {
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  put(root_ / "belege/eingang/a.pdf", "a");
  put(root_ / "office/sub/b.txt", "b");
  put(root_ / "backups/c", "c");
  put(root_ / ".tolmek-files.json", "[]");
  // This receipt and the loose file below lie outside the table folders, and both have to survive,
  // even though the receipt's path also contains "belege/eingang".
  put(root_ / "betriebe/kiosk/belege/eingang/2024/03/d.pdf", "d");
  put(root_ / "eigenes.txt", "e");
  // A link to a folder outside goes as the link: what it points to stays.
  put(outside_ / "keep.txt", "k");
  fs::remove_all(root_ / "logos");
  fs::create_directory_symlink(outside_, root_ / "logos");

  auto cleared = tolmek::clear_local_vault_files(app_, root_arg());
  ASSERT_TRUE(cleared.ok()) << cleared.message();
  // symlink_status does not follow links. With plain status a remaining "logos" link to a folder
  // would pass as a directory.
  for (const auto& folder : kFolders) {
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / folder))) << folder;
  }
  EXPECT_EQ(tree(root_ / "belege"), (std::vector<std::string>{"eingang", "fehler", "verarbeitet"}));
  EXPECT_TRUE(fs::is_empty(root_ / "office"));
  EXPECT_TRUE(fs::is_empty(root_ / "backups"));
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-files.json"));
  EXPECT_EQ(contents(root_ / ".tolmek-vault.json"), golden_marker());
  EXPECT_EQ(contents(root_ / "betriebe/kiosk/belege/eingang/2024/03/d.pdf"), "d");
  EXPECT_EQ(contents(root_ / "eigenes.txt"), "e");
  EXPECT_EQ(contents(outside_ / "keep.txt"), "k");
}

TEST_F(VaultTest, ClearOnAMissingRootCreatesIt) {
  ASSERT_TRUE(tolmek::clear_local_vault_files(app_, root_arg()).ok());
  for (const auto& folder : kFolders) EXPECT_TRUE(fs::is_directory(root_ / folder)) << folder;
  // Clearing makes the folders but no marker, so such a root still counts as not prepared.
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-vault.json"));
}

TEST_F(VaultTest, ClearStopsAtAFileInPlaceOfATableFolder) {
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  // Removal follows the table order. It takes "belege", "kontoauszuege" and "office", fails at
  // "logos", and so reaches neither "exporte" nor the index; the folders already removed are not
  // made again.
  fs::remove(root_ / "logos");
  put(root_ / "logos", "a file");
  put(root_ / "exporte/x.csv", "x");
  put(root_ / ".tolmek-files.json", "[]");
  auto cleared = tolmek::clear_local_vault_files(app_, root_arg());
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.message(), "Dateiordner 'logos' konnte nicht geleert werden: Not a directory");
  for (const char* gone : {"belege", "kontoauszuege", "office"}) EXPECT_FALSE(fs::exists(root_ / gone)) << gone;
  EXPECT_EQ(contents(root_ / "exporte/x.csv"), "x");
  EXPECT_TRUE(fs::exists(root_ / ".tolmek-files.json"));

  // Now the removal of the folders can run to its end, and the index is the step that fails: a
  // directory with content in it cannot go by a plain remove.
  fs::remove(root_ / "logos");
  fs::remove(root_ / ".tolmek-files.json");
  fs::create_directories(root_ / ".tolmek-files.json" / "inhalt");  // an index that cannot be removed
  auto index = tolmek::clear_local_vault_files(app_, root_arg());
  ASSERT_FALSE(index.ok());
  EXPECT_EQ(index.message().rfind("Dateiindex konnte nicht geloescht werden: ", 0), 0u) << index.message();
  EXPECT_FALSE(fs::exists(root_ / "exporte"));  // removed, and not re-created after the failure
}

}  // namespace
