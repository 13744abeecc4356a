// Helper of the crash-safety test, built without sanitizers so that hundreds of multi-megabyte
// saves fit into seconds. `save FOLDER ROUND` saves the values of ROUND, ROUND+1, ... in a loop
// and reports on standard output, before and after each save, the round as 'S'/'D' records;
// `load FOLDER` loads the snapshot as a new process would and prints "<round> ok" when the values
// are exactly those of one round, "<round> mismatch" when not, or "failed: <message>".
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "store/snapshot.hpp"

namespace {

// The values of save number `round`: 1.5 to 3 MB that differ from round to round, a counter, a
// short text with the escaped characters, and a key that exists only in odd rounds (a save
// replaces the values whole).
tolmek::TextMap values_of_round(uint64_t round) {
  const std::string pattern = "Beleg " + std::to_string(round) + ": Müller & Söhne GmbH, 12,50 €, \"bezahlt\"\n";
  const size_t size = 1'500'000 + (round * 7919u) % 1'500'000;
  std::string blob;
  blob.reserve(2 * size);
  blob = pattern;
  while (blob.size() < size) blob += blob;
  blob.resize(size / pattern.size() * pattern.size());  // whole patterns: no character is cut
  tolmek::TextMap values{{"tolmek-counter", std::to_string(round)}, {"ustva-vardon-data-v1", std::move(blob)}};
  if (round % 2) values["tolmek-odd"] = "ja";
  return values;
}

struct Report {
  char kind;  // 'S': the save of `round` starts; 'D': it returned
  uint64_t round;
};

int save_forever(const tolmek::AppHandle& app, uint64_t first_round) {
  for (uint64_t round = first_round; round < first_round + 100000; ++round) {
    tolmek::TextMap values = values_of_round(round);
    Report started{'S', round};
    if (::write(STDOUT_FILENO, &started, sizeof started) != sizeof started) return 3;
    auto saved = tolmek::save_desktop_storage_snapshot(app, std::move(values));
    if (!saved) {
      std::fprintf(stderr, "%s\n", saved.message().c_str());
      return 4;
    }
    Report done{'D', round};
    if (::write(STDOUT_FILENO, &done, sizeof done) != sizeof done) return 3;
  }
  return 0;
}

int load_and_check(const tolmek::AppHandle& app) {
  auto loaded = tolmek::load_desktop_storage_snapshot(app, {});
  if (!loaded) {
    std::printf("failed: %s\n", loaded.message().c_str());
    return 1;
  }
  const auto counter = loaded->values.find("tolmek-counter");
  if (counter == loaded->values.end()) {
    std::printf("failed: no counter\n");
    return 1;
  }
  const uint64_t round = std::stoull(counter->second);
  std::printf("%llu %s\n", static_cast<unsigned long long>(round),
              loaded->values == values_of_round(round) ? "ok" : "mismatch");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  tolmek::AppHandle app;
  app.roaming_data_dir = argv[2];
  if (std::strcmp(argv[1], "save") == 0 && argc == 4) return save_forever(app, std::stoull(argv[3]));
  if (std::strcmp(argv[1], "load") == 0) return load_and_check(app);
  return 2;
}
