/*
 * Runs the save, list and move commands against a real temporary data folder and checks the reply,
 * the files on disk and the index file .tolmek-files.json together. Save writes the file first and
 * its index entry second. List reads the index and resolves the relative paths against the root it
 * is given. Move checks the id, finds the entry, checks the destination word, prepares the target
 * folder, looks for the source, renames it and then rewrites the index, undoing the rename if that
 * write fails. The expected messages pin this order, because an input with two faults reports the
 * one met first.
 */
#include "vault/file_index.hpp"
#include "vault/tests/vault_test_support.hpp"
#include "vault/vault_commands.hpp"

namespace {

using tolmek::LocalVaultFile;
using tolmek::ReceiptFolderContext;
using tolmek::testing::VaultTest;
namespace fs = std::filesystem;

// Wraps the commands so that a test names only what it varies. The root folder does not exist at
// the start, so a test can also check that a command did not create it.
class StoredFiles : public VaultTest {
 protected:
  // MIME type and creation time are fixed so that whole records can be compared as text. Without a
  // context a receipt goes to the general folders instead of one under "betriebe".
  tolmek::Outcome<LocalVaultFile> save(const std::string& id, const std::string& kind, const std::string& name,
                                       const std::string& content = "inhalt",
                                       std::optional<ReceiptFolderContext> context = std::nullopt) {
    // The command takes a span, which owns nothing, so the bytes need a named variable that lives
    // through the call.
    const auto bytes = bytes_of(content);
    return tolmek::save_local_vault_file(app_, root_arg(), context, id, kind, name, "application/pdf",
                                         "2024-03-01T10:00:00.000Z", bytes);
  }
  tolmek::Outcome<LocalVaultFile> move(const std::string& id, const std::string& destination,
                                       std::optional<ReceiptFolderContext> context = std::nullopt) {
    return tolmek::move_local_vault_file(app_, root_arg(), context, id, destination);
  }
  // Goes through the list command, which leaves out entries whose file is gone. The outcome is
  // dereferenced unchecked, so this is for calls that must succeed.
  std::vector<LocalVaultFile> listed() { return *tolmek::list_local_vault_files(app_, root_arg()); }
  // Reads the index itself, with no look at the files. Comparing this with listed() tells a hidden
  // entry from a deleted one.
  std::vector<LocalVaultFile> index() { return tolmek::load_vault_index(root_).entries; }
  // Puts entries in place that save would refuse or not produce, such as escaping paths or
  // duplicate ids. A failed ASSERT leaves just this helper, not the calling test.
  void write_index(const std::vector<LocalVaultFile>& entries) {
    fs::create_directories(root_);
    ASSERT_TRUE(tolmek::write_vault_index(root_, entries).ok());
  }
  // The values follow the field order of LocalVaultFile. The absolute path "/alt" lies outside the
  // root, so an entry that is still listed or moved was found through its rel_path.
  static LocalVaultFile indexed(std::string id, std::string rel_path, std::string file_name = "a.pdf") {
    return {std::move(id), "receipt", std::move(file_name), "application/pdf", 1, "0", std::move(rel_path), "/alt",
            "1-x"};
  }
};

TEST_F(StoredFiles, SaveWritesTheFileIntoTheFolderOfItsKindAndRecordsIt) {
  struct Case {
    std::string kind;
    std::string folder;
  };
  // Kinds are matched exactly, case included: "Receipt" and "logos" are unknown, and unknown or
  // empty kinds share "office" with "document".
  const Case cases[] = {{"logo", "logos"},          {"export", "exporte"}, {"receipt", "belege/verarbeitet"},
                        {"document", "office"},     {"statement", "kontoauszuege"}, {"Receipt", "office"},
                        {"logos", "office"},        {"", "office"}};
  int n = 0;
  for (const Case& c : cases) {
    // A fresh id per case keeps the entries apart, since saving an id again would replace its
    // entry.
    const std::string id = "f" + std::to_string(++n);
    auto saved = save(id, c.kind, "Rechnung März.PDF", "abc");
    ASSERT_TRUE(saved.ok()) << saved.message();
    // The name on disk is the id, a dash and the simplified file name: "Rechnung März.PDF" becomes
    // "rechnung-maerz.pdf", with lower case, "ae" for the umlaut and a dash for the space.
    const std::string rel_path = c.folder + "/" + id + "-rechnung-maerz.pdf";
    EXPECT_EQ(saved->rel_path, rel_path);
    EXPECT_EQ(saved->kind, c.kind);
    EXPECT_EQ(contents(root_ / rel_path), "abc");
    // The record keeps the kind and file name as given; the simplified form appears in the paths
    // alone. The fingerprint starts with the byte count, here 3 for "abc".
    EXPECT_EQ(tolmek::to_compact_json(*saved),
              R"({"id":")" + id + R"(","kind":")" + c.kind +
                  R"(","file_name":"Rechnung März.PDF","mime_type":"application/pdf","size":3,"created_at":"2024-03-01T10:00:00.000Z","rel_path":")" +
                  rel_path + R"(","absolute_path":")" + (root_ / rel_path).string() +
                  R"(","fingerprint":"3-e71fa2190541574b"})");
    // The newest entry stands last in the index and equals the reply field for field.
    EXPECT_EQ(tolmek::to_compact_json(index().back()), tolmek::to_compact_json(*saved));
  }
  EXPECT_EQ(index().size(), std::size(cases));
  EXPECT_TRUE(fs::exists(root_ / "backups"));  // the table folders came first
}

