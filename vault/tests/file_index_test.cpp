/*
 * These tests pin down the index of stored files at three levels: its JSON text, the list of
 * entries in memory and the file `.tolmek-files.json` below a root folder. Text is parsed and
 * written back to show that several input forms end in one output form, byte for byte. The on-disk
 * tests run in a fixture that supplies `root_`, and they follow the cycle of load, add and load
 * again, where the loaded state decides what an add does with the old file. A failed write or a
 * damaged index must never cost the bytes already on disk.
 */
#include "vault/file_index.hpp"

#include "vault/tests/vault_test_support.hpp"

namespace {

using tolmek::IndexState;
using tolmek::LocalVaultFile;
using tolmek::testing::VaultTest;
namespace fs = std::filesystem;

// Binary mode keeps line ends as stored, so the comparison is byte for byte. A file that cannot be
// opened gives an empty string, which then fails against the expected text.
std::string golden(const char* name) {
  std::ifstream in(std::string(TOLMEK_VAULT_GOLDEN) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds an entry where tests vary just the id, path or fingerprint. The braces fill the members
// by position, so a reordered struct would put values in the wrong members. The default
// fingerprint "1-a" starts with the same number as the size, 1.
LocalVaultFile entry(std::string id, std::string rel_path = "office/x", std::optional<std::string> fingerprint = "1-a") {
  return {std::move(id), "document", "x", "text/plain", 1, "0", std::move(rel_path), "/abs", std::move(fingerprint)};
}

// Keeps order and duplicates, so comparing the result also checks where each entry stands.
std::vector<std::string> ids(const std::vector<LocalVaultFile>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

// One record with all nine keys. Tests wrap it in brackets for a valid index, or cut the text off
// after it for a damaged one.
const std::string kObject =
    R"({"id":"a","kind":"receipt","file_name":"f","mime_type":"m","size":5,"created_at":"c","rel_path":"r","absolute_path":"p","fingerprint":"5-x"})";

TEST(FileIndexText, ReadableAndDamagedFiles) {
  struct Case {
    std::string text;
    bool readable;
  };
  // A record may be an object or a nine-element array. An object may omit the fingerprint or carry
  // unknown keys, but the array needs its ninth element, if only as null: eight or ten elements
  // are refused. Sizes run up to 18446744073709551615, which is 2^64-1; one more is refused, as
  // are -1, 1.5, 1e2 and "0" in quotes. A known key given twice is damage even if one value is
  // null, and keys are case-sensitive, so "Id" does not stand in for "id". A byte order mark,
  // invalid UTF-8 or text after the closing bracket also spoils the whole file.
  const Case cases[] = {
      {"[]", true},
      {" \r\n\t[ ]\n\n", true},
      {"[" + kObject + "]", true},
      {"[" + kObject + "," + kObject + "]", true},  // nothing keeps an id from occurring twice
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":"c","rel_path":"r","absolute_path":"p"}])", true},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":"c","rel_path":"r","absolute_path":"p","fingerprint":null,"extra":{"x":[1]}}])", true},
      {R"([["a","k","f","m",18446744073709551615,"c","r","p",null]])", true},
      {R"([["a","k","f","m",0,"c","r","p","0-x"]])", true},
      // damaged
      {"", false},
      {"  \n", false},
      {"\xEF\xBB\xBF[]", false},
      {"[] []", false},
      {"[]x", false},
      {"{}", false},
      {"[null]", false},
      {R"(["a"])", false},
      {R"([1])", false},
      {R"([{"Id":"a","kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","id":null,"kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":"c","rel_path":"r","absolute_path":"p","fingerprint":null,"fingerprint":"x"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":"0","created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":-1,"created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":1.5,"created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":1e2,"created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":18446744073709551616,"created_at":"c","rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":null,"rel_path":"r","absolute_path":"p"}])", false},
      {R"([{"id":"a","kind":"k","file_name":"f","mime_type":"m","size":0,"created_at":"c","rel_path":"r","absolute_path":"p","fingerprint":5}])", false},
      {R"([["a","k","f","m",0,"c","r","p"]])", false},
      {R"([["a","k","f","m",0,"c","r","p",null,null]])", false},
      {"[{\"id\":\"\xFF\",\"kind\":\"k\",\"file_name\":\"f\",\"mime_type\":\"m\",\"size\":0,\"created_at\":\"c\",\"rel_path\":\"r\",\"absolute_path\":\"p\"}]", false},
      {"[" + kObject + ",]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tolmek::parse_vault_index(c.text).ok(), c.readable) << c.text;
}

TEST(FileIndexText, PrettyFormIsExactAndReadsBack) {
  // The first entry gathers what needs care in JSON: umlauts, quotes, backslashes, a tab, the
  // control character 1 and the largest 64-bit size. The second has empty strings, size 0 and no
  // fingerprint.
  const std::vector<LocalVaultFile> entries = {
      {"receipt-1709251200000-a1b2c3-rechnung-maerz.pdf", "receipt", "Rechnung März \"2024\".pdf", "application/pdf",
       18446744073709551615ULL, "2024-03-01T10:00:00.000Z",
       "betriebe/mueller-soehne-gmbh/belege/verarbeitet/2024/03-maerz/"
       "receipt-1709251200000-a1b2c3-rechnung-maerz.pdf-rechnung-m-rz-2024-.pdf",
       "C:\\Users\\Büro/TOLMEK/x\ty\x01", "3-e71fa2190541574b"},
      {"", "", "", "", 0, "", "", "", std::nullopt},
  };
  const std::string text = tolmek::vault_index_text(entries);
  EXPECT_EQ(text, golden("file-index.json"));
  EXPECT_EQ(tolmek::vault_index_text({}), "[]");

  auto back = tolmek::parse_vault_index(text);
  ASSERT_TRUE(back.ok()) << back.message();
  // The round trip is checked by writing the parsed entries again, which covers every written
  // field without comparing structs.
  EXPECT_EQ(tolmek::vault_index_text(*back), text);

  // The array form, a missing fingerprint and extra keys come back in the one written form.
  auto other = tolmek::parse_vault_index(
      R"([["a","k","f","m",1,"c","r","p",null],{"x":1,"id":"b","kind":"k","file_name":"f","mime_type":"m","size":2,"created_at":"c","rel_path":"r","absolute_path":"p"}])");
  ASSERT_TRUE(other.ok());
  // The key "x" is dropped, "id" comes first whatever the input order, and the absent fingerprint
  // of "b" is written as null, just like the explicit null of "a".
  EXPECT_EQ(tolmek::vault_index_text(*other),
            "[\n  {\n    \"id\": \"a\",\n    \"kind\": \"k\",\n    \"file_name\": \"f\",\n    \"mime_type\": \"m\",\n"
            "    \"size\": 1,\n    \"created_at\": \"c\",\n    \"rel_path\": \"r\",\n    \"absolute_path\": \"p\",\n"
            "    \"fingerprint\": null\n  },\n  {\n    \"id\": \"b\",\n    \"kind\": \"k\",\n    \"file_name\": \"f\",\n"
            "    \"mime_type\": \"m\",\n    \"size\": 2,\n    \"created_at\": \"c\",\n    \"rel_path\": \"r\",\n"
            "    \"absolute_path\": \"p\",\n    \"fingerprint\": null\n  }\n]");
}

TEST(FileIndexEntries, RemovalAndLookupCompareIdsByteForByte) {
  // "A" and "a " differ from "a" by case and by a trailing space, so any folding or trimming of
  // ids would show up here. The second "a" has its own path to tell the two apart.
  std::vector<LocalVaultFile> entries = {entry("a"), entry("A"), entry("a "), entry("b"), entry("a", "office/second")};
  EXPECT_EQ(tolmek::find_vault_entry(entries, "a")->rel_path, "office/x");  // the first of two
  EXPECT_EQ(tolmek::find_vault_entry(entries, "c"), nullptr);
  // Both entries with the id "a" go, and the rest keep their order. An id that does not occur,
  // such as "zzz" below, changes nothing.
  tolmek::remove_vault_entry_by_id(entries, "a");
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"A", "a ", "b"}));
  tolmek::remove_vault_entry_by_id(entries, "zzz");
  EXPECT_EQ(entries.size(), 3u);
}

