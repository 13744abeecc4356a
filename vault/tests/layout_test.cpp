/*
 * Pins down the path rules of the vault: which root an argument yields, which folders are made
 * under it, where a receipt folder lies for a given context, and how two paths are compared. The
 * root and folder checks work on real directories below the paths of the VaultTest fixture; the
 * receipt and path checks only compare names and touch no disk. Failures are recognised by their
 * German message, in full or by its fixed beginning.
 */
#include "vault/layout.hpp"

#include "vault/tests/vault_test_support.hpp"

namespace {

using tolmek::ReceiptFolderContext;
using tolmek::testing::VaultTest;
namespace fs = std::filesystem;

TEST_F(VaultTest, RootIsTheTrimmedArgumentOrTheDefaultFolder) {
  const fs::path default_root = home_ / "share" / "de.tolmek.desktop" / "TOLMEK";
  // Blank arguments count as no argument. U+00A0 and U+3000 take several bytes in UTF-8, so
  // trimming that looks at single ASCII characters would leave them and turn the last value into a
  // folder name.
  const std::optional<std::string> defaults[] = {std::nullopt, "", "   ", "\t\u00A0\u3000\n"};
  for (const auto& arg : defaults) {
    auto root = tolmek::resolve_vault_root(app_, arg);
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(*root, default_root);
  }
  // Only the ends are trimmed, here two plain spaces in front and a space plus U+2003 behind; the
  // backslash inside comes back as it was typed.
  auto given = tolmek::resolve_vault_root(app_, std::string("  D:\\Buchhaltung \u2003"));
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given->string(), "D:\\Buchhaltung");
  EXPECT_FALSE(fs::exists(default_root));  // nothing is created

  // A default-made handle has no data folder, so the default root fails. The same handle must
  // still accept "/x", which means a given root may not depend on that lookup.
  tolmek::AppHandle homeless;
  auto none = tolmek::resolve_vault_root(homeless, std::nullopt);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message(), "Lokaler App-Datenordner konnte nicht ermittelt werden: unknown path");
  EXPECT_TRUE(tolmek::resolve_vault_root(homeless, std::string("/x")).ok());
}

TEST_F(VaultTest, EnsureFoldersCreatesParentsAndChangesNothingOnACompleteTree) {
  const fs::path deep = root_ / "a" / "b";
  ASSERT_TRUE(tolmek::ensure_vault_folders(deep).ok());
  const auto created = tree(deep);
  // The exact comparison also shows that no marker or index file is written here. The list is in
  // alphabetical order, not in the order of creation.
  EXPECT_EQ(created, (std::vector<std::string>{"backups", "belege", "belege/eingang", "belege/fehler",
                                               "belege/verarbeitet", "exporte", "kontoauszuege", "logos",
                                               "office"}));
  put(deep / "logos" / "x.png", "x");
  ASSERT_TRUE(tolmek::ensure_vault_folders(deep).ok());
  EXPECT_EQ(contents(deep / "logos" / "x.png"), "x");
}

TEST_F(VaultTest, EnsureFoldersStopsAtTheFirstFolderThatCannotBeMade) {
  // "logos" sits in the middle of the folder order, so one obstacle shows both halves: the six
  // folders before it stay, without a rollback, and "exporte" and "backups" after it are not
  // attempted.
  put(root_ / "logos", "a file in place of the folder");
  auto outcome = tolmek::ensure_vault_folders(root_);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.message(), "Unterordner 'logos' konnte nicht angelegt werden: Not a directory");
  for (const char* made : {"belege", "belege/eingang", "belege/verarbeitet", "belege/fehler", "kontoauszuege", "office"})
    EXPECT_TRUE(fs::is_directory(root_ / made)) << made;
  EXPECT_FALSE(fs::exists(root_ / "exporte"));
  EXPECT_FALSE(fs::exists(root_ / "backups"));

  const fs::path root_is_file = home_ / "datei";
  put(root_is_file, "x");
  auto root_failed = tolmek::ensure_vault_folders(root_is_file);
  ASSERT_FALSE(root_failed.ok());
  // rfind with start 0 can match at the very beginning only, so this is a prefix test that leaves
  // the system's own text open.
  EXPECT_EQ(root_failed.message().rfind("Datenordner konnte nicht angelegt werden: ", 0), 0u) << root_failed.message();
}