TEST_F(StoredFiles, ReceiptContextCountsOnlyForReceipts) {
  auto receipt = save("r1", "receipt", "a.pdf", "x", march_2024());
  ASSERT_TRUE(receipt.ok()) << receipt.message();
  // The context gives the business folder, the year and the month folder, where month 3 with label
  // "März" becomes "03-maerz".
  EXPECT_EQ(receipt->rel_path, "betriebe/mueller-soehne-gmbh/belege/verarbeitet/2024/03-maerz/r1-a.pdf");
  EXPECT_TRUE(fs::exists(root_ / receipt->rel_path));
  auto document = save("d1", "document", "a.pdf", "x", march_2024());
  ASSERT_TRUE(document.ok());
  EXPECT_EQ(document->rel_path, "office/d1-a.pdf");
}

TEST_F(StoredFiles, EmptyNameAndEmptyBytes) {
  auto saved = save("leer", "document", "", "");
  ASSERT_TRUE(saved.ok());
  // With nothing left of the name, "datei" stands in for it on disk, while file_name stays empty
  // in the record.
  EXPECT_EQ(saved->rel_path, "office/leer-datei");
  EXPECT_EQ(saved->file_name, "");
  EXPECT_EQ(saved->size, 0u);
  EXPECT_EQ(saved->fingerprint, "0-cbf29ce484222325");
  EXPECT_EQ(contents(root_ / "office/leer-datei"), "");
}

TEST_F(StoredFiles, SavingAnIdAgainReplacesItsEntry) {
  ASSERT_TRUE(save("a", "document", "erste.pdf", "1").ok());
  ASSERT_TRUE(save("b", "document", "b.pdf").ok());
  ASSERT_TRUE(save("a", "document", "zweite.pdf", "2").ok());
  auto entries = index();
  ASSERT_EQ(entries.size(), 2u);
  // The old entry is dropped and the new one appended, so "a" moves behind "b".
  EXPECT_EQ(entries[0].id, "b");
  EXPECT_EQ(entries[1].rel_path, "office/a-zweite.pdf");
  EXPECT_EQ(contents(root_ / "office/a-erste.pdf"), "1");  // stays on disk without an entry

  // The same id and name give the same path, so this time the file itself is overwritten.
  ASSERT_TRUE(save("a", "document", "zweite.pdf", "neu").ok());
  EXPECT_EQ(contents(root_ / "office/a-zweite.pdf"), "neu");
}

