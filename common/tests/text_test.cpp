#include "common/text.hpp"

#include <gtest/gtest.h>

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
