/*
 * Checks how the receipt inbox is listed, claimed from and opened, and how fingerprints tell
 * whether a content is already known. Listing makes the folders, reads the admitted files and
 * leaves out known content; claiming checks the path and records the file in the index without
 * moving it. The index on disk links these calls: a content becomes known once an entry with its
 * fingerprint lies outside an inbox, for instance after a move, unless the caller passes a list of
 * its own. The last tests hold the bulk fingerprinting of files against the function that hashes
 * one text in memory.
 */
#include "vault/receipt_inbox.hpp"

#include <sys/time.h>

#include <map>
#include <random>

#include "common/file_names.hpp"
#include "vault/file_index.hpp"
#include "vault/tests/vault_test_support.hpp"
#include "vault/vault_commands.hpp"

namespace {

using tolmek::LocalVaultFile;
using tolmek::ReceiptFolderContext;
using tolmek::ReceiptInboxEntry;
using tolmek::testing::VaultTest;
namespace fs = std::filesystem;

using Fingerprints = std::optional<std::vector<std::string>>;

// Adds both inbox paths and short forms of the commands. The active list stays optional all the
// way through, because no list and an empty list differ: without one the index decides, while an
// empty one says that nothing is known.
class ReceiptInbox : public VaultTest {
 protected:
  // The base goes first because both paths are built on root_. Only paths are set here; the
  // folders are left to the commands, so tests can check that these create them.
  void SetUp() override {
    VaultTest::SetUp();
    inbox_ = root_ / "belege/eingang";
    // Written out by hand for the context march_2024(), so that the expected place does not come
    // from the code under test.
    month_inbox_ = root_ / "betriebe/mueller-soehne-gmbh/belege/eingang/2024/03-maerz";
  }
  // A failed listing is recorded as a test failure and then returned as an empty list. ASSERT_TRUE
  // is no choice here, since it needs a function that returns void. A test that expects an empty
  // list therefore still fails when the listing did.
  std::vector<ReceiptInboxEntry> list(std::optional<ReceiptFolderContext> context = std::nullopt,
                                      Fingerprints active = std::nullopt) {
    auto listed = tolmek::list_receipt_inbox_files(app_, root_arg(), context, active);
    EXPECT_TRUE(listed.ok()) << listed.message();
    return listed.ok() ? *listed : std::vector<ReceiptInboxEntry>{};
  }
  // Keeps the order of the listing, which some tests compare.
  std::vector<std::string> names(std::optional<ReceiptFolderContext> context = std::nullopt,
                                 Fingerprints active = std::nullopt) {
    std::vector<std::string> out;
    for (const auto& entry : list(context, active)) out.push_back(entry.file_name);
    return out;
  }
  // File name, type and time are fixed, so a test varies only what decides about the claim. The
  // outcome is handed back unchecked, because many callers expect a refusal.
  tolmek::Outcome<LocalVaultFile> claim(const std::string& id, const std::string& path,
                                        std::optional<ReceiptFolderContext> context = std::nullopt,
                                        Fingerprints active = std::nullopt) {
    return tolmek::claim_receipt_inbox_file(app_, root_arg(), context, active, id, path, "Beleg.pdf",
                                            "application/pdf", "2024-03-05T08:00:00.000Z");
  }
  // Reads the index from disk at each call, so it shows what was really written.
  std::vector<LocalVaultFile> index() { return tolmek::load_vault_index(root_).entries; }