TEST_F(StoredFiles, RefusedIdsTouchNothing) {
  // The id becomes part of a file name, so separators, wildcards, drive colons and control
  // characters are refused. The explicit length 3 keeps the NUL inside the last but one id;
  // without it the string would end after "a".
  const std::string ids[] = {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "a*", "a?", "a<b", "a>b", "a|b", "a\"b",
                             "a\tb", std::string("a\0b", 3), "../../aussen/boese"};
  for (const std::string& id : ids) {
    auto saved = save(id, "document", "x.pdf");
    ASSERT_FALSE(saved.ok()) << id;
    EXPECT_EQ(saved.message(),
              "Ungültige Datei-ID: Sie darf nicht leer, \".\" oder \"..\" sein und keines der Zeichen / \\ : * ? \" < > | "
              "oder Steuerzeichen enthalten.");
    auto moved = move(id, "processed");
    ASSERT_FALSE(moved.ok()) << id;
    EXPECT_EQ(moved.message(), saved.message());
  }
  // The root is still missing, so the id is checked before any folder is made.
  EXPECT_FALSE(fs::exists(root_));
  EXPECT_TRUE(tree(outside_).empty());
  // The front end's own ids pass unchanged.
  auto saved = save("receipt-1709251200000-a1b2c3-rechnung-maerz.pdf", "receipt", "Rechnung.pdf");
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->id, "receipt-1709251200000-a1b2c3-rechnung-maerz.pdf");
}

TEST_F(StoredFiles, SaveFailures) {
  // A plain file where a folder is needed makes creating the path below it fail.
  put(root_ / "betriebe", "a file in place of the folder");
  auto folder = save("a", "receipt", "a.pdf", "x", march_2024());
  ASSERT_FALSE(folder.ok());
  // Compares the start alone, because the rest of the message is the system's own text.
  EXPECT_EQ(folder.message().rfind("Dateiordner konnte nicht angelegt werden: ", 0), 0u) << folder.message();

  // A folder that already has the target's name makes the file write fail, and with no file
  // written no index appears either.
  fs::create_directories(root_ / "office/b-b.pdf");
  auto file = save("b", "document", "b.pdf");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.message(), "Datei konnte nicht gespeichert werden: Is a directory");
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-files.json"));

  ASSERT_TRUE(save("c", "document", "c.pdf").ok());
  // The hook fails the step for this one name, so the document is still written and the index
  // write alone fails. It stays active to the end of the test.
  FullDiskFor full(".tolmek-files.json");
  auto index_write = save("d", "document", "d.pdf", "d");
  ASSERT_FALSE(index_write.ok());
  EXPECT_EQ(index_write.message(), "Dateiindex konnte nicht gespeichert werden: No space left on device");
  EXPECT_EQ(contents(root_ / "office/d-d.pdf"), "d");  // the file stays
  // The failed write leaves the former index readable, with the earlier entry intact.
  ASSERT_EQ(index().size(), 1u);
  EXPECT_EQ(index()[0].id, "c");
}

TEST_F(StoredFiles, SaveOverADamagedIndexKeepsItsEntriesRecoverable) {
  fs::create_directories(root_);
  put(root_ / ".tolmek-files.json", "[{\"id\":\"alt\"");
  ASSERT_TRUE(save("neu", "document", "n.pdf").ok());
  // The unreadable index counts as empty for the new save, so the new entry is the sole one.
  EXPECT_EQ(index().size(), 1u);
  int aside = 0;
  // The name of the set-aside copy is matched by its prefix. There must be exactly one, holding
  // the damaged text byte for byte.
  for (const auto& name : tree(root_))
    if (name.rfind(".tolmek-files.json.damaged-", 0) == 0) {
      ++aside;
      EXPECT_EQ(contents(root_ / name), "[{\"id\":\"alt\"");
    }
  EXPECT_EQ(aside, 1);
}

