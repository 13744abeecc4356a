// The native PDF text layer against pdftotext, on the same 100-page text PDF (invoice-like pages
// drawn with embedded fonts). extract_pdf_text hands the bytes in memory to its reader program,
// started afresh per run, and builds the page lines from the words' places; pdftotext is started
// as a program per run, reading the file and writing to /dev/null, as a user would run it. Both
// are timed on the wall clock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "services/services_commands.hpp"
#include "services/tests/pdf_fixtures.hpp"

extern char** environ;

namespace {

const std::string& hundred_pages() {
  static const std::string pdf = tolmek::testing::make_pdf(tolmek::testing::invoice_pages(100));
  return pdf;
}

void extract_pdf_text(benchmark::State& state) {
  const std::string& pdf = hundred_pages();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size());
  size_t characters = 0;
  for (auto _ : state) {
    auto result = tolmek::extract_pdf_text(bytes);
    if (!result) state.SkipWithError(result.message().c_str());
    characters = result ? result->text.size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["text_bytes"] = static_cast<double>(characters);
}

void pdftotext(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tolmek-bench-100.pdf";
  std::ofstream(file, std::ios::binary) << hundred_pages();
  const std::string input = file.string();
  char* argv[] = {const_cast<char*>("pdftotext"), const_cast<char*>("-enc"), const_cast<char*>("UTF-8"),
                  const_cast<char*>(input.c_str()), const_cast<char*>("/dev/null"), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("pdftotext failed");
  }
  std::filesystem::remove(file);
}

BENCHMARK(extract_pdf_text)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
