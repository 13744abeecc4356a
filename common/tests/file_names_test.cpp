#include "common/file_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(FolderSlug, Table) {
  const Case cases[] = {
      {"Müller & Söhne GmbH", "mueller-soehne-gmbh"},
      {"  --Café__Bar--  ", "caf-bar"},
      {"Straße", "strasse"},
      {"ÄÖÜ äöü ß", "aeoeue-aeoeue-ss"},
      {"Gasthaus Zur Linde e.K.", "gasthaus-zur-linde-e-k"},
      {"Élan Vital", "lan-vital"},
      {"März", "maerz"},
      {"Kasse 1", "kasse-1"},
      {"ẞ Groß", "gross"},
      {"\t\u00A0Kiosk\u3000", "kiosk"},
      {"a\xFF" "b", "a-b"},  // an ill-formed byte is a separator
      {"!!!", ""},
      {"", ""},
      {std::string(59, 'a') + " b", std::string(59, 'a') + "-"},
      {std::string(70, 'x'), std::string(60, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(tolmek::folder_slug(c.input), c.expected) << c.input;
}

TEST(SafeFileName, Table) {
  const Case cases[] = {
      {"Rechnung März 2024.PDF", "rechnung-maerz-2024.pdf"},
      {"a/b\\c.txt", "a-b-c.txt"},
      {"  x  ", "x"},
      // Umlauts of either case and "ß" are spelt out as in a folder name; other letters are not.
      {"Ärger.pdf", "aerger.pdf"},
      {"Ä.png", "ae.png"},
      {"ÖL ÜBER STRAẞE.pdf", "oel-ueber-stra-e.pdf"},
      {"Grüße.jpg", "gruesse.jpg"},
      {"Café.pdf", "caf-.pdf"},
      // Direction controls are dropped, so the name cannot show other than it is.
      {"rechnung\u202Efdp.exe", "rechnungfdp.exe"},
      {"\u2067beleg\u2069\u200F.pdf", "beleg.pdf"},
      {"\u202E", "datei"},
      {"__init__.py", "__init__.py"},
      {"Beleg (1).jpeg", "beleg--1-.jpeg"},
      {"../../etc/passwd", "..-..-etc-passwd"},
      {"..", ".."},
      {"", "datei"},
      {"---", "datei"},
      {"äöü", "aeoeue"},
      {"éèê", "datei"},
      {"\xC3(", "datei"},  // one "-" per ill-formed unit, then trimmed
      {std::string(90, 'x') + ".pdf", std::string(80, 'x')},
      {std::string(79, 'x') + " .pdf", std::string(79, 'x') + "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(tolmek::safe_file_name(c.input), c.expected) << c.input;
}

TEST(FileFingerprint, PublishedVectorsAndTheByteCount) {
  const Case cases[] = {
      {"", "0-cbf29ce484222325"},
      {"a", "1-af63dc4c8601ec8c"},
      {"b", "1-af63df4c8601f1a5"},
      {"abc", "3-e71fa2190541574b"},
      {"foobar", "6-85944171f73967e8"},
      {"chongo was here!\n", "17-46810940eff5f915"},
  };
  for (const Case& c : cases) EXPECT_EQ(tolmek::file_fingerprint(std::string_view(c.input)), c.expected) << c.input;

  const std::vector<uint8_t> bytes = {'a', 'b', 'c'};
  EXPECT_EQ(tolmek::file_fingerprint(std::span<const uint8_t>(bytes)), "3-e71fa2190541574b");
  // Continuing the hash over a second part gives the hash of the whole.
  EXPECT_EQ(tolmek::fnv1a64(std::span(bytes).subspan(1), tolmek::fnv1a64(std::span(bytes).first(1))),
            0xe71fa2190541574bULL);
  // Four chains side by side give what four single chains give.
  const std::string parts[4] = {"abcdef", "foobar", std::string(6, '\0'), "\xFF\xFE\x80zzz"};
  const uint8_t* at[4];
  uint64_t states[4] = {tolmek::kFnv64OffsetBasis, tolmek::kFnv64OffsetBasis, 7, 0};
  uint64_t expected[4];
  for (int k = 0; k < 4; ++k) {
    at[k] = reinterpret_cast<const uint8_t*>(parts[k].data());
    expected[k] = tolmek::fnv1a64(std::span(at[k], 6), states[k]);
  }
  tolmek::fnv1a64_four(at, 6, states);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(states[k], expected[k]) << k;
  EXPECT_EQ(tolmek::fingerprint_text(6, states[1]), "6-85944171f73967e8");

  // Zero bytes are hashed like any other, and the count is the whole length.
  EXPECT_EQ(tolmek::file_fingerprint(std::string_view("\0\0", 2)).substr(0, 2), "2-");
  EXPECT_NE(tolmek::file_fingerprint(std::string_view("\0", 1)), tolmek::file_fingerprint(std::string_view("\0\0", 2)));
}

}  // namespace