  fs::path inbox_, month_inbox_;
};

TEST_F(ReceiptInbox, ListsAdmittedFilesOfTheTopLevelInByteOrder) {
  EXPECT_TRUE(list().empty());
  // In byte order "10.pdf" comes before "9.pdf", since '1' is less than '9', and "B.pdf" before
  // "a.PDF", since capitals precede small letters. The extension is matched without regard to
  // case. "..pdf" is admitted, as a dot is left in front of its extension.
  for (const char* name : {"b.pdf", "B.pdf", "a.PDF", "9.pdf", "10.pdf", "beleg.pdf", "beleg.pdf.png", "c.JPEG",
                           "d.jpg", "e.WebP", "f.heic", "g.png", "..pdf"})
    put(inbox_ / name, name);
  // These are passed over: ".pdf" has nothing before the extension, "x." nothing after the dot,
  // and for "j.pdf.bak" the last extension decides.
  for (const char* name : {".pdf", "x.", "ohne", "h.tif", "i.txt", "j.pdf.bak"}) put(inbox_ / name, name);
  // Neither a file one level down nor a folder with an admitted name may be listed.
  put(inbox_ / "unter/k.pdf", "k");
  fs::create_directories(inbox_ / "ordner.pdf");
  EXPECT_EQ(names(), (std::vector<std::string>{"..pdf", "10.pdf", "9.pdf", "B.pdf", "a.PDF", "b.pdf", "beleg.pdf",
                                               "beleg.pdf.png", "c.JPEG", "d.jpg", "e.WebP", "f.heic", "g.png"}));
  // The type follows from the name alone, as the files hold nothing but their own names. A name
  // missing from the list would give an empty type here and fail the comparison.
  std::map<std::string, std::string> types;
  for (const auto& entry : list()) types[entry.file_name] = entry.mime_type;
  EXPECT_EQ(types["a.PDF"], "application/pdf");
  EXPECT_EQ(types["c.JPEG"], "image/jpeg");
  EXPECT_EQ(types["d.jpg"], "image/jpeg");
  EXPECT_EQ(types["e.WebP"], "image/webp");
  EXPECT_EQ(types["f.heic"], "image/heic");
  EXPECT_EQ(types["g.png"], "image/png");
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-files.json"));  // the index is not written
}

TEST_F(ReceiptInbox, EntryFieldsAndOddFiles) {
  put(inbox_ / "abc.pdf", "abc");
  // The first pair is the access time, the second the modification time. Of the latter, 1709251200
  // s and 123999 µs become 1709251200123 ms, so the rest is cut and not rounded. Taking the access
  // time by mistake would end in 005.
  const timeval times[2] = {{1709251200, 5000}, {1709251200, 123999}};
  ASSERT_EQ(::utimes((inbox_ / "abc.pdf").c_str(), times), 0);
  const auto entries = list();
  ASSERT_EQ(entries.size(), 1u);
  // The time is a string of milliseconds, and an entry without a warning has no such key in the
  // JSON.
  EXPECT_EQ(tolmek::to_compact_json(entries),
            R"([{"file_name":"abc.pdf","mime_type":"application/pdf","size":3,"modified_at":"1709251200123","absolute_path":")" +
                (inbox_ / "abc.pdf").string() + R"(","fingerprint":"3-e71fa2190541574b"}])");

  // Written before 1970; a name that is not UTF-8; a link is listed but never followed: it says
  // why it is not read, also when it leads nowhere.
  put(inbox_ / "alt.png", "alt");
  // Half a second into the day before 1970 would be a negative number of milliseconds; it is
  // reported as "0".
  const timeval old[2] = {{-86400, 0}, {-86400, 500000}};
  ASSERT_EQ(::utimes((inbox_ / "alt.png").c_str(), old), 0);
  // The byte FC alone is not valid UTF-8. Name and path show U+FFFD in its place, yet the file
  // itself is still read, as the missing warning below shows.
  put(inbox_ / "Bel\xFC" "g.pdf", "latin-1");
  put(outside_ / "ziel.pdf", "ziel");
  fs::create_symlink(outside_ / "ziel.pdf", inbox_ / "verweis.pdf");
  fs::create_symlink(outside_ / "fehlt.pdf", inbox_ / "kaputt.pdf");
  std::map<std::string, ReceiptInboxEntry> by_name;
  for (auto& entry : list()) by_name[entry.file_name] = entry;
  ASSERT_EQ(by_name.size(), 5u);
  EXPECT_EQ(by_name["alt.png"].modified_at, "0");
  ASSERT_TRUE(by_name.count("Bel\uFFFDg.pdf"));
  EXPECT_EQ(by_name["Bel\uFFFDg.pdf"].absolute_path, (inbox_ / "Bel\uFFFDg.pdf").string());
  EXPECT_EQ(by_name["Bel\uFFFDg.pdf"].warning, std::nullopt);
  // Both links give the same text, that of ELOOP, because the link is refused before its target
  // matters. The empty fingerprint marks an entry whose content was not read.
  for (const std::string name : {"verweis.pdf", "kaputt.pdf"}) {
    EXPECT_EQ(by_name[name].fingerprint, "") << name;
    EXPECT_EQ(by_name[name].warning, "Beleg-Datei konnte nicht gelesen werden: Too many levels of symbolic links")
        << name;
  }
}

