#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "common/json_writer.hpp"
#include "common/time.hpp"
#include "store/snapshot.hpp"
#include "store/tests/snapshot_test_support.hpp"

namespace {

using tolmek::DesktopStorageSnapshot;
using tolmek::TextMap;
using tolmek::testing::StoreTest;
namespace fs = std::filesystem;

const char* const kBothDamaged = "Nativer TOLMEK-Datenstand und Sicherungskopie sind beschädigt.";

// "tolmek-{milliseconds}-{process id}", both decimal without leading zeros.
bool is_new_installation_id(const std::string& id) {
  const std::string prefix = "tolmek-";
  const std::string suffix = "-" + std::to_string(::getpid());
  if (id.size() <= prefix.size() + suffix.size() || id.rfind(prefix, 0) != 0 ||
      id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string millis = id.substr(prefix.size(), id.size() - prefix.size() - suffix.size());
  return millis[0] != '0' && std::all_of(millis.begin(), millis.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class SnapshotCommands : public StoreTest {
 protected:
  void store(const DesktopStorageSnapshot& snapshot) { put(main_, tolmek::write_storage_snapshot_json(snapshot)); }
  DesktopStorageSnapshot stored() {
    auto parsed = tolmek::parse_storage_snapshot(contents(main_).value_or(""));
    EXPECT_TRUE(parsed.ok());
    return parsed ? *parsed : DesktopStorageSnapshot{};
  }
};

TEST_F(SnapshotCommands, AFirstLoadWritesANewSnapshot) {
  const uint64_t before = tolmek::current_millis();
  auto empty = tolmek::load_desktop_storage_snapshot(app_, {});
  ASSERT_TRUE(empty.ok()) << empty.message();
  EXPECT_EQ(empty->version, 1);
  EXPECT_TRUE(is_new_installation_id(empty->installation_id)) << empty->installation_id;
  EXPECT_GE(std::stoull(empty->updated_at), before);
  EXPECT_TRUE(empty->values.empty());
  EXPECT_EQ(contents(main_), tolmek::write_storage_snapshot_json(*empty));

  fs::remove_all(main_.parent_path());
  auto two = tolmek::load_desktop_storage_snapshot(app_, {{"tolmek-a", "1"}, {"ustva-b", "2"}});
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->values, (TextMap{{"tolmek-a", "1"}, {"ustva-b", "2"}}));
  EXPECT_EQ(stored().values, two->values);
  EXPECT_FALSE(fs::exists(backup_));
}

TEST_F(SnapshotCommands, ALoadAddsOnlyMissingKeysAndKeepsVersionAndId) {
  store({7, "  my id  ", "1000", {{"A", "1"}}});
  auto loaded = tolmek::load_desktop_storage_snapshot(app_, {{"A", "2"}, {"B", "3"}, {"a", "4"}});
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->values, (TextMap{{"A", "1"}, {"B", "3"}, {"a", "4"}}));
  EXPECT_EQ(loaded->version, 7);
  EXPECT_EQ(loaded->installation_id, "  my id  ");
  EXPECT_NE(loaded->updated_at, "1000");
  EXPECT_EQ(contents(main_), tolmek::write_storage_snapshot_json(*loaded));
}

TEST_F(SnapshotCommands, ALoadThatAddsNothingWritesNothing) {
  const DesktopStorageSnapshot stored_snapshot{3, "", "1000", {{"A", "1"}}};
  store(stored_snapshot);
  const auto text = contents(main_);
  for (const TextMap& legacy : {TextMap{}, TextMap{{"A", "other"}}}) {
    auto loaded = tolmek::load_desktop_storage_snapshot(app_, legacy);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(tolmek::write_storage_snapshot_json(*loaded), *text);  // blank id and old time included
    EXPECT_EQ(contents(main_), text);
    EXPECT_FALSE(fs::exists(backup_));
    EXPECT_FALSE(fs::exists(temp_));
  }
}

TEST_F(SnapshotCommands, ASaveReplacesTheValuesWholeAndWritesVersionOne) {
  store({7, "tolmek-1-2", "1000", {{"A", "1"}, {"B", "2"}}});
  auto saved = tolmek::save_desktop_storage_snapshot(app_, {{"B", "3"}});
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->version, 1);
  EXPECT_EQ(saved->installation_id, "tolmek-1-2");
  EXPECT_EQ(saved->values, (TextMap{{"B", "3"}}));
  EXPECT_EQ(contents(main_), tolmek::write_storage_snapshot_json(*saved));
  EXPECT_EQ(tolmek::parse_storage_snapshot(contents(backup_).value())->version, 7);

  ASSERT_TRUE(tolmek::save_desktop_storage_snapshot(app_, {}).ok());
  EXPECT_TRUE(stored().values.empty());
}

TEST_F(SnapshotCommands, ASaveMakesANewIdOnlyForABlankOne) {
  const std::pair<std::string, bool> cases[] = {
      {"", true}, {" \t\u3000", true}, {" id with blanks ", false}, {"\u200B", false}};
  for (const auto& [id, renewed] : cases) {
    store({1, id, "0", {}});
    auto saved = tolmek::save_desktop_storage_snapshot(app_, {});
    ASSERT_TRUE(saved.ok());
    if (renewed) {
      EXPECT_TRUE(is_new_installation_id(saved->installation_id)) << id;
    } else {
      EXPECT_EQ(saved->installation_id, id);
    }
  }
}

TEST_F(SnapshotCommands, AMissingMainFileStartsAnewAndLeavesTheBackup) {
  const std::string backup_text = tolmek::write_storage_snapshot_json({1, "old-id", "5", {{"A", "1"}}});
  put(backup_, backup_text);
  auto loaded = tolmek::load_desktop_storage_snapshot(app_, {{"B", "2"}});
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(is_new_installation_id(loaded->installation_id));
  EXPECT_EQ(loaded->values, (TextMap{{"B", "2"}}));
  EXPECT_EQ(contents(backup_), backup_text);
  EXPECT_EQ(stored().values, loaded->values);
}

TEST_F(SnapshotCommands, ADamagedMainFileIsServedFromTheBackupAndReplacedByTheNextSave) {
  const std::string backup_text = tolmek::write_storage_snapshot_json({1, "id", "5", {{"A", "1"}}});
  put(backup_, backup_text);
  put(main_, "{\"version\":1");
  auto loaded = tolmek::load_desktop_storage_snapshot(app_, {{"A", "2"}});
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->values, (TextMap{{"A", "1"}}));
  EXPECT_EQ(contents(main_), "{\"version\":1");  // nothing added, nothing written

