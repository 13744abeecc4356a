// The command extract_pdf_text: the text layer of a PDF file handed over as bytes, read by
// poppler in memory (nothing is written or sent), then tidied into clean lines. Poppler's own
// messages never reach standard error: they are collected and become the reason of a failure.
// Poppler runs in a forked child process with a time and a memory limit: a hostile file can end
// that child, never hold up or end the host.
#include "services/pdf_text.hpp"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "common/stop.hpp"
#include "common/text.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

namespace {

bool is_line_break(char c) { return c == '\n' || c == '\r' || c == '\f'; }

// Poppler reports through one process-wide function. While a call of ours reads a file, its
// messages land in that call's list (poppler reports on the thread that does the work);
// messages at any other time are dropped.
thread_local std::vector<std::string>* poppler_messages = nullptr;

void collect_poppler_message(const std::string& message, void*) {
  if (!poppler_messages) return;
  std::string_view text = message;
  if (text.starts_with("error: ")) text.remove_prefix(7);
  constexpr size_t kKept = 4;  // a damaged file can report thousands of times
  for (const std::string& seen : *poppler_messages)
    if (seen == text) return;
  if (poppler_messages->size() < kKept) poppler_messages->emplace_back(text);
}

// Routes poppler's messages away from standard error, for the whole process.
void route_poppler_messages() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(collect_poppler_message, nullptr); });
}

class PopplerMessages {
 public:
  PopplerMessages() {
    route_poppler_messages();
    poppler_messages = &messages_;
  }
  ~PopplerMessages() { poppler_messages = nullptr; }
  PopplerMessages(const PopplerMessages&) = delete;
  PopplerMessages& operator=(const PopplerMessages&) = delete;

  // The messages so far, or `otherwise` when there were none.
  std::string reason(std::string_view otherwise) const {
    if (messages_.empty()) return std::string(otherwise);
    std::string joined;
    for (const std::string& message : messages_) {
      if (!joined.empty()) joined += "; ";
      joined += message;
    }
    return joined;
  }

 private:
  std::vector<std::string> messages_;
};

// The whole text layer, page after page in reading order; poppler ends every page with a form
// feed.
Outcome<std::string> read_text_layer(std::span<const uint8_t> bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return Failure{"the file is larger than 2 GiB"};
  PopplerMessages messages;
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
  if (!document) return Failure{messages.reason("not a readable PDF file")};
  if (document->is_locked()) return Failure{"the file is encrypted: " + messages.reason("a password is needed")};
  std::string text;
  const int pages = document->pages();
  for (int index = 0; index < pages; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    text.append(utf8.data(), utf8.size());
  }
  return text;
}

// The child's report on its pipe: one kind byte ('T' text, 'E' error), then the text.
void report_to_parent(int fd, char kind, std::string_view text) {
  std::string message(1, kind);
  message.append(text);
  std::string_view rest = message;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<size_t>(written));
  }
}

[[noreturn]] void run_reader_child(int fd, std::span<const uint8_t> bytes, const PdfReadLimits& limits) {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
#if !defined(__SANITIZE_ADDRESS__)
  // The address space as the hard limit; the sanitizers' shadow memory would not fit under it,
  // so the sanitized build relies on the parent's watch of the resident size alone.
  const rlimit memory{limits.memory, limits.memory};
  ::setrlimit(RLIMIT_AS, &memory);
#endif
  try {
    if (limits.before_reading) limits.before_reading();
    auto layer = read_text_layer(bytes);
    if (layer) report_to_parent(fd, 'T', *layer);
    else report_to_parent(fd, 'E', layer.message());
  } catch (const std::bad_alloc&) {
    ::_exit(3);
  } catch (...) {
    report_to_parent(fd, 'E', "unknown error");
  }
  ::_exit(0);
}

size_t resident_bytes(pid_t child) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(child));
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(file, "%llu %llu", &size, &resident);
  std::fclose(file);
  return read == 2 ? static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

