#include <sys/stat.h>

#include <cerrno>

#include "common/json_writer.hpp"
#include "store/snapshot.hpp"
#include "store/tests/snapshot_test_support.hpp"

namespace {

using tolmek::DesktopStorageSnapshot;
using tolmek::SnapshotFileOps;
using tolmek::testing::StoreTest;
namespace fs = std::filesystem;

TEST(SnapshotJson, ReadableAndUnreadableFiles) {
  const std::string good = R"({"version":1,"installationId":"tolmek-1-2","updatedAt":"3","values":{"a":"b"}})";
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {good, true},
      {good + "\n", true},
      {" \t\r\n" + good + "\r\n \t", true},
      {good + "x", false},
      {good + good, false},
      {"\xEF\xBB\xBF" + good, false},
      {R"({"version":256,"installationId":"","updatedAt":"","values":{}})", false},
      {R"({"version":-1,"installationId":"","updatedAt":"","values":{}})", false},
      {R"({"version":1.0,"installationId":"","updatedAt":"","values":{}})", false},
      {R"({"version":"1","installationId":"","updatedAt":"","values":{}})", false},
      {R"({"version":null,"installationId":"","updatedAt":"","values":{}})", false},
      {R"({"version":0,"installationId":"","updatedAt":"","values":{}})", true},
      {R"({"version":255,"installationId":"","updatedAt":"","values":{}})", true},
      {R"({"version":1,"installationId":"","updatedAt":""})", false},
      {R"({"version":1,"installationId":"","updatedAt":"","values":null})", false},
      {R"({"version":1,"installationId":"","updatedAt":"","values":{"a":1}})", false},
      {R"({"version":1,"installationId":"","updatedAt":"","values":{"a":null}})", false},
      {R"({"version":1,"installationId":"","updatedAt":5,"values":{}})", false},
      {R"({"version":1,"installationId":"","updatedAt":"","values":{},"extra":[1,{"x":null}]})", true},
      {R"({"version":1,"installationId":"a","installationId":"b","updatedAt":"","values":{}})", false},
      {R"({"Version":1,"installationId":"","updatedAt":"","values":{}})", false},
      {R"([1,"id","0",{"a":"b"}])", true},
      {R"([1,"id","0"])", false},
      {R"([1,"id","0",{},{}])", false},
      {R"("snapshot")", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tolmek::parse_storage_snapshot(c.text).ok(), c.readable) << c.text;

  auto twice = tolmek::parse_storage_snapshot(
      R"({"values":{"k":"first","k":"second"},"updatedAt":"9","installationId":"i","version":7})");
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice->values.at("k"), "second");
  EXPECT_EQ(twice->version, 7);
}

TEST(SnapshotJson, WrittenCompactWithTheFewEscapesAndReadBackUnchanged) {
  DesktopStorageSnapshot snapshot{1, "tolmek-5-6", "1709251200005",
                                  {{"tolmek-a", "\"Zitat\" \\ C:\\Daten/x\nZeile\t\x01 Grüße €"}, {"ustva-b", ""}}};
  const std::string text = tolmek::write_storage_snapshot_json(snapshot);
  EXPECT_EQ(text,
            R"({"version":1,"installationId":"tolmek-5-6","updatedAt":"1709251200005","values":{"tolmek-a":)"
            R"("\"Zitat\" \\ C:\\Daten/x\nZeile\t\u0001 Grüße €","ustva-b":""}})");
  auto back = tolmek::parse_storage_snapshot(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->values, snapshot.values);
  EXPECT_EQ(tolmek::write_storage_snapshot_json({1, "", "0", {}}),
            R"({"version":1,"installationId":"","updatedAt":"0","values":{}})");
}