  auto saved = tolmek::save_desktop_storage_snapshot(app_, {{"A", "9"}});
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->installation_id, "id");
  EXPECT_EQ(stored().values, (TextMap{{"A", "9"}}));
  EXPECT_EQ(contents(backup_), backup_text);
}

TEST_F(SnapshotCommands, BothFilesDamagedRefusesEveryCommandAndChangesNothing) {
  put(main_, "[1,2,3]");
  put(backup_, "");
  for (int i = 0; i < 2; ++i) {
    auto loaded = tolmek::load_desktop_storage_snapshot(app_, {{"A", "1"}});
    auto saved = tolmek::save_desktop_storage_snapshot(app_, {{"A", "1"}});
    ASSERT_FALSE(loaded.ok());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(loaded.message(), kBothDamaged);
    EXPECT_EQ(saved.message(), kBothDamaged);
  }
  EXPECT_EQ(contents(main_), "[1,2,3]");
  EXPECT_EQ(contents(backup_), "");
  EXPECT_FALSE(fs::exists(temp_));
}

TEST_F(SnapshotCommands, AFailedWriteAnswersWithItsMessageNotTheSnapshot) {
  fs::create_directories(temp_);  // the temporary file cannot be written
  auto loaded = tolmek::load_desktop_storage_snapshot(app_, {{"A", "1"}});
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.message(), "Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden: Is a directory");
  auto saved = tolmek::save_desktop_storage_snapshot(app_, {{"A", "1"}});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.message(), "Nativer TOLMEK-Datenstand konnte nicht vorbereitet werden: Is a directory");
  EXPECT_FALSE(fs::exists(main_));

  tolmek::AppHandle nowhere;
  EXPECT_EQ(tolmek::load_desktop_storage_snapshot(nowhere, {}).message(),
            "Lokaler TOLMEK-Speicherort konnte nicht ermittelt werden: unknown path");
  EXPECT_EQ(tolmek::save_desktop_storage_snapshot(nowhere, {}).message(),
            "Lokaler TOLMEK-Speicherort konnte nicht ermittelt werden: unknown path");
}

