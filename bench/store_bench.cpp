// Saving and loading snapshots of 1, 10 and 50 MB, against writing, flushing and renaming the
// same bytes with plain system calls; reading a `bytes` argument of 20 MB; and a save from ranges
// of the stored file with books of 48,000 and 144,000 records, with the check of what it composes
// on its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/json_writer.hpp"
#include "host/arguments.hpp"
#include "store/snapshot.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of its own for each run, removed at the end.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("tolmek-bench-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

// Values as the front end saves them: the application data of an account is JSON text, so the
// large value is full of quotation marks to escape, with some letters outside ASCII.
tolmek::TextMap values_of_size(size_t megabytes) {
  const std::string receipt =
      R"({"id":"r-000123","supplier":"Müller & Söhne GmbH","date":"2024-03-15","gross":119.0,)"
      R"("net":100.0,"vat":19.0,"status":"new","note":"Büromaterial, Lieferung März"},)";
  std::string data = R"({"receipts":[)";
  while (data.size() < megabytes * 1'000'000) data += receipt;
  data += "{}]}";
  return {{"ustva-vardon-local-account-data-v1:acc-1", std::move(data)},
          {"tolmek.desktopProviderUrl", "https://provider.example/extract"},
          {"tolmek-local-accounts", R"([{"id":"acc-1","name":"Anna"}])"}};
}

tolmek::AppHandle app_in(const fs::path& folder) {
  tolmek::AppHandle app;
  app.roaming_data_dir = folder;
  return app;
}

void BM_SaveCommand(benchmark::State& state) {
  Folder folder;
  const auto app = app_in(folder.path);
  const tolmek::TextMap values = values_of_size(static_cast<size_t>(state.range(0)));
  tolmek::save_desktop_storage_snapshot(app, values);
  for (auto _ : state) {
    state.PauseTiming();
    tolmek::TextMap copy = values;  // the command takes the router's map
    state.ResumeTiming();
    auto saved = tolmek::save_desktop_storage_snapshot(app, std::move(copy));
    if (!saved) state.SkipWithError(saved.message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1'000'000);
}

void BM_WriteSnapshotFile(benchmark::State& state) {
  Folder folder;
  const fs::path main = folder.path / "TOLMEK" / "desktop-storage-v1.json";
  const tolmek::DesktopStorageSnapshot snapshot{1, "tolmek-1-1", "1", values_of_size(static_cast<size_t>(state.range(0)))};
  for (auto _ : state) {
    auto written = tolmek::write_snapshot_file(main, snapshot, false);
    if (!written) state.SkipWithError(written.message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1'000'000);
}

// The yardstick: the same bytes written, flushed and renamed into place with plain calls.
void BM_PlainWriteFlushRename(benchmark::State& state) {
  Folder folder;
  const std::string text = tolmek::write_storage_snapshot_json(
      {1, "tolmek-1-1", "1", values_of_size(static_cast<size_t>(state.range(0)))});
  const fs::path temp = folder.path / "plain.tmp";
  const fs::path main = folder.path / "plain.json";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), main.c_str());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1'000'000);
}