TEST(SnapshotJson, ALargeValueWrittenInPiecesIsCutOnlyBetweenCharacters) {
  std::string large;
  while (large.size() < 3'500'000) large += "€\"ä\\x\n";
  const std::string controls(70'000, '\x01');  // the longest escapes, across several pieces
  const DesktopStorageSnapshot snapshot{1, "id", "0", {{"a", "1"}, {"b", large}, {"c", controls}}};
  size_t pieces = 0;
  std::string text;
  tolmek::write_storage_snapshot_json(snapshot, [&](std::string_view piece) {
    ++pieces;
    text += piece;
  });
  EXPECT_GT(pieces, 3u);
  EXPECT_EQ(text, R"({"version":1,"installationId":"id","updatedAt":"0","values":{"a":"1","b":)" +
                      tolmek::json_string(large) + ",\"c\":" + tolmek::json_string(controls) + "}}");
  EXPECT_EQ(tolmek::write_storage_snapshot_json(snapshot), text);
}

TEST(SnapshotJson, CheckingWithoutKeepingRefusesTheSameFiles) {
  const std::string good = R"({"version":1,"installationId":"i","updatedAt":"0","values":{"a":"b","c":"d"}})";
  auto checked = tolmek::parse_storage_snapshot(good, tolmek::SnapshotValues::check_only);
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(checked->installation_id, "i");
  EXPECT_TRUE(checked->values.empty());
  for (const std::string bad : {R"({"version":1,"installationId":"i","updatedAt":"0","values":{"a":1}})",
                                R"({"version":1,"installationId":"i","updatedAt":"0","values":{"a":"\x"}})",
                                R"({"version":1,"installationId":"i","updatedAt":"0","values":[]})"}) {
    EXPECT_FALSE(tolmek::parse_storage_snapshot(bad, tolmek::SnapshotValues::check_only).ok()) << bad;
  }
}

DesktopStorageSnapshot snapshot_with(const std::string& value) { return {1, "tolmek-1-1", "1", {{"k", value}}}; }

std::string text_of(const std::string& value) { return tolmek::write_storage_snapshot_json(snapshot_with(value)); }

TEST_F(StoreTest, WritesCreateThePrivateFolderAndKeepThePreviousFileAsBackup) {
  const mode_t old_mask = ::umask(0);  // the modes hold whatever the umask
  auto first = tolmek::write_snapshot_file(main_, snapshot_with("1"), false);
  ::umask(old_mask);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(contents(main_), text_of("1"));
  EXPECT_FALSE(fs::exists(backup_));
  EXPECT_FALSE(fs::exists(temp_));

  ::umask(0);
  ASSERT_TRUE(tolmek::write_snapshot_file(main_, snapshot_with("2"), false).ok());
  ::umask(old_mask);
  EXPECT_EQ(contents(main_), text_of("2"));
  EXPECT_EQ(contents(backup_), text_of("1"));
  EXPECT_FALSE(fs::exists(temp_));

  ASSERT_TRUE(tolmek::write_snapshot_file(main_, snapshot_with("3"), false).ok());
  EXPECT_EQ(contents(main_), text_of("3"));
  EXPECT_EQ(contents(backup_), text_of("2"));
  EXPECT_EQ(std::distance(fs::directory_iterator(main_.parent_path()), fs::directory_iterator()), 2);

  auto mode = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode(main_.parent_path()), 0700u);
  EXPECT_EQ(mode(main_), 0600u);
  EXPECT_EQ(mode(backup_), 0600u);

  // A temporary file left behind with other modes is put right by the next write.
  put(temp_, "left over");
  fs::permissions(temp_, fs::perms::all);
  ASSERT_TRUE(tolmek::write_snapshot_file(main_, snapshot_with("4"), false).ok());
  EXPECT_EQ(mode(main_), 0600u);
}

// Where no hard link can be made (here: a backup is in the way), the backup is a private copy.
TEST_F(StoreTest, TheBackupIsACopyWhereNoLinkCanBeMade) {
  ASSERT_TRUE(tolmek::write_snapshot_file(main_, snapshot_with("1"), false).ok());
  put(backup_, "older backup in the way");
  fs::permissions(backup_, fs::perms::all);
  ASSERT_FALSE(tolmek::system_snapshot_file_ops().keep_backup(main_, backup_));
  EXPECT_EQ(contents(backup_), text_of("1"));
  EXPECT_EQ(fs::status(backup_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::equivalent(main_, backup_));  // a copy, not a second name of the main file
}

TEST_F(StoreTest, ReadingFallsBackToTheBackupOnlyWhenTheMainFileIsDamaged) {
  auto read = tolmek::read_snapshot_file(main_);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->snapshot);  // nothing there yet

  put(backup_, text_of("backup"));
  read = tolmek::read_snapshot_file(main_);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->snapshot);  // no main file: the backup is not looked at

  put(main_, "{\"version\":1,");
  read = tolmek::read_snapshot_file(main_);
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(read->snapshot);
  EXPECT_TRUE(read->from_backup);
  EXPECT_EQ(read->snapshot->values.at("k"), "backup");

  // The damaged main file is replaced, the only good backup stays as it is.
  ASSERT_TRUE(tolmek::write_snapshot_file(main_, snapshot_with("new"), true).ok());
  EXPECT_EQ(contents(main_), text_of("new"));
  EXPECT_EQ(contents(backup_), text_of("backup"));

  put(main_, "damaged");
  put(backup_, "damaged too");
  read = tolmek::read_snapshot_file(main_);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.message(), "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.");

  fs::remove(backup_);
  read = tolmek::read_snapshot_file(main_);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.message(), "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.");
}