TEST_F(ReceiptInbox, MonthInboxIsCreatedOnFirstListing) {
  EXPECT_TRUE(list(march_2024()).empty());
  EXPECT_TRUE(fs::is_directory(month_inbox_));
  // The inbox of a month and the one without context are separate, and each listing shows only its
  // own file.
  put(month_inbox_ / "m.pdf", "m");
  put(inbox_ / "ohne-kontext.pdf", "o");
  EXPECT_EQ(names(march_2024()), std::vector<std::string>{"m.pdf"});
  EXPECT_EQ(names(), std::vector<std::string>{"ohne-kontext.pdf"});
}

TEST_F(ReceiptInbox, KnownContentIsLeftOutByFingerprintAlone) {
  put(inbox_ / "a.pdf", "same");
  put(inbox_ / "kopie.pdf", "same");
  put(inbox_ / "b.pdf", "other");
  // The fingerprint comes from the content, so one value removes both "a.pdf" and its copy,
  // whatever their names.
  const std::string same = tolmek::file_fingerprint(std::string_view("same"));
  EXPECT_EQ(names(std::nullopt, std::vector<std::string>{same}), std::vector<std::string>{"b.pdf"});

  // The index of a processed receipt makes its content known, unless the front end names its own list.
  fs::create_directories(root_);
  // The recorded file does not exist on disk. Its entry is enough, because the listing compares
  // fingerprints and the entry's path lies outside an inbox.
  ASSERT_TRUE(tolmek::write_vault_index(
                  root_, {{"p", "receipt", "p.pdf", "application/pdf", 4, "0",
                           "betriebe/x/belege/verarbeitet/2024/03/p-p.pdf", "/p", same}})
                  .ok());
  EXPECT_EQ(names(), std::vector<std::string>{"b.pdf"});
  // An empty list replaces the index instead of falling back to it, so all three files return. The
  // two with equal content both appear, as copies within the inbox are not merged.
  EXPECT_EQ(names(std::nullopt, std::vector<std::string>{}), (std::vector<std::string>{"a.pdf", "b.pdf", "kopie.pdf"}));

  // A damaged index knows nothing when only looked at.
  put(root_ / ".tolmek-files.json", "[x");
  EXPECT_EQ(names().size(), 3u);
}

TEST(ActiveFingerprints, EntriesStillInAnInboxDoNotCount) {
  // Only the path and the fingerprint decide, so the other fields hold fillers.
  auto entry = [](std::string rel_path, std::optional<std::string> fingerprint) {
    return LocalVaultFile{"i", "receipt", "f", "m", 1, "0", std::move(rel_path), "/a", std::move(fingerprint)};
  };
  // An inbox is recognised by whole folder names counted from the start of the path, with case
  // respected: "belege/eingang" directly, or the same below "betriebe" and a business. "Belege",
  // "xbelege" and "eingangx" do not match, so their entries count. An entry without a fingerprint
  // is skipped, and a value that occurs twice is kept twice, in the order of the entries.
  const std::vector<LocalVaultFile> entries = {
      entry("belege/eingang/a.pdf", "in-1"),
      entry("betriebe/x/belege/eingang/2024/03/b.pdf", "in-2"),
      entry("belege/verarbeitet/c.pdf", "done-1"),
      entry("betriebe/x/belege/fehler/2024/03/d.pdf", "done-2"),
      entry("office/e.pdf", std::nullopt),
      entry("Belege/eingang/f.pdf", "case-counts"),
      entry("xbelege/eingang/g.pdf", "prefix-only-at-start"),
      entry("belege/eingangx/h.pdf", "other-folder"),
      entry("belege/verarbeitet/c2.pdf", "done-1"),
  };
  EXPECT_EQ(tolmek::active_fingerprints_from_index(entries),
            (std::vector<std::string>{"done-1", "done-2", "case-counts", "prefix-only-at-start", "other-folder",
                                      "done-1"}));
}