// The load as the router runs it may answer with the main file's text as it stands; in every
// state of the files it answers and leaves them as the load of the parsed snapshot does.
TEST_F(SnapshotCommands, ALoadsTextIsTheLoadOfTheSnapshotInEveryStateOfTheFiles) {
  const std::string writer_form =
      tolmek::write_storage_snapshot_json({7, "id \"main\"", "6", {{"A", "1"}, {"k\u00e4y \"\\\n", "wert"}}});
  const std::string good_backup = tolmek::write_storage_snapshot_json({1, "id-backup", "5", {{"A", "9"}}});
  struct Case {
    const char* what;
    std::optional<std::string> main, backup;
    TextMap legacy;
    bool file_as_it_is;  // the reply is the main file's text, byte for byte
  };
  const Case cases[] = {
      {"no files", std::nullopt, std::nullopt, {{"A", "2"}}, false},
      {"writer's form, every key there", writer_form, good_backup, {{"A", "2"}, {"k\u00e4y \"\\\n", "x"}}, true},
      {"writer's form, nothing sent", writer_form, std::nullopt, {}, true},
      {"writer's form, a key missing", writer_form, good_backup, {{"A", "2"}, {"B", "3"}}, false},
      {"a line break after it", writer_form + "\n", good_backup, {{"A", "2"}}, false},
      {"blanks inside", R"({"version":1, "installationId":"id","updatedAt":"6","values":{"A":"1"}})", std::nullopt,
       {{"A", "2"}}, false},
      {"members in another order", R"({"installationId":"id","version":1,"updatedAt":"6","values":{"A":"1"}})",
       std::nullopt, {{"A", "2"}}, false},
      {"an extra member", R"({"version":1,"installationId":"id","updatedAt":"6","values":{"A":"1"},"x":0})",
       std::nullopt, {{"A", "2"}}, false},
      {"a key given twice", R"({"version":1,"installationId":"id","updatedAt":"6","values":{"A":"1","A":"2"}})",
       std::nullopt, {{"A", "3"}}, false},
      {"an escape the writer does not write",
       R"({"version":1,"installationId":"id","updatedAt":"6","values":{"A":"\/"}})", std::nullopt, {{"A", "3"}}, false},
      {"array form", R"([1,"id","6",{"A":"1"}])", std::nullopt, {{"A", "2"}}, false},
      {"main damaged, backup good", R"({"version":1,"installationId":"id","updatedAt":"6","values":{"A":)", good_backup,
       {{"A", "2"}}, false},
      {"both damaged", R"({"version":1,"installationId":"id","updatedAt":"6","values":{"A":)", "", {{"A", "2"}}, false},
  };
  struct Files {
    bool ok = false;
    std::string reply, message;
    std::optional<std::string> main, backup;
    bool temp = false;
  };
  const auto load = [&](const Case& c, bool as_text) {
    fs::remove_all(main_.parent_path());
    fs::create_directories(main_.parent_path());
    if (c.main) put(main_, *c.main);
    if (c.backup) put(backup_, *c.backup);
    Files files;
    if (as_text) {
      auto loaded = tolmek::load_desktop_storage_snapshot_json(app_, c.legacy);
      files.ok = loaded.ok();
      files.reply = loaded ? *loaded : "";
      files.message = loaded ? "" : loaded.message();
    } else {
      auto loaded = tolmek::load_desktop_storage_snapshot(app_, c.legacy);
      files.ok = loaded.ok();
      files.reply = loaded ? tolmek::write_storage_snapshot_json(*loaded) : "";
      files.message = loaded ? "" : loaded.message();
    }
    files.main = contents(main_);
    files.backup = contents(backup_);
    files.temp = fs::exists(temp_);
    return files;
  };
  for (const Case& c : cases) {
    const Files text = load(c, true);
    const Files map = load(c, false);
    ASSERT_EQ(text.ok, map.ok) << c.what;
    EXPECT_EQ(text.message, map.message) << c.what;
    EXPECT_EQ(text.backup, map.backup) << c.what;
    EXPECT_EQ(text.temp, map.temp) << c.what;
    if (c.file_as_it_is) {
      EXPECT_EQ(text.reply, *c.main) << c.what;
    }
    if (!text.ok) {
      EXPECT_EQ(text.main, c.main) << c.what;
      continue;
    }
    auto replied = tolmek::parse_storage_snapshot(text.reply);
    auto expected = tolmek::parse_storage_snapshot(map.reply);
    ASSERT_TRUE(replied.ok() && expected.ok()) << c.what;
    EXPECT_EQ(replied->version, expected->version) << c.what;
    EXPECT_EQ(replied->values, expected->values) << c.what;
    if (!is_new_installation_id(expected->installation_id)) {
      EXPECT_EQ(replied->installation_id, expected->installation_id) << c.what;
    }
    if (map.main == c.main) {
      // Nothing written: the file and the time stay as they were.
      EXPECT_EQ(text.main, c.main) << c.what;
      EXPECT_EQ(replied->updated_at, expected->updated_at) << c.what;
    } else {
      // Written: the reply is what the file holds now.
      EXPECT_EQ(text.main, text.reply) << c.what;
    }
  }
}