TEST_F(StoredFiles, ListingShowsIndexedFilesThatExistUnderTheCurrentRoot) {
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(fs::exists(root_));  // listing creates nothing

  ASSERT_TRUE(save("a", "document", "a.pdf").ok());
  ASSERT_TRUE(save("b", "logo", "b.png").ok());
  ASSERT_TRUE(save("c", "export", "c.csv").ok());
  // Removes the file behind the index's back; its entry must vanish from the listing but stay in
  // the index.
  fs::remove(root_ / "logos/b-b.png");
  auto entries = listed();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, "a");
  EXPECT_EQ(entries[1].id, "c");
  EXPECT_EQ(index().size(), 3u);  // the index is not rewritten

  // A copy of the data folder elsewhere: the paths follow the root that is asked.
  const fs::path copy = home_ / "Kopie";
  fs::copy(root_, copy, fs::copy_options::recursive);
  auto copied = *tolmek::list_local_vault_files(app_, copy.string());
  ASSERT_EQ(copied.size(), 2u);
  // The copied index still carries absolute paths under the old root, so this one must have been
  // built anew from the asked root and rel_path.
  EXPECT_EQ(copied[0].absolute_path, (copy / "office/a-a.pdf").string());

  // An entry that names a folder is listed; a damaged index lists nothing.
  write_index({indexed("ordner", "office")});
  EXPECT_EQ(listed().size(), 1u);
  put(root_ / ".tolmek-files.json", "[");
  EXPECT_TRUE(listed().empty());
}

TEST_F(StoredFiles, IndexPathsThatLeaveTheRootAreNeitherListedNorMoved) {
  put(outside_ / "x", "fremd");
  put(root_ / "belege/verarbeitet/ok.pdf", "ok");
  // From the root this leads to the file created above, so a refusal cannot be explained by a
  // missing file.
  const std::string escape = "../aussen/x";
  write_index({indexed("weg", escape), indexed("absolut", (outside_ / "x").string()),
               indexed("ok", "belege/verarbeitet/ok.pdf")});
  auto entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, "ok");

  for (const char* id : {"weg", "absolut"}) {
    auto moved = move(id, "error");
    ASSERT_FALSE(moved.ok());
    // An escaping path gets the same message as a missing file.
    EXPECT_EQ(moved.message(), "Zu verschiebende Datei wurde nicht gefunden.");
  }
  EXPECT_EQ(tree(outside_), std::vector<std::string>{"x"});
  EXPECT_EQ(contents(outside_ / "x"), "fremd");
  // The move made this folder before it turned the source down. is_empty would throw if the folder
  // did not exist.
  EXPECT_TRUE(fs::is_empty(root_ / "belege/fehler"));
}

TEST_F(StoredFiles, MoveTakesTheFileToTheProcessedOrErrorFolder) {
  ASSERT_TRUE(save("a", "document", "Beleg A.pdf", "a").ok());
  auto moved = move("a", "error", march_2024());
  ASSERT_TRUE(moved.ok()) << moved.message();
  const std::string rel_path = "betriebe/mueller-soehne-gmbh/belege/fehler/2024/03-maerz/a-beleg-a.pdf";
  EXPECT_EQ(moved->rel_path, rel_path);
  EXPECT_EQ(moved->absolute_path, (root_ / rel_path).string());
  EXPECT_EQ(moved->kind, "document");  // a move does not look at the kind
  EXPECT_EQ(moved->fingerprint, "1-af63dc4c8601ec8c");
  EXPECT_EQ(contents(root_ / rel_path), "a");
  EXPECT_FALSE(fs::exists(root_ / "office/a-beleg-a.pdf"));
  // The index holds the record just returned, new paths included, so the next move starts from the
  // new place.
  EXPECT_EQ(tolmek::to_compact_json(index()[0]), tolmek::to_compact_json(*moved));

  // Another month moves it on; without a context it goes to "belege/verarbeitet".
  ReceiptFolderContext april = march_2024();
  // The folder name joins number and label, so both must change to get "04-april".
  april.month = 4;
  april.month_label = "April";
  ASSERT_EQ(move("a", "processed", april)->rel_path,
            "betriebe/mueller-soehne-gmbh/belege/verarbeitet/2024/04-april/a-beleg-a.pdf");
  ASSERT_EQ(move("a", "processed")->rel_path, "belege/verarbeitet/a-beleg-a.pdf");
  EXPECT_EQ(contents(root_ / "belege/verarbeitet/a-beleg-a.pdf"), "a");
}