TEST(FileIndexEntries, RelPathsThatLeaveTheRootNameNoFile) {
  const fs::path root = "/daten/root";
  EXPECT_EQ(tolmek::entry_file_path(root, "belege/verarbeitet/a.pdf"), fs::path("/daten/root/belege/verarbeitet/a.pdf"));
  // Dots inside a name are fine; only a whole component that is "." or ".." is refused.
  EXPECT_EQ(tolmek::entry_file_path(root, "a..b/.x/x."), fs::path("/daten/root/a..b/.x/x."));
  // An absolute path must be refused explicitly, because joining it to the root with the path
  // operator would discard the root. The last case passes its length, 7, since construction from a
  // plain literal would stop at the zero byte and leave just "a".
  const std::string bad_paths[] = {"", "/etc/passwd", "../../x", "belege/../../x", "a/./b", "a//b", "a/", "..",
                                ".", std::string("a\0/../x", 7)};
  for (const std::string& bad : bad_paths)
    EXPECT_FALSE(tolmek::entry_file_path(root, bad).has_value()) << bad;
}

TEST_F(VaultTest, LoadTellsMissingReadAndDamaged) {
  EXPECT_EQ(tolmek::load_vault_index(root_).state, IndexState::missing);  // not even the root
  fs::create_directories(root_);
  EXPECT_EQ(tolmek::load_vault_index(root_).state, IndexState::missing);
  put(root_ / ".tolmek-files.json", "[" + kObject + "]");
  auto read = tolmek::load_vault_index(root_);
  EXPECT_EQ(read.state, IndexState::read);
  EXPECT_EQ(ids(read.entries), std::vector<std::string>{"a"});
  // The closing bracket is missing, so the complete record inside does not make the file readable.
  put(root_ / ".tolmek-files.json", "[" + kObject);
  EXPECT_EQ(tolmek::load_vault_index(root_).state, IndexState::damaged);
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), "[" + kObject);  // looking changes nothing
  // The file has to go first, as a directory cannot be created in its place. A directory of that
  // name counts as damaged, not missing, because something does occupy the path.
  fs::remove(root_ / ".tolmek-files.json");
  fs::create_directories(root_ / ".tolmek-files.json");
  EXPECT_EQ(tolmek::load_vault_index(root_).state, IndexState::damaged);
}