void BM_LoadCommand(benchmark::State& state) {
  Folder folder;
  const auto app = app_in(folder.path);
  tolmek::save_desktop_storage_snapshot(app, values_of_size(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    auto loaded = tolmek::load_desktop_storage_snapshot(app, {});
    if (!loaded) state.SkipWithError(loaded.message().c_str());
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1'000'000);
}

// The load as the router runs it, its reply's text: the main file's own text when nothing is
// added (the page's usual start), else the snapshot written anew.
void BM_LoadCommandText(benchmark::State& state) {
  Folder folder;
  const auto app = app_in(folder.path);
  tolmek::save_desktop_storage_snapshot(app, values_of_size(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    auto loaded = tolmek::load_desktop_storage_snapshot_json(app, {});
    if (!loaded) state.SkipWithError(loaded.message().c_str());
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1'000'000);
}

// A 20 MB file as the front end sends it: {"bytes":[37,80,68,70,...]}.
void BM_ReadBytesArgument(benchmark::State& state) {
  std::string args = R"({"rootPath":null,"id":"x","bytes":[)";
  for (size_t i = 0; i < 20'000'000; ++i) {
    if (i) args += ',';
    args += std::to_string((i * 2654435761u >> 13) % 256);
  }
  args += "]}";
  const tolmek::CommandRequest request{"save_local_vault_file", std::move(args), false};
  for (auto _ : state) {
    tolmek::ArgumentReader reader(request.name, request);
    auto bytes = reader.byte_array("bytes");
    if (bytes.size() != 20'000'000) state.SkipWithError("wrong size");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.args_json.size()));
  state.counters["argument_MB"] = static_cast<double>(request.args_json.size()) / 1e6;
}

// Books of `records` records as the front end stores them (a JSON document kept as a string):
// about 750 bytes a record once escaped, so 48,000 records make about 36 MB.
struct Books {
  std::string head;  // the document up to its list of records, escaped
  std::vector<std::string> records;  // each escaped
  std::string tail;
  std::string escaped() const {
    std::string text = head;
    for (size_t i = 0; i < records.size(); ++i) text += (i > 0 ? "," : "") + records[i];
    return text + tail;
  }
};

std::string escaped_text(std::string_view text) {
  const std::string quoted = tolmek::json_string(text);
  return quoted.substr(1, quoted.size() - 2);
}

Books books_of(size_t records) {
  Books books;
  books.head = escaped_text(R"({"version":3,"company":{"name":"Bäckerei Müller","vatId":"DE123456789"},"bookings":[)");
  books.tail = escaped_text(R"(],"settings":{"period":"2026-Q1","currency":"EUR"}})");
  for (size_t i = 0; i < records; ++i) {
    const std::string n = std::to_string(i);
    books.records.push_back(escaped_text(
        R"({"id":"bt-)" + n + R"(","date":"2024-03-15","amount":-)" + std::to_string(i % 9000) + R"(.95,)"
        R"("counterparty":"Metro Großhandel GmbH & Co. KG","purpose":"Rechnung 2024-)" + n +
        R"( \"Büromaterial\", Lieferung März\nKundennr. 44812","category":"wareneinkauf","matched":true,)"
        R"("receiptId":null,"vat":{"rate":19,"net":100.8,"tax":19.15},"tags":["bar","märz"],)"
        R"("receipt":{"number":"RE-2024-)" + n + R"(","supplier":"Metro Großhandel","lines":[)"
        R"({"text":"Kopierpapier A4, 80 g/m²","quantity":10,"net":42.5,"vat":8.08},)"
        R"({"text":"Ordner \"breit\"","quantity":4,"net":11.96,"vat":2.27}]},)"
        R"("audit":{"at":"2024-03-15T10:12:44.123Z","by":"local","action":"created","note":"Import aus Kontoauszug"}})"));
  }
  return books;
}

// The check of a value a range went into, over the whole books.
void BM_EscapedBooksCheck(benchmark::State& state) {
  const std::string text = books_of(static_cast<size_t>(state.range(0))).escaped();
  for (auto _ : state) {
    if (!tolmek::is_escaped_json_text(text)) state.SkipWithError("not a JSON text");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["books_MB"] = static_cast<double>(text.size()) / 1e6;
}

// A change as the window saves it: the first record sent anew, the other records named as one
// range of the stored file; read, composed, checked, written, flushed and renamed.
void BM_SaveFromRanges(benchmark::State& state) {
  Folder folder;
  const auto app = app_in(folder.path);
  const Books books = books_of(static_cast<size_t>(state.range(0)));
  const std::string key = "ustva-vardon-local-account-data-v1:acc-1";
  std::string head = "{";
  head += tolmek::json_string(key);
  head += ":\"";
  head += books.head;
  std::string values = head + books.escaped().substr(books.head.size()) + "\"}";
  if (!tolmek::save_desktop_storage_snapshot_json(app, std::string_view(values)).ok()) state.SkipWithError("first save");
  const std::string stored = [&] {
    std::string text;
    if (tolmek::read_whole_file(*tolmek::snapshot_path(app), text)) text.clear();
    return text;
  }();
  const auto updated_at = [](std::string_view text) {
    const size_t from = text.find(R"("updatedAt":")") + 13;
    return std::string(text.substr(from, text.find('"', from) - from));
  };
  std::string base = updated_at(stored);
  // The records after the first, one after another in the stored file.
  const size_t from = stored.find(books.head) + books.head.size() + books.records[0].size() + 1;
  size_t length = books.escaped().size() - books.head.size() - books.records[0].size() - 1 - books.tail.size();
  const std::string sent = head + books.records[0] + "," + books.tail + "\"}";
  const std::vector<tolmek::StoredRange> ranges{{head.size() + books.records[0].size() + 1, from, length}};
  for (auto _ : state) {
    auto saved = tolmek::save_desktop_storage_snapshot_ranges(app, sent, ranges, base);
    if (!saved) {
      state.SkipWithError(saved.message().c_str());
      break;
    }
    base = updated_at(saved->around.head);
  }
  state.counters["books_MB"] = static_cast<double>(values.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_SaveCommand)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSnapshotFile)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFlushRename)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCommand)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCommandText)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBytesArgument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EscapedBooksCheck)->Arg(48'000)->Arg(144'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFromRanges)->Arg(48'000)->Arg(144'000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