// A save of values as the page sent them (which may write the new text while the stored snapshot
// is still being checked) leaves the files as a save of the same values as a map, whatever state
// it finds them in.
TEST_F(SnapshotCommands, ASaveOfValuesAsSentEndsAsASaveOfTheMapInEveryStateOfTheFiles) {
  const std::string good_backup = tolmek::write_storage_snapshot_json({1, "id-backup", "5", {{"A", "1"}}});
  struct Case {
    const char* what;
    std::optional<std::string> main, backup;
  };
  const Case cases[] = {
      {"no files", std::nullopt, std::nullopt},
      {"good files", tolmek::write_storage_snapshot_json({1, "id-main", "6", {{"B", "2"}}}), good_backup},
      {"main cut short", R"({"version":1,"installationId":"id-main","updatedAt":"6","values":{"B":)", good_backup},
      {"main cut short, a backup of the same id", R"({"version":1,"installationId":"id-main","updatedAt":"6","values":{"B":)",
       tolmek::write_storage_snapshot_json({1, "id-main", "5", {}})},
      {"both damaged", R"({"version":1,"installationId":"id-main","updatedAt":"6","values":{"B":)", ""},
      {"id given twice", R"({"version":1,"installationId":"a","updatedAt":"6","values":{},"installationId":"b"})",
       good_backup},
      {"blank id", tolmek::write_storage_snapshot_json({1, "  ", "6", {}}), good_backup},
      {"array form", R"([1,"id-main","6",{"B":"2"}])", good_backup},
      {"other form", R"({"version":1, "installationId":"id-main","updatedAt":"6","values":{}})", std::nullopt},
  };
  struct Files {
    bool ok = false;
    std::string message;
    std::string id;
    TextMap values;
    std::optional<std::string> main, backup;
    bool temp = false;
  };
  const auto save = [&](const Case& c, bool as_sent) {
    fs::remove_all(main_.parent_path());
    fs::create_directories(main_.parent_path());
    if (c.main) put(main_, *c.main);
    if (c.backup) put(backup_, *c.backup);
    Files files;
    if (as_sent) {
      auto saved = tolmek::save_desktop_storage_snapshot_json(app_, std::string_view(R"({"X":"1"})"));
      files.ok = saved.ok();
      if (!saved) files.message = saved.message();
    } else {
      auto saved = tolmek::save_desktop_storage_snapshot_json(app_, TextMap{{"X", "1"}});
      files.ok = saved.ok();
      if (!saved) files.message = saved.message();
    }
    files.main = contents(main_);
    files.backup = contents(backup_);
    files.temp = fs::exists(temp_);
    if (files.ok) {
      auto stored = tolmek::parse_storage_snapshot(files.main.value_or(""));
      EXPECT_TRUE(stored.ok()) << c.what;
      files.id = stored ? stored->installation_id : "";
      files.values = stored ? stored->values : TextMap{};
      files.main.reset();  // its time differs
    }
    return files;
  };
  for (const Case& c : cases) {
    const Files sent = save(c, true);
    const Files map = save(c, false);
    EXPECT_EQ(sent.ok, map.ok) << c.what;
    EXPECT_EQ(sent.message, map.message) << c.what;
    if (is_new_installation_id(map.id)) {
      EXPECT_TRUE(is_new_installation_id(sent.id)) << c.what << ": " << sent.id;
    } else {
      EXPECT_EQ(sent.id, map.id) << c.what;
    }
    EXPECT_EQ(sent.values, map.values) << c.what;
    EXPECT_EQ(sent.main, map.main) << c.what;
    EXPECT_EQ(sent.backup, map.backup) << c.what;
    EXPECT_EQ(sent.temp, map.temp) << c.what;
  }
}