TEST_F(VaultTest, WritesReplaceTheWholeFileAndLeaveNoTemporaryFile) {
  fs::create_directories(root_);
  ASSERT_TRUE(tolmek::write_vault_index(root_, {entry("a"), entry("b")}).ok());
  // The shorter second text would leave remains of the first if the file were overwritten without
  // being cut or replaced.
  ASSERT_TRUE(tolmek::write_vault_index(root_, {}).ok());
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), "[]");
  EXPECT_EQ(tree(root_), std::vector<std::string>{".tolmek-files.json"});

  // A write that fails leaves the index as it was.
  ASSERT_TRUE(tolmek::write_vault_index(root_, {entry("a")}).ok());
  const auto before = contents(root_ / ".tolmek-files.json");
  {
    // The inner block limits the lifetime of `full` to this one write. The message joins a fixed
    // German prefix to the system's text for the error.
    FullDiskFor full(".tolmek-files.json");
    auto failed = tolmek::write_vault_index(root_, {entry("b")});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.message(), "Dateiindex konnte nicht gespeichert werden: No space left on device");
  }
  EXPECT_EQ(tree(root_), std::vector<std::string>{".tolmek-files.json"});
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), before);

  // Writing does not create a missing root folder; it fails with the system's text instead.
  auto no_root = tolmek::write_vault_index(home_ / "fehlt", {});
  ASSERT_FALSE(no_root.ok());
  EXPECT_EQ(no_root.message(), "Dateiindex konnte nicht gespeichert werden: No such file or directory");
}

TEST_F(VaultTest, AddingRemovesEveryEntryOfTheIdAndAppends) {
  fs::create_directories(root_);
  // Writing keeps duplicate ids as given, which lets the test start with "x" at two places.
  ASSERT_TRUE(tolmek::write_vault_index(root_, {entry("x", "office/1"), entry("k"), entry("x", "office/2"), entry("m")}).ok());
  ASSERT_TRUE(tolmek::add_vault_entry(root_, tolmek::load_vault_index(root_), entry("x", "office/3")).ok());
  auto index = tolmek::load_vault_index(root_);
  // The new entry goes to the end, not to the place of the first one it replaces: x, k, x, m
  // becomes k, m, x.
  EXPECT_EQ(ids(index.entries), (std::vector<std::string>{"k", "m", "x"}));
  EXPECT_EQ(index.entries.back().rel_path, "office/3");
}

TEST_F(VaultTest, AddingToADamagedIndexKeepsTheDamagedFileUnderANewName) {
  fs::create_directories(root_);
  // The text breaks off inside a second record. The intact first record is not rescued: after the
  // add the index holds "neu" alone, and "a" survives only in the file set aside.
  const std::string damaged = "[" + kObject + ",{\"id\":";
  put(root_ / ".tolmek-files.json", damaged);
  ASSERT_TRUE(tolmek::add_vault_entry(root_, tolmek::load_vault_index(root_), entry("neu")).ok());
  EXPECT_EQ(ids(tolmek::load_vault_index(root_).entries), std::vector<std::string>{"neu"});

  // The end of the name set aside is not fixed, so the test searches by prefix; `rfind` with
  // position 0 tests for a match at the very start.
  std::vector<std::string> aside;
  for (const auto& name : tree(root_))
    if (name.rfind(".tolmek-files.json.damaged-", 0) == 0) aside.push_back(name);
  // This has to stop the test on failure, since `aside[0]` is read next.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(contents(root_ / aside[0]), damaged);

  // A second damage, in the same millisecond or later, never replaces the first one set aside.
  put(root_ / ".tolmek-files.json", "kaputt");
  ASSERT_TRUE(tolmek::add_vault_entry(root_, tolmek::load_vault_index(root_), entry("zwei")).ok());
  std::vector<std::string> kept;
  for (const auto& name : tree(root_))
    if (name.rfind(".tolmek-files.json.damaged-", 0) == 0) kept.push_back(*contents(root_ / name));
  // Sorting makes the result independent of the file names: "[" comes before "k" in byte order, so
  // the first damaged text precedes "kaputt".
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{damaged, "kaputt"}));
}

}  // namespace
