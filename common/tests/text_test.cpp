#include "common/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(WhiteSpace, TrimsTheUnicodeSetAndNothingElse) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"  \t\n\r\v\f", ""},
      {"\u00A0C:\\Daten\u3000", "C:\\Daten"},
      {"\u2000\u200A\u2028\u2029\u202F\u205F\u1680\u0085x y\u00A0", "x y"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not White_Space
      {"\xFFx \xFF", "\xFFx \xFF"},          // invalid UTF-8 is kept as it is
      {"\xE2\x80", "\xE2\x80"},              // a cut-off sequence is not white space
      {"äöü €", "äöü €"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolmek::trim_white_space(c.in), c.out) << c.in;
}

}  // namespace

namespace {

TEST(Utf8, IllFormedSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Beleg März €.pdf", "Beleg März €.pdf"},
      {"a\xFF" "b", "a\uFFFD" "b"},
      {"\xE2\x82", "\uFFFD"},                // a cut-off character is one unit
      {"\xE2\x82x", "\uFFFDx"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate: no valid prefix
      {"\xC0\xAF", "\uFFFD\uFFFD"},          // an overlong "/"
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(tolmek::valid_utf8(c.in), c.out) << c.in;
  EXPECT_EQ(tolmek::path_to_string(std::filesystem::path("/tmp/x\xFFy/Rechnung.pdf")), "/tmp/x\uFFFDy/Rechnung.pdf");
}

TEST(WhiteSpace, BlankIsEmptyOrWhiteSpaceOnly) {
  EXPECT_TRUE(tolmek::is_blank(""));
  EXPECT_TRUE(tolmek::is_blank(" \t\u3000\u00A0"));
  EXPECT_FALSE(tolmek::is_blank(" a "));
  EXPECT_FALSE(tolmek::is_blank("\u200B"));
}

}  // namespace