TEST(ReceiptFolder, Table) {
  const ReceiptFolderContext march{"b-1", "Müller & Söhne GmbH", 2024, 3, "März"};
  // Each changed row starts from its own copy of march, so no row sees the change of another.
  auto with = [&](auto change) {
    ReceiptFolderContext context = march;
    change(context);
    return std::optional<ReceiptFolderContext>(context);
  };
  struct Case {
    std::optional<ReceiptFolderContext> context;
    std::string_view leaf;
    std::string expected;
  };
  // Months are clamped to 1 to 12: 0 gives 01, while 13 and 255 give 12. The label is taken as
  // given, hence 12-maerz, and is dropped with its hyphen when nothing usable is left of it. A
  // name like "!!!" falls back to the id, and an id like "../.." to "betrieb", so no parent step
  // enters the path. Years are neither padded nor clamped.
  const Case cases[] = {
      {std::nullopt, "eingang", "belege/eingang"},
      {std::nullopt, "fehler", "belege/fehler"},
      {march, "verarbeitet", "betriebe/mueller-soehne-gmbh/belege/verarbeitet/2024/03-maerz"},
      {with([](auto& c) { c.month = 0; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/2024/01-maerz"},
      {with([](auto& c) { c.month = 12; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/2024/12-maerz"},
      {with([](auto& c) { c.month = 13; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/2024/12-maerz"},
      {with([](auto& c) { c.month = 255; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/2024/12-maerz"},
      {with([](auto& c) { c.month_label = ""; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/2024/03"},
      {with([](auto& c) { c.month_label = "???"; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/2024/03"},
      {with([](auto& c) { c.business_name = "!!!"; c.business_id = "Kasse 1"; }), "fehler",
       "betriebe/kasse-1/belege/fehler/2024/03-maerz"},
      {with([](auto& c) { c.business_name = "!!!"; c.business_id = "../.."; }), "fehler",
       "betriebe/betrieb/belege/fehler/2024/03-maerz"},
      {with([](auto& c) { c.year = -1; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/-1/03-maerz"},
      {with([](auto& c) { c.year = 0; c.month = 10; }), "eingang", "betriebe/mueller-soehne-gmbh/belege/eingang/0/10-maerz"},
  };
  for (const Case& c : cases) EXPECT_EQ(tolmek::receipt_folder(c.context, c.leaf), c.expected) << c.expected;

  EXPECT_EQ(tolmek::processed_folder_path("/r", march), "/r/betriebe/mueller-soehne-gmbh/belege/verarbeitet/2024/03-maerz");
  EXPECT_EQ(tolmek::error_folder_path("/r/", std::nullopt), "/r/belege/fehler");
}

TEST(PathNames, ComparedAsPathsNotAsText) {
  EXPECT_EQ(tolmek::path_names("/a//b/./c/"), (std::vector<std::string>{"/", "a", "b", "c"}));
  // The ".." is kept as a name and not resolved, so a caller can still see that the path steps
  // back: ["belege", "..", "y"], not just ["y"].
  auto below = tolmek::names_below("/r/x", "/r//x/./belege/../y");
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(*below, (std::vector<std::string>{"belege", "..", "y"}));
  EXPECT_FALSE(tolmek::names_below("/r/x", "/r/xy/z").has_value());  // a sibling that begins alike
  EXPECT_FALSE(tolmek::names_below("/r/x", "r/x/z").has_value());
  // The folder itself gives an empty list, which differs from the missing value for a path outside
  // it.
  EXPECT_EQ(tolmek::names_below("/r/x", "/r/x/")->size(), 0u);
}

}  // namespace
