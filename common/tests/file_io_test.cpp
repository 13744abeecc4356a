#include "common/file_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/tests/test_folders.hpp"

namespace {

namespace fs = std::filesystem;
using tolmek::testing::file_contents;
using tolmek::testing::put_file;

// Bytes that show a shifted or dropped block: no two mebibytes alike.
std::string varied_bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
  return bytes;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = tolmek::testing::fresh_test_folder("tolmek-file-io-"); }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Both readers, on regular files and on a pipe whose size is unknown beforehand, so that the
// buffer grows several times while it is read.
TEST_F(FileIo, BothReadersGiveTheWholeFile) {
  const std::string large = varied_bytes((5 << 20) + 3);
  put_file(folder_ / "leer", "");
  put_file(folder_ / "klein", std::string("%PDF\0\xFF", 6));
  put_file(folder_ / "gross", large);
  ASSERT_EQ(::mkfifo((folder_ / "rohr").c_str(), 0600), 0);

  struct Case {
    const char* name;
    const std::string* expected;
  };
  const std::string empty, small("%PDF\0\xFF", 6);
  // The pipe comes first, while the buffers are still small.
  const Case cases[] = {{"rohr", &large}, {"gross", &large}, {"klein", &small}, {"leer", &empty}};
  tolmek::FileBytes reused;  // read again and again, from large to small
  std::string reused_text = "old text";
  for (const Case& c : cases) {
    for (int reader = 0; reader < 2; ++reader) {
      std::thread feeder;
      if (std::string(c.name) == "rohr") feeder = std::thread([&] { put_file(folder_ / "rohr", large); });
      std::error_code error;
      std::string got;
      if (reader == 0) {
        error = reused.read(folder_ / c.name);
        got = std::string(reused.view());
      } else {
        error = tolmek::read_whole_file(folder_ / c.name, reused_text);
        got = reused_text;
      }
      if (feeder.joinable()) feeder.join();
      EXPECT_FALSE(error) << c.name << ": " << error.message();
      EXPECT_TRUE(got == *c.expected) << c.name << " reader " << reader << ": " << got.size() << " bytes";
    }
  }

  for (const auto& [path, code] : {std::pair{folder_, EISDIR}, std::pair{folder_ / "fehlt", ENOENT}}) {
    tolmek::FileBytes bytes;
    std::string text;
    EXPECT_EQ(bytes.read(path).value(), code) << path;
    EXPECT_TRUE(bytes.view().empty());
    EXPECT_EQ(tolmek::read_whole_file(path, text).value(), code) << path;
  }
}

TEST_F(FileIo, WrittenFilesHoldAllPiecesWithTheirModes) {
  const fs::path file = folder_ / "datei";
  const mode_t old_mask = ::umask(022);
  ASSERT_FALSE(tolmek::write_file_flushed(file, tolmek::FileAccess::umask, [](const tolmek::TextSink& sink) {
    sink("ein");
    sink("");
    sink(" Text");
  }));
  EXPECT_EQ(file_contents(file), "ein Text");
  EXPECT_EQ(mode_of(file), 0644u);

  // Owner only, whatever the umask and whatever mode the file had before.
  ::umask(0);
  fs::permissions(file, fs::perms::all);
  ASSERT_FALSE(tolmek::write_file_flushed(file, tolmek::FileAccess::owner_only,
                                          [](const tolmek::TextSink& sink) { sink("kurz"); }));
  EXPECT_EQ(file_contents(file), "kurz");
  EXPECT_EQ(mode_of(file), 0600u);
  const fs::path fresh = folder_ / "neu";
  ASSERT_FALSE(tolmek::write_file_flushed(fresh, tolmek::FileAccess::owner_only,
                                          [](const tolmek::TextSink& sink) { sink("x"); }));
  EXPECT_EQ(mode_of(fresh), 0600u);
  ::umask(old_mask);

  EXPECT_EQ(tolmek::write_file_flushed(folder_ / "fehlt" / "datei", tolmek::FileAccess::owner_only,
                                       [](const tolmek::TextSink& sink) { sink("x"); })
                .value(),
            ENOENT);

  // Pieces larger and smaller than the stretches that are sent to the disk ahead of the flush,
  // ending in every position relative to them: nothing shifted, dropped or doubled.
  const std::string large = varied_bytes((13 << 20) + 5);
  ASSERT_FALSE(tolmek::write_file_flushed(file, tolmek::FileAccess::owner_only, [&](const tolmek::TextSink& sink) {
    const size_t cuts[] = {3, (4 << 20) - 3, (4 << 20) + 1, 7 << 20, (13 << 20) + 5};
    size_t at = 0;
    for (const size_t cut : cuts) {
      sink(std::string_view(large).substr(at, cut - at));
      at = cut;
    }
  }));
  EXPECT_TRUE(file_contents(file) == large);
}

// The name goes at once, a link as the link itself; a missing name is the system's error.
TEST_F(FileIo, RemovingAFileWhoseBlocksAreFreedLater) {
  const fs::path file = folder_ / "alt";
  const fs::path target = folder_ / "ziel";
  const fs::path link = folder_ / "verweis";
  put_file(file, varied_bytes(3 << 20));
  put_file(target, "bleibt");
  fs::create_symlink(target, link);
  EXPECT_FALSE(tolmek::remove_file_freeing_later(file));
  EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
  EXPECT_FALSE(tolmek::remove_file_freeing_later(link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(file_contents(target), "bleibt");
  EXPECT_EQ(tolmek::remove_file_freeing_later(file).value(), ENOENT);
}

}  // namespace