TEST_F(StoredFiles, MoveOfAReceiptIntoItsOwnFolderMovesNothing) {
  auto saved = save("r", "receipt", "r.pdf", "r", march_2024());
  ASSERT_TRUE(saved.ok());
  put(root_ / ".tolmek-files.json", tolmek::vault_index_text({*saved}) + "\n");  // so the rewrite shows
  auto moved = move("r", "processed", march_2024());
  ASSERT_TRUE(moved.ok()) << moved.message();
  EXPECT_EQ(moved->rel_path, saved->rel_path);
  EXPECT_EQ(contents(root_ / saved->rel_path), "r");
  // The added newline is gone: the index was written again although the file kept its path.
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), tolmek::vault_index_text({*saved}));
}

TEST_F(StoredFiles, MoveToTheSameFileUnderAnotherSpellingKeepsTheSource) {
  // The target name is a link to the very file the entry names.
  put(root_ / "office/quelle.pdf", "einzig");
  // The target name comes from id and file_name, not from the source path: "s" and "s.pdf" give
  // "s-s.pdf", the name the link below takes.
  write_index({indexed("s", "office/quelle.pdf", "s.pdf")});
  fs::create_directories(root_ / "belege/fehler");
  fs::create_symlink(root_ / "office/quelle.pdf", root_ / "belege/fehler/s-s.pdf");
  auto moved = move("s", "error");
  ASSERT_TRUE(moved.ok()) << moved.message();
  // A plain replace would drop the link and rename the source away. The original name must survive
  // because both names lead to one file.
  EXPECT_EQ(contents(root_ / "office/quelle.pdf"), "einzig");
  EXPECT_EQ(contents(root_ / moved->rel_path), "einzig");
}

TEST_F(StoredFiles, MoveReplacesAnExistingTargetAndChangesOnlyTheFirstEntryOfAnId) {
  put(root_ / "office/one.pdf", "1");
  put(root_ / "office/two.pdf", "2");
  put(root_ / "belege/verarbeitet/x-a.pdf", "alt");
  // Two entries share the id "x", and "office/y" has no file behind it. Neither may disturb the
  // move.
  write_index({indexed("x", "office/one.pdf"), indexed("y", "office/y"), indexed("x", "office/two.pdf")});
  auto moved = move("x", "processed");
  ASSERT_TRUE(moved.ok()) << moved.message();
  EXPECT_EQ(contents(root_ / "belege/verarbeitet/x-a.pdf"), "1");
  auto entries = index();
  ASSERT_EQ(entries.size(), 3u);
  // A move changes the entry in place, unlike a repeated save, which puts it at the end.
  EXPECT_EQ(entries[0].rel_path, "belege/verarbeitet/x-a.pdf");
  EXPECT_EQ(entries[1].rel_path, "office/y");
  EXPECT_EQ(entries[2].rel_path, "office/two.pdf");
  EXPECT_EQ(contents(root_ / "office/two.pdf"), "2");
}