// A save that names the snapshot its values were made from replaces only that snapshot: after
// another window's save it is refused and changes no file, whichever form its values came in.
TEST_F(SnapshotCommands, ASaveFromAnOlderSnapshotIsRefusedAndChangesNothing) {
  const std::string message = std::string(tolmek::kSnapshotChangedMessage);
  const std::string stored_text = tolmek::write_storage_snapshot_json({1, "id-main", "1000", {{"A", "1"}}});
  const auto save = [&](const std::optional<std::string>& base, bool as_sent) -> tolmek::Outcome<std::string> {
    if (!as_sent) return tolmek::save_desktop_storage_snapshot_json(app_, TextMap{{"A", "2"}}, base);
    auto saved = tolmek::save_desktop_storage_snapshot_json(app_, std::string_view(R"({"A":"2"})"), base);
    if (!saved) return saved.failure();
    return saved->head;
  };
  for (const bool as_sent : {false, true}) {
    fs::create_directories(main_.parent_path());
    put(main_, stored_text);
    fs::remove(backup_);
    for (const char* stale : {"999", "1001", "", "1000 "}) {
      auto refused = save(std::string(stale), as_sent);
      ASSERT_FALSE(refused.ok()) << stale;
      EXPECT_EQ(refused.message(), message);
      EXPECT_EQ(contents(main_), stored_text);
      EXPECT_FALSE(fs::exists(backup_));
      EXPECT_FALSE(fs::exists(temp_));
    }
    auto saved = save(std::string("1000"), as_sent);
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(stored().values, (TextMap{{"A", "2"}}));
    EXPECT_GT(std::stoull(stored().updated_at), 1000u);
    EXPECT_EQ(contents(backup_), stored_text);
    // The same base again is now the older snapshot.
    EXPECT_FALSE(save(std::string("1000"), as_sent).ok());
  }
  // Without a stored snapshot nothing can be lost: the values are saved.
  fs::remove_all(main_.parent_path());
  ASSERT_TRUE(tolmek::save_desktop_storage_snapshot(app_, {{"B", "1"}}, std::string("1000")).ok());
  EXPECT_EQ(stored().values, (TextMap{{"B", "1"}}));
  // A damaged main file is judged by the backup it is read from.
  put(main_, "damaged");
  put(backup_, tolmek::write_storage_snapshot_json({1, "id-backup", "2000", {}}));
  EXPECT_EQ(tolmek::save_desktop_storage_snapshot(app_, {}, std::string("1000")).message(), message);
  EXPECT_EQ(contents(main_), "damaged");
  EXPECT_TRUE(tolmek::save_desktop_storage_snapshot(app_, {}, std::string("2000")).ok());
}

// Every write bears a later time than the snapshot it replaces, also within one millisecond or
// after the clock went back, so that a base names one snapshot only.
TEST_F(SnapshotCommands, EveryWriteBearsALaterTime) {
  const uint64_t ahead = tolmek::current_millis() + 3600000;
  store({1, "id", std::to_string(ahead), {}});
  auto first = tolmek::save_desktop_storage_snapshot(app_, {{"A", "1"}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->updated_at, std::to_string(ahead + 1));
  auto second = tolmek::save_desktop_storage_snapshot_json(app_, std::string_view(R"({"A":"2"})"), first->updated_at);
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(stored().updated_at, std::to_string(ahead + 2));
  auto loaded = tolmek::load_desktop_storage_snapshot(app_, {{"B", "1"}});
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->updated_at, std::to_string(ahead + 3));
  // A time that is no number is simply followed by the clock's.
  EXPECT_EQ(tolmek::next_updated_at("gestern").size(), std::to_string(tolmek::current_millis()).size());
}

