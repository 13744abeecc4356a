// The command extract_pdf_text: the text layer of a PDF file handed over as bytes, read on the
// local machine (nothing is written to disk or sent anywhere), then tidied into clean lines.
// The reading itself is done by the program tolmek-pdf-text, started afresh for each file with the
// bytes on its standard input (an anonymous in-memory file) and limits of its own on time and
// memory: a hostile file can end that program, never hold up or end the host. It builds the
// page lines from the words' places as the front end builds them from the renderer's text items.
#include "services/pdf_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/stop.hpp"
#include "common/text.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

namespace {

constexpr const char* kReaderName = "tolmek-pdf-text";
constexpr int kReaderOutOfMemory = 3;  // the reader's exit code when an allocation failed

bool is_line_break(char c) { return c == '\n' || c == '\r' || c == '\f'; }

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

Failure not_started(const std::string& why) { return Failure{"Der PDF-Leser konnte nicht gestartet werden: " + why}; }

// An anonymous in-memory file holding the bytes, positioned at its start.
int bytes_in_memory_file(std::span<const uint8_t> bytes) {
  const int fd = ::memfd_create("tolmek-pdf", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = errno;
      ::close(fd);
      errno = written == 0 ? ENOSPC : error;
      return -1;
    }
    done += static_cast<size_t>(written);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// In the child between fork and exec: only system calls from here on. The limits are set on this
// child, whose new program image then starts with nothing of the host's address space.
[[noreturn]] void exec_reader(int input, int output, const char* program, char* const* argv, const rlimit& memory,
                              const rlimit& cpu) {
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(127);
  ::close_range(3, ~0U, 0);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::setrlimit(RLIMIT_AS, &memory);
  ::setrlimit(RLIMIT_CPU, &cpu);
  ::execv(program, argv);
  ::_exit(127);
}

// Reads the text layer with the reader program and waits for it within the limits.
Outcome<std::string> read_text_layer_in_reader(std::span<const uint8_t> bytes, const PdfReadLimits& limits) {
  const std::filesystem::path program = limits.program.empty() ? pdf_reader_program() : limits.program;
  const std::string program_text = program.string();
  if (::access(program_text.c_str(), X_OK) != 0) return not_started(program_text + ": " + std::strerror(errno));

  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments{program_text};
  arguments.insert(arguments.end(), limits.arguments.begin(), limits.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const size_t memory_limit = limits.memory + 2 * bytes.size();
  const rlimit memory{memory_limit, memory_limit};
  const auto cpu_seconds = static_cast<rlim_t>(
      std::chrono::ceil<std::chrono::seconds>(limits.time).count() + 1);
  const rlimit cpu{cpu_seconds, cpu_seconds + 1};

  const int input = bytes_in_memory_file(bytes);
  if (input < 0) return not_started(std::strerror(errno));
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(input);
    return not_started(std::strerror(error));
  }
  const pid_t child = ::fork();
  if (child == 0) exec_reader(input, pipe_fds[1], program_text.c_str(), argv.data(), memory, cpu);
  const int fork_error = errno;
  ::close(input);
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    return not_started(std::strerror(fork_error));
  }

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limits.time;
  std::string report;
  std::optional<std::string> stopped;  // why the reader was ended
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
    if (resident_bytes(child) > memory_limit) {
      stopped = "Das Lesen brauchte mehr als " + limit_text(memory_limit) + " Arbeitsspeicher.";
      break;
    }
    pollfd ready{pipe_fds[0], POLLIN, 0};
    const int waited = ::poll(&ready, 1, 50);
    if (waited < 0 && errno != EINTR) break;
    if (waited <= 0) continue;
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the reader has finished (or ended)
    report.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (stopped) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) return Failure{*stopped};
  if (WIFEXITED(status) && WEXITSTATUS(status) == kReaderOutOfMemory)
    return Failure{"Das Lesen brauchte mehr als " + limit_text(memory_limit) + " Arbeitsspeicher."};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
    return Failure{"Das Lesen dauerte länger als " + seconds_text(limits.time) + "."};
  if (report.empty() || (report[0] != 'T' && report[0] != 'E')) {
    if (WIFSIGNALED(status))
      return Failure{"Der PDF-Leser ist abgebrochen (Signal " + std::to_string(WTERMSIG(status)) + ")."};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return not_started(program_text);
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

std::filesystem::path pdf_reader_program() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path beside = error ? std::filesystem::path(kReaderName) : self.parent_path() / kReaderName;
#ifdef TOLMEK_PDF_READER_BUILT
  // Test and benchmark programs live elsewhere in the build tree than the host they test.
  if (::access(beside.c_str(), X_OK) != 0) return TOLMEK_PDF_READER_BUILT;
#endif
  return beside;
}

Outcome<PdfTextResult> extract_pdf_text(std::span<const uint8_t> bytes) {
  return extract_pdf_text_within(bytes, PdfReadLimits{});
}

Outcome<PdfTextResult> extract_pdf_text_within(std::span<const uint8_t> bytes, const PdfReadLimits& limits) {
  if (bytes.empty()) return PdfTextResult{"", {"PDF-Datei ist leer."}};
  auto layer = read_text_layer_in_reader(bytes, limits);
  if (!layer) return Failure{"PDF-Text konnte lokal nicht gelesen werden: " + layer.message()};
  PdfTextResult result;
  result.text = collect_pdf_text_lines(*layer);
  if (result.text.empty()) result.warnings.push_back("PDF enthaelt keine lesbare Textschicht.");
  return result;
}

}  // namespace tolmek
