// Helper of the crash-safety test, built without sanitizers so that hundreds of multi-megabyte
// saves fit into seconds. `tolmek-snapshot-crash-helper FOLDER` first loads the snapshot in
// FOLDER as a new process does at start and reports what it found, then saves the values of the
// following rounds in a loop until it is killed. Its reports on standard output are records of a
// kind byte and a round: 'L' loaded round n with exactly that round's values, 'M' loaded round n
// with other values, 'F' the load failed (its message goes to standard error), 'S' the save of
// round n starts, 'D' it returned. The load is the router's, which may answer with the file's text
// as it stands; saves alternate between values as a map and values as the page sends them.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/json_writer.hpp"
#include "store/snapshot.hpp"

namespace {

// The values of save number `round`: 1 to 2.5 MB that differ from round to round, a counter, and
// a key that exists only in odd rounds (a save replaces the values whole). Round 0 has none.
tolmek::TextMap values_of_round(uint64_t round) {
  if (round == 0) return {};
  const std::string pattern = "Beleg " + std::to_string(round) + ": Müller & Söhne GmbH, 12,50 €, \"bezahlt\"\n";
  const size_t size = 1'000'000 + (round * 7919u) % 1'500'000;
  std::string blob;
  blob.reserve(2 * size);
  blob = pattern;
  while (blob.size() < size) blob += blob;
  blob.resize(size / pattern.size() * pattern.size());  // whole patterns: no character is cut
  tolmek::TextMap values{{"tolmek-counter", std::to_string(round)}, {"ustva-vardon-data-v1", std::move(blob)}};
  if (round % 2) values["tolmek-odd"] = "ja";
  return values;
}

// The values as the page's JSON writer sends them: the writer's own form.
std::string as_sent(const tolmek::TextMap& values) {
  std::string text = "{";
  for (const auto& [key, value] : values) {
    if (text.size() > 1) text += ',';
    tolmek::append_json_string(text, key);
    text += ':';
    tolmek::append_json_string(text, value);
  }
  return text + "}";
}

bool report(char kind, uint64_t round) {
  char record[16] = {kind};
  std::memcpy(record + 8, &round, sizeof round);
  return ::write(STDOUT_FILENO, record, sizeof record) == sizeof record;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tolmek::AppHandle app;
  app.roaming_data_dir = argv[1];

  auto text = tolmek::load_desktop_storage_snapshot_json(app, {});
  auto loaded = text ? tolmek::parse_storage_snapshot(*text)
                     : tolmek::Outcome<tolmek::DesktopStorageSnapshot>(text.failure());
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    report('F', 0);
    return 1;
  }
  const auto counter = loaded->values.find("tolmek-counter");
  const uint64_t loaded_round = counter == loaded->values.end() ? 0 : std::stoull(counter->second);
  const bool exact = loaded->values == values_of_round(loaded_round);
  if (!report(exact ? 'L' : 'M', loaded_round) || !exact) return 1;

  for (uint64_t round = loaded_round + 1; round < loaded_round + 100000; ++round) {
    tolmek::TextMap values = values_of_round(round);
    if (!report('S', round)) return 3;
    std::string failure;
    if (round % 2) {
      auto saved = tolmek::save_desktop_storage_snapshot(app, std::move(values));
      if (!saved) failure = saved.message();
    } else {
      auto saved = tolmek::save_desktop_storage_snapshot_json(app, std::string_view(as_sent(values)));
      if (!saved) failure = saved.message();
    }
    if (!failure.empty()) {
      std::fprintf(stderr, "%s\n", failure.c_str());
      return 4;
    }
    if (!report('D', round)) return 3;
  }
  return 0;
}