// A save that sends only what changed, with ranges of the stored file for the rest, writes the
// file a save of the whole values writes: run after run of random changes to a long list of
// texts with escapes, letters outside ASCII and long ones, each made from the file the one before
// wrote. The ranges are runs of the list's items, as the page sends them.
TEST_F(SnapshotCommands, ASaveFromRangesOfTheStoredFileWritesWhatTheWholeSaveWrites) {
  std::mt19937 random(42);
  // Items of the list, each a JSON text whose escaped form stands in the file.
  const std::vector<std::string> kinds = {"Beleg \"Nord\" ", "a\\b", "Zeile\n", "\x01\x1f", "Café € 😀 ", "/x\t\r"};
  const auto piece = [&] {
    std::string text = kinds[random() % kinds.size()];
    text += std::to_string(random());
    if (random() % 40 == 0) text += std::string(200000, 'x');
    return tolmek::json_string(text);
  };
  std::vector<std::string> pieces(300);
  for (std::string& text : pieces) text = piece();
  const auto escaped = [](const std::string& text) {
    const std::string quoted = tolmek::json_string(text);
    return quoted.substr(1, quoted.size() - 2);
  };
  const std::string head = R"({"tolmek-x":"1","ustva-buch":")" + escaped(R"({"liste":[)");
  const std::string tail = escaped("]}") + "\"}";
  const auto document = [&](const std::vector<std::string>& of) {
    std::string text = R"({"liste":[)";
    for (size_t i = 0; i < of.size(); ++i) text += (i > 0 ? "," : "") + of[i];
    return text + "]}";
  };
  const auto whole = [&](const std::vector<std::string>& of) {
    std::string values = head;
    for (size_t i = 0; i < of.size(); ++i) values += (i > 0 ? "," : "") + escaped(of[i]);
    return values + tail;
  };
  ASSERT_TRUE(tolmek::save_desktop_storage_snapshot_json(app_, std::string_view(whole(pieces))).ok());
  std::string base = stored().updated_at;
  // Where each item's escaped form stands in the stored file.
  const auto places = [&](const std::vector<std::string>& of, size_t values_at) {
    std::vector<size_t> at;
    size_t position = values_at + head.size();
    for (const std::string& text : of) {
      at.push_back(position);
      position += escaped(text).size() + 1;
    }
    return at;
  };
  std::vector<size_t> stored_at = places(pieces, contents(main_)->find(R"("values":)") + 9);
  for (int round = 0; round < 12; ++round) {
    // Items kept (with their place in the stored file), replaced, put in and left out.
    std::vector<std::string> next;
    std::vector<std::optional<size_t>> from;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const unsigned roll = random() % 20;
      if (roll == 0) continue;
      if (roll == 1) {
        next.push_back(piece());
        from.push_back(std::nullopt);
      }
      next.push_back(roll == 2 ? piece() : pieces[i]);
      from.push_back(roll == 2 ? std::nullopt : std::optional<size_t>(stored_at[i]));
    }
    // Runs of items that stand one after the other in the stored file go as one range.
    std::string sent = head;
    std::vector<tolmek::StoredRange> ranges;
    for (size_t i = 0; i < next.size();) {
      if (i > 0) sent += ',';
      if (!from[i] || random() % 3 == 0) {
        sent += escaped(next[i++]);
        continue;
      }
      tolmek::StoredRange range{sent.size(), *from[i], escaped(next[i]).size()};
      for (++i; i < next.size() && from[i] && *from[i] == range.from + range.length + 1 && random() % 4 != 0; ++i)
        range.length += 1 + escaped(next[i]).size();
      ranges.push_back(range);
    }
    sent += tail;
    const std::string before = *contents(main_);
    auto saved = tolmek::save_desktop_storage_snapshot_ranges(app_, sent, ranges, base);
    ASSERT_TRUE(saved.ok()) << saved.message();
    const std::string expected = whole(next);
    EXPECT_EQ(contents(main_), saved->around.head + expected + saved->around.tail) << round;
    EXPECT_EQ(contents(main_)->substr(saved->values_at, expected.size()), expected);
    EXPECT_EQ(saved->around.head, tolmek::storage_snapshot_json_around(stored()).head);
    EXPECT_EQ(contents(backup_), before);
    EXPECT_FALSE(fs::exists(temp_));
    EXPECT_EQ(stored().values.at("ustva-buch"), document(next));
    base = stored().updated_at;
    pieces = next;
    stored_at = places(pieces, saved->values_at);
  }
}