TEST_F(ReceiptInbox, ClaimRecordsTheFileAndLeavesItInTheInbox) {
  put(month_inbox_ / "scan 1.pdf", "abc");
  const std::string path = (month_inbox_ / "scan 1.pdf").string();
  auto claimed = claim("id-1", path, march_2024());
  ASSERT_TRUE(claimed.ok()) << claimed.message();
  // The record keeps two names: file_name is the one the caller passed, while rel_path ends in the
  // name on disk. Size and fingerprint are taken from the file.
  EXPECT_EQ(tolmek::to_compact_json(*claimed),
            R"({"id":"id-1","kind":"receipt","file_name":"Beleg.pdf","mime_type":"application/pdf","size":3,"created_at":"2024-03-05T08:00:00.000Z","rel_path":"betriebe/mueller-soehne-gmbh/belege/eingang/2024/03-maerz/scan 1.pdf","absolute_path":")" +
                path + R"(","fingerprint":"3-e71fa2190541574b"})");
  EXPECT_EQ(contents(month_inbox_ / "scan 1.pdf"), "abc");
  ASSERT_EQ(index().size(), 1u);
  // Comparing the JSON covers the fields all at once, so what was stored cannot differ from what
  // was returned.
  EXPECT_EQ(tolmek::to_compact_json(index()[0]), tolmek::to_compact_json(*claimed));
  // Still waiting as far as the index knows: listed again, and a second claim passes.
  EXPECT_EQ(names(march_2024()), std::vector<std::string>{"scan 1.pdf"});
  ASSERT_TRUE(claim("id-2", path, march_2024()).ok());
  ASSERT_TRUE(claim("id-1", path, march_2024()).ok());
  // Three claims leave two entries, since a repeated id replaces its earlier entry: [id-1] becomes
  // [id-1, id-2] and then [id-2, id-1]. Two ids may point to the same file.
  auto entries = index();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, "id-2");  // the newer id-1 went to the end
  EXPECT_EQ(entries[1].id, "id-1");
}

TEST_F(ReceiptInbox, TwinsAreBothWaitingUntilOneIsMovedOut) {
  put(inbox_ / "a.pdf", "twin");
  put(inbox_ / "b.pdf", "twin");
  // Both entries point into the inbox, so neither makes the common content known and both files
  // stay listed.
  ASSERT_TRUE(claim("a", (inbox_ / "a.pdf").string()).ok());
  ASSERT_TRUE(claim("b", (inbox_ / "b.pdf").string()).ok());
  EXPECT_EQ(names().size(), 2u);
  // The move takes the entry of "a" out of the inbox. From then on the content counts as
  // processed, and "b.pdf" disappears from the listing although nobody touched it.
  auto moved = tolmek::move_local_vault_file(app_, root_arg(), std::nullopt, "a", "processed");
  ASSERT_TRUE(moved.ok()) << moved.message();
  // The new name joins the id and the claimed file name in small letters, "a" and "Beleg.pdf", and
  // not the name "a.pdf" that the file had in the inbox.
  EXPECT_EQ(moved->rel_path, "belege/verarbeitet/a-beleg.pdf");
  EXPECT_TRUE(names().empty());
  // The existing entry for "b" gives no right to claim again; the content alone decides.
  auto again = claim("b", (inbox_ / "b.pdf").string());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "Diese Beleg-Datei wurde bereits verarbeitet.");
  // The front end's own list decides when it is given.
  EXPECT_TRUE(claim("b", (inbox_ / "b.pdf").string(), std::nullopt, std::vector<std::string>{}).ok());
  auto named = claim("b", (inbox_ / "b.pdf").string(), std::nullopt,
                     std::vector<std::string>{tolmek::file_fingerprint(std::string_view("twin"))});
  EXPECT_EQ(named.message(), "Diese Beleg-Datei wurde bereits verarbeitet.");
}

