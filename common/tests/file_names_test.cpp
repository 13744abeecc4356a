#include "common/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafeFileName, KeepsLowerAsciiAndReplacesEveryOtherCharacterByOneDash) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Rechnung März 2024.PDF", "rechnung-m-rz-2024.pdf"},
      {"a/b\\c.txt", "a-b-c.txt"},
      {"  x  ", "x"},
      {"Ärger.pdf", "rger.pdf"},
      {"__init__.py", "__init__.py"},
      {"Beleg (1).jpeg", "beleg--1-.jpeg"},
      {"", "datei"},
      {"---", "datei"},
      {"äöü", "datei"},
      {"€uro.csv", "uro.csv"},                   // a three-byte character is one "-"
      {"a\xFF\xFE" "b", "a--b"},                 // each ill-formed byte is one character
      {"a\xE2\x82" "b", "a-b"},                  // a cut-off sequence is one character
      {"..", ".."},
      {"../../etc/passwd", "..-..-etc-passwd"},
      {std::string(90, 'x') + ".pdf", std::string(80, 'x')},
      {std::string(79, 'y') + "-z", std::string(79, 'y') + "-"},  // the cut may leave a "-" at the end
      {"-" + std::string(80, 'q') + "-", std::string(80, 'q')},   // trimmed before the cut
  };
  for (const auto& c : cases) EXPECT_EQ(tolmek::safe_file_name(c.in), c.out) << c.in;
}

}  // namespace