TEST_F(StoredFiles, MoveFailures) {
  put(root_ / "office/a.pdf", "a");
  write_index({indexed("a", "office/a.pdf"), indexed("gone", "office/gone.pdf")});
  const auto index_before = contents(root_ / ".tolmek-files.json");

  struct Case {
    std::string id, destination, message;
  };
  // The last "fehlt" case is wrong twice and reports the missing entry, so the index is searched
  // before the destination is judged. Destination words are case-sensitive.
  const Case cases[] = {
      {"a", "Processed", "Unbekannter Zielordner."},
      {"a", "", "Unbekannter Zielordner."},
      {"fehlt", "processed", "Datei wurde im TOLMEK-Dateiindex nicht gefunden."},
      {"fehlt", "irgendwohin", "Datei wurde im TOLMEK-Dateiindex nicht gefunden."},
      {"gone", "error", "Zu verschiebende Datei wurde nicht gefunden."},
  };
  for (const Case& c : cases) {
    auto moved = move(c.id, c.destination, march_2024());
    ASSERT_FALSE(moved.ok()) << c.id;
    EXPECT_EQ(moved.message(), c.message) << c.id;
  }
  // The case "gone" got as far as preparing its target folder before the source was found missing.
  EXPECT_TRUE(fs::is_directory(root_ / "betriebe/mueller-soehne-gmbh/belege/fehler/2024/03-maerz"));
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), index_before);

  fs::remove_all(root_ / "betriebe");
  put(root_ / "betriebe", "a file");
  auto folder = move("a", "processed", march_2024());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.message().rfind("Zielordner konnte nicht vorbereitet werden: ", 0), 0u) << folder.message();

  // A folder with content occupies the target name. The move must give up before it touches the
  // source.
  fs::create_directories(root_ / "belege/verarbeitet/a-a.pdf/inhalt");
  auto target = move("a", "processed");
  ASSERT_FALSE(target.ok());
  EXPECT_EQ(target.message(), "Vorhandene Zieldatei konnte nicht ersetzt werden: Is a directory");
  EXPECT_EQ(contents(root_ / "office/a.pdf"), "a");

  // Clears the way so that the next move gets past the target check and reaches the index write.
  fs::remove_all(root_ / "belege/verarbeitet/a-a.pdf");
  {
    // The index cannot be written after the rename: the file goes back where its entry says.
    FullDiskFor full(".tolmek-files.json");
    auto index_write = move("a", "processed");
    ASSERT_FALSE(index_write.ok());
    EXPECT_EQ(index_write.message(), "Dateiindex konnte nicht gespeichert werden: No space left on device");
  }
  // File and index agree again: the source is back under its old name, and the index has its
  // former bytes.
  EXPECT_EQ(contents(root_ / "office/a.pdf"), "a");
  EXPECT_FALSE(fs::exists(root_ / "belege/verarbeitet/a-a.pdf"));
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), index_before);
  // With the hook gone the same move succeeds, so the failed attempt left nothing in its way.
  ASSERT_TRUE(move("a", "processed").ok());
  EXPECT_EQ(contents(root_ / "belege/verarbeitet/a-a.pdf"), "a");

  // A damaged index counts as empty and stays as it is.
  put(root_ / ".tolmek-files.json", "[kaputt");
  EXPECT_EQ(move("a", "processed").message(), "Datei wurde im TOLMEK-Dateiindex nicht gefunden.");
  // Unlike a save, a move that finds the index unreadable neither replaces it nor sets it aside.
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), "[kaputt");
}

TEST_F(StoredFiles, LongPathsAreStoredListedAndMoved) {
  // The id has 149 characters; with a dash and the 104 of the file name that makes 254 for one
  // unshortened path component.
  const std::string id = "receipt-1709251200000-a1b2c3-" + std::string(120, 'x');
  ReceiptFolderContext context = march_2024();
  context.business_name = std::string(80, 'b');
  auto saved = save(id, "receipt", std::string(100, 'n') + ".pdf", "lang", context);
  ASSERT_TRUE(saved.ok()) << saved.message();
  // Guards the test itself: without a path this long the steps below would prove nothing about
  // long paths.
  EXPECT_GT(saved->absolute_path.size(), 260u);
  EXPECT_EQ(listed().size(), 1u);
  auto moved = move(id, "error", context);
  ASSERT_TRUE(moved.ok()) << moved.message();
  // The content is read through the returned path, so the rename worked at full length too.
  EXPECT_EQ(contents(root_ / moved->rel_path), "lang");
}

}  // namespace