TEST_F(ReceiptInbox, ClaimRefusals) {
  fs::create_directories(month_inbox_);
  put(inbox_ / "unter/tief.pdf", "tief");
  put(root_ / "belege/verarbeitet/v.pdf", "v");
  put(root_ / "belege/eingang-alt/s.pdf", "s");
  put(outside_ / "fremd.pdf", "fremd");
  fs::create_symlink(outside_ / "fremd.pdf", inbox_ / "verweis-nach-aussen.pdf");
  // This link leads from outside into the inbox. A path through it reaches a proper receipt, but
  // as written it does not start at the vault root.
  fs::create_directory_symlink(inbox_, outside_ / "tuer");

  struct Case {
    std::string path;
    std::string message;
  };
  // Two checks on the place answer differently. First the path is resolved, with links and ".."
  // followed, and must end in the inbox; "eingang-alt" merely begins alike, and three steps up
  // from the inbox lead to the folder beside the root. Then the path as written must lie below the
  // root without a "..", so the last two rows fail although they reach a real receipt. A missing
  // file already fails while being resolved, and a folder is not a receipt file.
  const Case cases[] = {
      {(root_ / "belege/verarbeitet/v.pdf").string(), "Datei liegt nicht im Beleg-Eingangsordner."},
      {(root_ / "belege/eingang-alt/s.pdf").string(), "Datei liegt nicht im Beleg-Eingangsordner."},
      {(inbox_ / "../../../aussen/fremd.pdf").string(), "Datei liegt nicht im Beleg-Eingangsordner."},
      {(outside_ / "fremd.pdf").string(), "Datei liegt nicht im Beleg-Eingangsordner."},
      {(inbox_ / "verweis-nach-aussen.pdf").string(), "Datei liegt nicht im Beleg-Eingangsordner."},
      {(inbox_ / "fehlt.pdf").string(), "Dateipfad konnte nicht geprüft werden: No such file or directory"},
      {inbox_.string(), "Beleg-Datei wurde im Eingangsordner nicht gefunden."},
      {(inbox_ / "unter").string(), "Beleg-Datei wurde im Eingangsordner nicht gefunden."},
      {(outside_ / "tuer/unter/tief.pdf").string(), "Beleg-Datei liegt nicht im TOLMEK-Datenordner."},
      {(inbox_ / "unter/../unter/tief.pdf").string(), "Beleg-Datei liegt nicht im TOLMEK-Datenordner."},
  };
  for (const Case& c : cases) {
    auto claimed = claim("x", c.path);
    ASSERT_FALSE(claimed.ok()) << c.path;
    EXPECT_EQ(claimed.message(), c.message) << c.path;
  }
  // A refusal must leave the index unwritten and the file outside unchanged.
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-files.json"));
  EXPECT_EQ(contents(outside_ / "fremd.pdf"), "fremd");

  // Unlike a listing, a claim does not create the inbox of its month, so a context without a
  // folder ends in an error even though the file exists.
  ReceiptFolderContext april = march_2024();
  april.month = 4;
  auto never_created = claim("x", (inbox_ / "unter/tief.pdf").string(), april);
  ASSERT_FALSE(never_created.ok());
  EXPECT_EQ(never_created.message(), "Eingangsordner konnte nicht geprüft werden: No such file or directory");

  // A claim takes files from deeper levels, which the listing does not show.
  auto sub_folder = claim("tief", (inbox_ / "unter/tief.pdf").string());
  ASSERT_TRUE(sub_folder.ok()) << sub_folder.message();
  EXPECT_EQ(sub_folder->rel_path, "belege/eingang/unter/tief.pdf");
  // Doubled slashes and "." vanish from rel_path, whereas absolute_path repeats what the caller
  // wrote.
  auto spelt_oddly = claim("tief", (root_.string() + "//belege/./eingang/unter/tief.pdf"));
  ASSERT_TRUE(spelt_oddly.ok()) << spelt_oddly.message();
  EXPECT_EQ(spelt_oddly->rel_path, "belege/eingang/unter/tief.pdf");
  EXPECT_EQ(spelt_oddly->absolute_path, root_.string() + "//belege/./eingang/unter/tief.pdf");
}