std::string limit_text(size_t bytes) {
  if (bytes % (size_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  return std::to_string(bytes >> 20) + " MiB";
}

std::string seconds_text(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " Sekunden";
  return std::to_string(time.count()) + " Millisekunden";
}

// Reads the text layer in a child process and waits for it within the limits.
Outcome<std::string> read_text_layer_in_child(std::span<const uint8_t> bytes, const PdfReadLimits& limits) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return Failure{std::string("Der PDF-Leser konnte nicht gestartet werden: ") + std::strerror(errno)};
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return Failure{std::string("Der PDF-Leser konnte nicht gestartet werden: ") + std::strerror(error)};
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    run_reader_child(pipe_fds[1], bytes, limits);
  }
  ::close(pipe_fds[1]);

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limits.time;
  std::string report;
  std::optional<std::string> stopped;  // why the child was ended
  // The child shares the host's pages at first; what counts is what it adds to them.
  const size_t resident_at_start = resident_bytes(child);
  char buffer[1 << 16];
  while (true) {
    if (stop_requested()) {
      stopped = "Das Programm wird beendet.";
      break;
    }
    if (Clock::now() >= deadline) {
      stopped = "Das Lesen dauerte länger als " + seconds_text(limits.time) + ".";
      break;
    }
    if (resident_bytes(child) > resident_at_start + limits.memory) {
      stopped = "Das Lesen brauchte mehr als " + limit_text(limits.memory) + " Arbeitsspeicher.";
      break;
    }
    pollfd ready{pipe_fds[0], POLLIN, 0};
    const int waited = ::poll(&ready, 1, 50);
    if (waited < 0 && errno != EINTR) break;
    if (waited <= 0) continue;
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child has finished (or ended)
    report.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (stopped) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) return Failure{*stopped};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
    return Failure{"Das Lesen brauchte mehr als " + limit_text(limits.memory) + " Arbeitsspeicher."};
  if (report.empty() || (report[0] != 'T' && report[0] != 'E')) {
    if (WIFSIGNALED(status))
      return Failure{"Der PDF-Leser ist abgebrochen (Signal " + std::to_string(WTERMSIG(status)) + ")."};
    return Failure{"Der PDF-Leser hat keine Antwort gegeben."};
  }
  if (report[0] == 'E') return Failure{report.substr(1)};
  report.erase(0, 1);
  return report;
}

}  // namespace

std::optional<std::string> next_normalized_pdf_line(PdfLineCursor& cursor) {
  const std::string_view text = cursor.text;
  if (cursor.pos >= text.size()) return std::nullopt;
  std::string line;
  bool pending_blank = false;
  size_t pos = cursor.pos;
  while (pos < text.size() && !is_line_break(text[pos])) {
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid && is_white_space(c.code)) {
      pending_blank = !line.empty();
    } else {
      if (pending_blank) line += ' ';
      pending_blank = false;
      line.append(text, pos, c.length);
    }
    pos += c.length;
  }
  cursor.pos = pos + 1;  // past the line break, or past the end
  return line;
}

std::string collect_pdf_text_lines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  PdfLineCursor cursor{text};
  bool first = true;
  while (auto line = next_normalized_pdf_line(cursor)) {
    if (!first) joined += '\n';
    joined += *line;
    first = false;
  }
  // Every line is already trimmed, so only the empty lines at both ends are left to go.
  const size_t begin = joined.find_first_not_of('\n');
  if (begin == std::string::npos) return {};
  const size_t end = joined.find_last_not_of('\n');
  return joined.substr(begin, end - begin + 1);
}

Outcome<PdfTextResult> extract_pdf_text(std::span<const uint8_t> bytes) {
  return extract_pdf_text_within(bytes, PdfReadLimits{});
}

Outcome<PdfTextResult> extract_pdf_text_within(std::span<const uint8_t> bytes, const PdfReadLimits& limits) {
  if (bytes.empty()) return PdfTextResult{"", {"PDF-Datei ist leer."}};
  auto layer = read_text_layer_in_child(bytes, limits);
  if (!layer) return Failure{"PDF-Text konnte lokal nicht gelesen werden: " + layer.message()};
  PdfTextResult result;
  result.text = collect_pdf_text_lines(*layer);
  if (result.text.empty()) result.warnings.push_back("PDF enthaelt keine lesbare Textschicht.");
  return result;
}

}  // namespace tolmek