// A save from ranges is refused whenever the stored file cannot give them for certain, or what
// they compose is not what a sound page could have sent, and then changes no file: the page sends
// its values whole instead.
TEST_F(SnapshotCommands, ASaveFromRangesIsRefusedUnlessTheStoredFileGivesThemForCertain) {
  const std::string refused(tolmek::kStoredRangesRefusedMessage);
  const std::string changed(tolmek::kSnapshotChangedMessage);
  const std::string books = R"(["eins","Zeile\nzwei","a,b,c","drei"])";
  const std::string good = tolmek::write_storage_snapshot_json({1, "id", "1000", {{"A", books}}});
  // The items as they stand escaped in the file; the page keeps the second and sends the rest.
  const std::string second = R"(\"Zeile\\nzwei\")";
  const size_t first_at = good.find(R"(\"eins\")");
  const size_t second_at = good.find(second);
  const size_t third_at = good.find(R"(\"a,b,c\")");
  const size_t fourth_at = good.find(R"(\"drei\")");
  const std::string before_second = R"({"A":"[\"eins\",)";
  const std::string after_second = R"(,\"a,b,c\",\"drei\"]"})";
  const std::string sent = before_second + after_second;
  const size_t at = before_second.size();
  const tolmek::StoredRange kept{at, second_at, second.size()};
  const std::string backup = tolmek::write_storage_snapshot_json({1, "id", "900", {}});
  struct Case {
    const char* what;
    std::optional<std::string> main;
    std::string base;
    std::vector<tolmek::StoredRange> ranges;
    std::string message;
    std::string sent;
  };
  const Case cases[] = {
      {"the stored snapshot is newer", good, "999", {kept}, changed, sent},
      {"no main file", std::nullopt, "1000", {kept}, refused, sent},
      {"a damaged main file", good.substr(0, good.size() - 1), "1000", {kept}, refused, sent},
      {"a main file written otherwise", R"({"version":1, "installationId":"id","updatedAt":"1000","values":{"A":"[\"eins\",\"Zeile\\nzwei\",\"a,b,c\",\"drei\"]"}})",
       "1000", {{at, second_at + 1, second.size()}}, refused, sent},
      {"a range past the values", good, "1000", {{at, second_at, good.size() - second_at}}, refused, sent},
      {"a range before the values", good, "1000", {{at, 0, 5}}, refused, sent},
      {"a range beyond the text sent", good, "1000", {{sent.size() + 1, second_at, second.size()}}, refused, sent},
      {"ranges out of order", good, "1000", {{at + 2, second_at, second.size()}, kept}, refused, sent},
      // Places the page got wrong: each still makes a well-formed string of the values.
      {"a range one byte later", good, "1000", {{at, second_at + 1, second.size()}}, refused, sent},
      {"a range one byte earlier", good, "1000", {{at, second_at - 1, second.size()}}, refused, sent},
      {"a range one item later", good, "1000", {{at, third_at, second.size()}}, refused, sent},
      {"a range one item earlier", good, "1000", {{at, first_at, second.size()}}, refused, sent},
      {"a range cut inside an escape", good, "1000", {{at, second_at, 8}}, refused,
       before_second + R"(nzwei\")" + after_second},
      {"a range that begins after a comma inside a text", good, "1000", {{7, third_at + 4, 5}}, refused,
       R"({"A":"[]"})"},
      {"a range between items the page did not send", good, "1000", {{at + 1, second_at, second.size()}}, refused,
       before_second + "," + after_second},
  };
  for (const Case& c : cases) {
    fs::remove_all(main_.parent_path());
    fs::create_directories(main_.parent_path());
    if (c.main) put(main_, *c.main);
    put(backup_, backup);
    auto saved = tolmek::save_desktop_storage_snapshot_ranges(app_, c.sent, c.ranges, c.base);
    ASSERT_FALSE(saved.ok()) << c.what;
    EXPECT_EQ(saved.message(), c.message) << c.what;
    EXPECT_EQ(contents(main_), c.main) << c.what;
    EXPECT_EQ(contents(backup_), backup) << c.what;
    EXPECT_FALSE(fs::exists(temp_)) << c.what;
  }
  // The same range in the right place: the file holds the whole value.
  put(main_, good);
  auto saved = tolmek::save_desktop_storage_snapshot_ranges(app_, sent, {kept}, "1000");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(stored().values, (TextMap{{"A", books}}));

  // Two runs of the same length swapped make another list just as sound: the host cannot tell it
  // from a page that reordered the items, so the places the page keeps are what guard this one.
  put(main_, good);
  const std::string swapped = R"({"A":"[,\"Zeile\\nzwei\",\"a,b,c\",]"})";
  const size_t swapped_second = swapped.rfind(',');
  saved = tolmek::save_desktop_storage_snapshot_ranges(app_, swapped, {{7, fourth_at, 8}, {swapped_second + 1, first_at, 8}}, "1000");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(stored().values.at("A"), R"(["drei","Zeile\nzwei","a,b,c","eins"])");
}

}  // namespace