TEST_F(ReceiptInbox, ClaimOverADamagedIndexKeepsItsEntriesRecoverable) {
  put(inbox_ / "a.pdf", "a");
  // The text is valid JSON, but its entry lacks the fields, so it counts as damaged. The claim
  // starts a new index and keeps the old text under another name.
  put(root_ / ".tolmek-files.json", "[{}]");
  ASSERT_TRUE(claim("a", (inbox_ / "a.pdf").string()).ok());
  EXPECT_EQ(index().size(), 1u);
  int aside = 0;
  // The end of the new name is left open, so the file is found by its beginning. Only a copy with
  // the unchanged text adds one, and there has to be exactly one.
  for (const auto& name : tree(root_))
    if (name.rfind(".tolmek-files.json.damaged-", 0) == 0) aside += contents(root_ / name) == "[{}]";
  EXPECT_EQ(aside, 1);
}

// Records what would have been opened (a path stands for its own address), or refuses it as a
// desktop without a program for folders does, so that no test starts a program.
class RecordingDesktop final : public tolmek::Desktop {
 public:
  // Mutable because the interface declares launch_default as const, and that is where this list
  // grows.
  mutable std::vector<std::string> opened;
  bool refuse = false;

  std::string file_uri(const std::string& path) const override { return path; }
  std::optional<std::string> folder_uri(const std::string&) const override { return std::nullopt; }
  std::optional<tolmek::DesktopFailure> launch_default(const std::string& uri) const override {
    // Returns before anything is recorded, so opened holds successful launches only.
    if (refuse) return tolmek::DesktopFailure{true, "no program"};
    opened.push_back(uri);
    return std::nullopt;
  }
  std::optional<std::string> show_in_file_manager(const std::string&) const override { return "no file manager"; }
};

// GoogleTest builds a new fixture object for each test, so the list of opened folders starts out
// empty.
class OpenInbox : public ReceiptInbox {
 protected:
  RecordingDesktop desktop_;
};

TEST_F(OpenInbox, CreatesTheFolderAndOpensIt) {
  // A reference, so later checks see the launches made after this line.
  std::vector<std::string>& opened = desktop_.opened;
  auto path = tolmek::open_receipt_inbox_folder(app_, desktop_, root_arg(), march_2024());
  ASSERT_TRUE(path.ok()) << path.message();
  EXPECT_EQ(*path, month_inbox_.string());
  EXPECT_TRUE(fs::is_directory(month_inbox_));
  // Opening one month's inbox also makes the general folders of the vault.
  EXPECT_TRUE(fs::is_directory(root_ / "backups"));
  EXPECT_EQ(opened, std::vector<std::string>{month_inbox_.string()});

  EXPECT_EQ(*tolmek::open_receipt_inbox_folder(app_, desktop_, root_arg(), std::nullopt), inbox_.string());

  desktop_.refuse = true;
  // The desktop's own text "no program" does not reach the caller, who gets a fixed message
  // instead.
  auto refused = tolmek::open_receipt_inbox_folder(app_, desktop_, root_arg(), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "System-Oeffnen wurde vom Betriebssystem abgelehnt.");

  desktop_.refuse = false;
  // A file now stands where the folders of all businesses belong, so the inbox cannot be made. The
  // count of two at the end stands for the two successful launches and shows that nothing was
  // opened after this failure.
  fs::remove_all(root_ / "betriebe");
  put(root_ / "betriebe", "a file");
  auto blocked = tolmek::open_receipt_inbox_folder(app_, desktop_, root_arg(), march_2024());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.message().rfind("Beleg-Eingangsordner konnte nicht vorbereitet werden: ", 0), 0u);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ReceiptInbox, ListingFailures) {
  fs::create_directories(root_ / "betriebe");
  // The file blocks the business folder, so everything below it fails under the message for the
  // inbox.
  put(root_ / "betriebe/mueller-soehne-gmbh", "a file");
  auto blocked = tolmek::list_receipt_inbox_files(app_, root_arg(), march_2024(), std::nullopt);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.message().rfind("Beleg-Eingangsordner konnte nicht vorbereitet werden: ", 0), 0u);

  // The obstacle is now a general folder, which a listing without context needs as well. Its
  // failure carries the subfolder message and not the one for the inbox.
  fs::remove(root_ / "kontoauszuege");
  put(root_ / "kontoauszuege", "a file");
  auto folders = tolmek::list_receipt_inbox_files(app_, root_arg(), std::nullopt, std::nullopt);
  ASSERT_FALSE(folders.ok());
  EXPECT_EQ(folders.message().rfind("Unterordner 'kontoauszuege' konnte nicht angelegt werden: ", 0), 0u);
}

