// Listing a receipt inbox, fingerprints included, against reading the same files with `cat`: the
// processor time (user and system, all threads of the listing; the `cat` process as its parent
// sees it) that each spends on the same bytes. The listing should cost at most 1.2 times what
// `cat` does. Warm: the files are in the page cache. Cold: each file's cached pages are dropped
// (only this benchmark's own files) before every run, so both read from the disk.
//
// The inboxes are made once in a temporary folder and removed at the end: 1,000 receipts of
// 200 KB, and one scan of 20 MB (a single file is hashed on one lane: the figure shows that cost).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "common/file_names.hpp"
#include "vault/receipt_inbox.hpp"
#include "vault/vault_commands.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Inbox {
  fs::path root;
  std::vector<fs::path> files;
  int64_t bytes = 0;

  Inbox(int count, size_t size) {
    root = fs::temp_directory_path() /
           ("tolmek-vault-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    const fs::path folder = root / "belege" / "eingang";
    fs::create_directories(folder);
    std::mt19937_64 random(42);
    std::string content(size, '\0');
    for (int i = 0; i < count; ++i) {
      for (char& c : content) c = static_cast<char>(random());
      files.push_back(folder / ("beleg-" + std::to_string(i) + ".pdf"));
      std::ofstream(files.back(), std::ios::binary).write(content.data(), static_cast<std::streamsize>(size));
      bytes += static_cast<int64_t>(size);
    }
    ::sync();  // written pages are clean, so a cold run can drop them
  }
  ~Inbox() { fs::remove_all(root); }

  // Drops the cached pages of these files (nobody else's), so the next read goes to the disk.
  void drop_cache() const {
    for (const fs::path& file : files) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
};

Inbox& inbox(int count, size_t size) {
  static std::map<std::pair<int, size_t>, std::unique_ptr<Inbox>> made;
  auto& slot = made[{count, size}];
  if (!slot) slot = std::make_unique<Inbox>(count, size);
  return *slot;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double own_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `cat` of all files into /dev/null, one process, as a user would read them; its processor time.
double cat_cpu_seconds(const Inbox& box, bool& failed) {
  std::vector<std::string> args = {"cat"};
  for (const fs::path& file : box.files) args.push_back(file.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = ::posix_spawnp(&child, "cat", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    failed = true;
    return 0;
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One run of each per iteration, one after the other, so that a busy machine weighs on both
// alike. Arguments: file count, file size, cold (1) or warm (0).
void BM_ListingAgainstCat(benchmark::State& state) {
  const Inbox& box = inbox(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  const bool cold = state.range(2) != 0;
  const tolmek::AppHandle app;
  const std::string root = box.root.string();
  const std::vector<std::string> none;  // every file is new
  double listing = 0, cat = 0;
  for (auto _ : state) {
    if (cold) box.drop_cache();
    const double before = own_cpu_seconds();
    auto listed = tolmek::list_receipt_inbox_files(app, root, std::nullopt, none);
    listing += own_cpu_seconds() - before;
    if (!listed.ok() || listed->size() != box.files.size()) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listed);

    if (cold) box.drop_cache();
    bool failed = false;
    cat += cat_cpu_seconds(box, failed);
    if (failed) state.SkipWithError("cat failed");
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["listing_cpu_ms"] = listing / runs * 1e3;
  state.counters["cat_cpu_ms"] = cat / runs * 1e3;
  state.counters["listing_per_cat"] = cat > 0 ? listing / cat : 0;
  state.SetBytesProcessed(state.iterations() * box.bytes);
}

// Reading the same files in this process, one after another into one reused buffer, without
// hashing: what reading alone costs when no process starts and no buffer is mapped per file.
void BM_ReadInboxFiles(benchmark::State& state) {
  const Inbox& box = inbox(1000, 200 * 1000);
  std::string buffer;
  for (auto _ : state) {
    size_t total = 0;
    for (const fs::path& file : box.files) {
      if (tolmek::read_whole_file(file, buffer)) state.SkipWithError("read failed");
      total += buffer.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * box.bytes);
}

// The hash over one file in memory, one chain, and four chains side by side.
void BM_FileFingerprint(benchmark::State& state) {
  const std::string bytes(200 * 1000, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(tolmek::file_fingerprint(std::string_view(bytes)));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_FingerprintFourChains(benchmark::State& state) {
  const std::string bytes(4 * 200 * 1000, 'x');
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const at[4] = {data, data + 200'000, data + 400'000, data + 600'000};
  for (auto _ : state) {
    uint64_t hashes[4] = {tolmek::kFnv64OffsetBasis, tolmek::kFnv64OffsetBasis, tolmek::kFnv64OffsetBasis,
                          tolmek::kFnv64OffsetBasis};
    tolmek::fnv1a64_four(at, 200'000, hashes);
    benchmark::DoNotOptimize(hashes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(BM_ListingAgainstCat)
    ->ArgNames({"files", "size", "cold"})
    ->Args({1000, 200 * 1000, 0})
    ->Args({1000, 200 * 1000, 1})
    ->Args({1, 20 * 1000 * 1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ReadInboxFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileFingerprint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FingerprintFourChains)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