// The system's operations, with the named one failing with an input/output error. A failing
// write leaves half of the text behind, as a full disk would.
SnapshotFileOps failing_at(const std::string& operation) {
  SnapshotFileOps ops = tolmek::system_snapshot_file_ops();
  const std::error_code io_error(EIO, std::generic_category());
  if (operation == "create_folder") ops.create_folder = [=](const fs::path&) { return io_error; };
  if (operation == "write_file")
    ops.write_file = [=](const fs::path& file, const std::function<void(const tolmek::TextSink&)>& text) {
      std::string all;
      text([&](std::string_view piece) { all += piece; });
      tolmek::system_snapshot_file_ops().write_file(
          file, [&](const tolmek::TextSink& sink) { sink(std::string_view(all).substr(0, all.size() / 2)); });
      return io_error;
    };
  if (operation == "remove_file") ops.remove_file = [=](const fs::path&) { return io_error; };
  if (operation == "keep_backup") ops.keep_backup = [=](const fs::path&, const fs::path&) { return io_error; };
  if (operation == "rename_file") ops.rename_file = [=](const fs::path&, const fs::path&) { return io_error; };
  return ops;
}

TEST_F(StoreTest, AFailureAtEachStepLeavesAGoodMainFile) {
  const std::string old_text = text_of("old");
  const std::string new_text = text_of("new");
  const std::string older_text = text_of("older");
  struct Case {
    std::string operation;
    std::string message;  // empty: the write succeeds
    std::optional<std::string> main, backup;
  };
  const std::string error = ": Input/output error";
  const Case cases[] = {
      {"create_folder", "Nativer TOLMEK-Speicherort konnte nicht angelegt werden" + error, old_text, older_text},
      {"write_file", "Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden" + error, old_text, older_text},
      {"remove_file", "", new_text, old_text},
      {"keep_backup", "Nativer TOLMEK-Datenstand konnte nicht gesichert werden" + error, old_text, std::nullopt},
      {"rename_file", "Nativer TOLMEK-Datenstand konnte nicht gespeichert werden" + error, old_text, old_text},
  };
  for (const auto& c : cases) {
    fs::remove_all(main_.parent_path());
    ASSERT_TRUE(tolmek::write_snapshot_file(main_, snapshot_with("older"), false).ok());
    ASSERT_TRUE(tolmek::write_snapshot_file(main_, snapshot_with("old"), false).ok());

    auto written = tolmek::write_snapshot_file(main_, snapshot_with("new"), false, failing_at(c.operation));
    EXPECT_EQ(written.ok() ? std::string() : written.message(), c.message) << c.operation;
    EXPECT_EQ(contents(main_), c.main) << c.operation;
    EXPECT_EQ(contents(backup_), c.backup) << c.operation;
    // A failed write leaves no temporary file behind (its half-written or unused text is removed).
    EXPECT_FALSE(fs::exists(temp_)) << c.operation;

    auto read = tolmek::read_snapshot_file(main_);
    ASSERT_TRUE(read.ok() && read->snapshot) << c.operation;
    EXPECT_FALSE(read->from_backup) << c.operation;
    EXPECT_EQ(read->snapshot->values.at("k"), c.message.empty() ? "new" : "old") << c.operation;
  }
}

TEST_F(StoreTest, AFailedReplaceOfADamagedMainFileKeepsTheBackup) {
  put(main_, "damaged");
  put(backup_, text_of("backup"));
  auto written = tolmek::write_snapshot_file(main_, snapshot_with("new"), true, failing_at("rename_file"));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message(), "Nativer TOLMEK-Datenstand konnte nicht gespeichert werden: Input/output error");
  EXPECT_EQ(contents(main_), "damaged");
  EXPECT_EQ(contents(backup_), text_of("backup"));
  EXPECT_FALSE(fs::exists(temp_));
  auto read = tolmek::read_snapshot_file(main_);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->snapshot->values.at("k"), "backup");
}

TEST_F(StoreTest, FolderProblemsBecomeMessages) {
  put(home_ / "share", "a file where the folder belongs");
  auto written = tolmek::write_snapshot_file(main_, snapshot_with("x"), false);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.message(), "Nativer TOLMEK-Speicherort konnte nicht angelegt werden: Not a directory");

  EXPECT_EQ(tolmek::write_snapshot_file("desktop-storage-v1.json", snapshot_with("x"), false).message(),
            "Nativer TOLMEK-Speicherort ist ungültig.");
  tolmek::AppHandle nowhere;
  EXPECT_EQ(tolmek::snapshot_path(nowhere).message(),
            "Lokaler TOLMEK-Speicherort konnte nicht ermittelt werden: unknown path");
}

}  // namespace
