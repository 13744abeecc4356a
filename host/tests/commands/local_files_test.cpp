/*
 * Checks through the router which paths the command for reading a local file answers with bytes
 * and which it turns down. One table pairs a path with the whole expected JSON answer, so the byte
 * list and the error text are both pinned.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/json_writer.hpp"
#include "host/router.hpp"
#include "services/tests/test_env.hpp"

namespace {

namespace fs = std::filesystem;

// The callback fills a local string by reference, so this works only while the router answers
// before invoke_router returns; a later answer would write to a dead string.
std::string read_back(const fs::path& path) {
  std::string envelope;
  tolmek::invoke_router({}, {"read_local_binary_file", "{\"path\":" + tolmek::json_string(path.string()) + "}", false},
                        [&](tolmek::CommandAnswer answer) { envelope = tolmek::answer_envelope(answer); });
  return envelope;
}

TEST(ReadLocalBinaryFile, GivesTheBytesOfFilesAndOfNothingElse) {
  tolmek::testing::TempDir temp;
  const fs::path folder = temp.path() / "Mein Eingang";
  fs::create_directories(folder);
  // The explicit length 7 is needed because the content holds a NUL; it gives the bytes 37, 80,
  // 68, 70, 0, 255, 10 expected below.
  tolmek::testing::write_file(folder / "beleg.pdf", std::string("%PDF\0\xFF\n", 7));
  tolmek::testing::write_file(folder / "leer.jpg", "");
  fs::create_symlink(folder / "beleg.pdf", folder / "verweis.pdf");
  fs::create_symlink(folder, temp.path() / "ordner-verweis");
  fs::create_symlink(folder / "fehlt.pdf", folder / "ins-leere.pdf");
  ASSERT_EQ(::mkfifo((folder / "rohr").c_str(), 0600), 0);

  const std::string not_found = R"({"ok":false,"error":"Lokale Datei wurde nicht gefunden."})";
  struct Case {
    fs::path path;
    std::string envelope;
  };
  const Case cases[] = {
      {folder / "beleg.pdf", R"({"ok":true,"value":[37,80,68,70,0,255,10]})"},
      {folder / "leer.jpg", R"({"ok":true,"value":[]})"},
      {folder / "verweis.pdf", R"({"ok":true,"value":[37,80,68,70,0,255,10]})"},
      {folder, not_found},
      {temp.path() / "ordner-verweis", not_found},
      {folder / "fehlt.pdf", not_found},
      {folder / "ins-leere.pdf", not_found},
      {folder / "beleg.pdf" / "x", not_found},
      {"", not_found},
      {folder / "rohr", not_found},  // a pipe would never end
      {"/dev/zero", not_found},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back(c.path), c.envelope) << c.path;
}

}  // namespace