TEST(FingerprintFiles, ManyFilesKeepTheirOrderAndUnreadableOnesGiveNone) {
  // The process id keeps test runs that take place at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("tolmek-fingerprints-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<fs::path> files;
  std::vector<std::optional<std::string>> expected;
  for (int i = 0; i < 40; ++i) {
    files.push_back(folder / std::to_string(i));
    // Leaves out 3, 10, 17, 24, 31 and 38. Each gap must stay at its own position, or the results
    // after it would belong to the wrong files.
    if (i % 7 == 3) {
      expected.push_back(std::nullopt);  // missing
      continue;
    }
    // Length and letter depend on i, so no two contents are equal and a swapped result would be
    // noticed. File 0 is empty and still has a fingerprint, unlike a missing one.
    const std::string content(static_cast<size_t>(i) * 1000, static_cast<char>('a' + i % 26));
    // The unnamed stream is closed at the end of the statement, so the content is in the file
    // before it is read.
    std::ofstream(files.back(), std::ios::binary) << content;
    expected.push_back(tolmek::file_fingerprint(std::string_view(content)));
  }
  EXPECT_EQ(tolmek::fingerprint_files(files), expected);
  EXPECT_TRUE(tolmek::fingerprint_files({}).empty());
  fs::remove_all(folder);
}

// Files are read in pieces and hashed four side by side: lengths on both sides of a piece's end,
// in an order that puts the lanes out of step, give the same fingerprints as one pass in memory.
TEST(FingerprintFiles, PiecesAndLanesOutOfStepGiveTheOnePassValue) {
  const fs::path folder = fs::temp_directory_path() / ("tolmek-pieces-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Taken from the code under test, so the lengths below stay on the edges when the piece size
  // changes.
  constexpr size_t piece = tolmek::kFingerprintPiece;
  // The first four files differ most: two pieces, none, four pieces and a single byte. Lanes
  // started together therefore run dry at different times and must take up new files without
  // mixing their states. The rest covers exact multiples and one byte less or more than a piece.
  const size_t sizes[] = {piece + 1, 0, 3 * piece + 17, 1, piece, piece - 1, 2 * piece, 5, 7 * piece / 2, 64};
  // The fixed seed gives the same bytes in every run, so a failure can be repeated. Varied bytes
  // also reveal pieces that are swapped or read twice, which a uniform filling could hide.
  std::mt19937 random(7);
  std::vector<fs::path> files;
  std::vector<std::optional<std::string>> expected;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string content(sizes[i], '\0');
    for (char& c : content) c = static_cast<char>(random());
    files.push_back(folder / ("f" + std::to_string(i)));
    std::ofstream(files.back(), std::ios::binary) << content;
    expected.push_back(tolmek::file_fingerprint(std::string_view(content)));
  }
  // The missing file comes last, so the error list has to reach to the end: one text per file,
  // empty for a file that was read.
  files.push_back(folder / "missing");
  expected.push_back(std::nullopt);
  std::vector<std::string> errors;
  EXPECT_EQ(tolmek::fingerprint_files(files, &errors), expected);
  ASSERT_EQ(errors.size(), files.size());
  EXPECT_TRUE(errors.front().empty());
  EXPECT_FALSE(errors.back().empty());
  fs::remove_all(folder);
}

}  // namespace
