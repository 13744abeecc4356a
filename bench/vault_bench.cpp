// Listing a receipt inbox of 1,000 files of 200 KB, fingerprints included, against reading the
// same files with `cat` (both with the files in the page cache). The listing should take at most
// 1.5 times as long as `cat`. The inbox is made once in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/file_names.hpp"
#include "vault/receipt_inbox.hpp"
#include "vault/vault_commands.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr size_t kFileSize = 200 * 1000;

struct Inbox {
  fs::path root;
  std::vector<fs::path> files;

  Inbox() {
    root = fs::temp_directory_path() / ("tolmek-vault-bench-" + std::to_string(::getpid()));
    const fs::path folder = root / "belege" / "eingang";
    fs::create_directories(folder);
    std::mt19937_64 random(42);
    std::string bytes(kFileSize, '\0');
    for (int i = 0; i < kFiles; ++i) {
      for (char& c : bytes) c = static_cast<char>(random());
      files.push_back(folder / ("beleg-" + std::to_string(i) + ".pdf"));
      std::ofstream(files.back(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  ~Inbox() { fs::remove_all(root); }
};

Inbox& inbox() {
  static Inbox made;
  return made;
}

void BM_ListReceiptInbox(benchmark::State& state) {
  const tolmek::AppHandle app;
  const std::string root = inbox().root.string();
  const std::vector<std::string> none;  // every file is new
  for (auto _ : state) {
    auto listed = tolmek::list_receipt_inbox_files(app, root, std::nullopt, none);
    if (!listed.ok() || listed->size() != kFiles) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listed);
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}

// `cat` of all files into /dev/null, one process, as a user would read them.
void BM_CatInbox(benchmark::State& state) {
  std::vector<std::string> args = {"cat"};
  for (const fs::path& file : inbox().files) args.push_back(file.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t child = 0;
    if (::posix_spawnp(&child, "cat", &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cat could not be started");
      break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("cat failed");
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}

// Reading the same files in this process, one after another into one reused buffer, without
// hashing: what reading alone costs when no process starts and no buffer is mapped per file.
void BM_ReadInboxFiles(benchmark::State& state) {
  std::string buffer;
  for (auto _ : state) {
    size_t total = 0;
    for (const fs::path& file : inbox().files) {
      if (tolmek::read_whole_file(file, buffer)) state.SkipWithError("read failed");
      total += buffer.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}

// The hash alone over one file in memory, for the share of the listing it takes.
void BM_FileFingerprint(benchmark::State& state) {
  std::string bytes(kFileSize, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(tolmek::file_fingerprint(std::string_view(bytes)));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileSize));
}

}  // namespace

BENCHMARK(BM_CatInbox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadInboxFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListReceiptInbox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileFingerprint)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
