// Large bodies through the serve mode's wire with the real router, as figures on standard output:
//   - a snapshot save of 2.5, 10 and 40 MB of random text, against writing, flushing and renaming
//     the same bytes with plain system calls (the ratio should stay within 2), through the serve
//     mode and as the window's web view hands it over (the host's share of a save in the window);
//   - uploads of 2.5, 10 and 40 MB of random bytes as the plain wire's JSON list (time per MB
//     should not grow with the size);
//   - reading a `bytes` argument of random bytes (MB/s of bytes), with each way of reading long
//     lists that the processor offers;
//   - the resident memory before, at the peak and after a 50 MB file has gone to the data folder
//     and back.
// Run it optimised: build/bench/bench/bridge_bench [snapshot|window|upload|bytes|memory ...] (all by default)
#include <arpa/inet.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "host/arguments.hpp"
#include "host/context.hpp"
#include "host/platform/platform.hpp"
#include "host/router.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends the request and receives the whole answer into `raw`, whose buffer the caller keeps from
// call to call, as a page that has run a while would: the figures are the host's, not the cost of
// this client's first touch of fresh memory.
void exchange(std::uint16_t port, const std::string& request, std::string& raw) {
  raw.clear();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  static char buffer[1 << 20];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<size_t>(n));
  ::close(fd);
}

struct Server {
  tolmek::ApplicationContext context = tolmek::build_application_context();
  tolmek::platform::HostSetup setup;
  std::unique_ptr<tolmek::platform::ServeServer> server;
  std::string raw;  // the last answer as received

  explicit Server(const fs::path& home) {
    setup.context = &context;
    setup.app.roaming_data_dir = home / "share";
    setup.app.app_data_dir = home / "share" / "app";
    setup.app.downloads_dir = home / "Downloads";
    setup.handler = tolmek::invoke_router;
    std::string error;
    server = tolmek::platform::ServeServer::start(setup, {0}, error);
    if (!server) std::fprintf(stderr, "serve mode: %s\n", error.c_str());
  }

  // One command; gives the milliseconds until the whole answer has arrived, and the answer.
  double call(const std::string& command, const std::string& body, std::string* answer = nullptr,
              const std::string& extra_headers = "") {
    const std::string request = "POST /__tolmek/invoke/" + command + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(server->port()) + "\r\nX-Tolmek-Token: " + server->token() +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
    const auto start = Clock::now();
    auto reply = std::async(std::launch::async, [&] { exchange(server->port(), request, raw); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    reply.get();
    const double took = ms_since(start);
    if (answer) *answer = raw.substr(std::min(raw.size(), raw.find("\r\n\r\n") + 4));
    return took;
  }
};

// A stream over bytes in memory that does not tell its size, as WebKit's stream of a page's body.
struct BodyStream {
  GInputStream parent;
  const char* data;
  size_t size;
  size_t at;
};
struct BodyStreamClass {
  GInputStreamClass parent_class;
};
G_DEFINE_TYPE(BodyStream, body_stream, G_TYPE_INPUT_STREAM)

gssize body_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
  auto* body = reinterpret_cast<BodyStream*>(stream);
  const size_t n = std::min<size_t>(count, body->size - body->at);
  std::memcpy(buffer, body->data + body->at, n);
  body->at += n;
  return static_cast<gssize>(n);
}
void body_stream_class_init(BodyStreamClass* type) { G_INPUT_STREAM_CLASS(type)->read_fn = body_stream_read; }
void body_stream_init(BodyStream*) {}

// A command as the window's web view hands it to the host: the body as a stream over the bytes
// that WebKit has already received from the page, read by the window's own reader; the reply as a
// stream over its pieces, which WebKit reads out (here into `answer`, whose buffer is kept from
// call to call). Gives the milliseconds until the reply has been read out.
double window_call(tolmek::platform::Wire& wire, const std::string& command, const std::string& body,
                   std::string& answer) {
  using namespace tolmek::platform;
  const auto start = Clock::now();
  auto* stream = static_cast<GInputStream*>(g_object_new(body_stream_get_type(), nullptr));
  reinterpret_cast<BodyStream*>(stream)->data = body.data();
  reinterpret_cast<BodyStream*>(stream)->size = body.size();
  WireRequest request;
  request.method = "POST";
  request.path = "/__tolmek/invoke/" + command;
  request.content_type = "application/json";
  request.from_app_page = true;
  request.body = read_request_body(stream).value_or("");
  g_object_unref(stream);
  bool done = false;
  wire.serve(std::move(request), [&](HttpReply reply) {
    GInputStream* out = g_memory_input_stream_new();
    for (GBytes* piece : take_body(reply)) {
      g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(out), piece);
      g_bytes_unref(piece);
    }
    answer.clear();
    static char buffer[1 << 16];
    for (gssize n; (n = g_input_stream_read(out, buffer, sizeof buffer, nullptr, nullptr)) > 0;)
      answer.append(buffer, static_cast<size_t>(n));
    g_object_unref(out);
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE);
  return ms_since(start);
}

std::mt19937_64 random_source(20241217);

// Random text that JSON must escape now and then (quotation marks, backslashes, line breaks).
std::string random_text(size_t size) {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-\"\\\n{}[]";
  std::string text(size, ' ');
  for (char& c : text) c = alphabet[random_source() % (sizeof alphabet - 1)];
  return text;
}

std::vector<uint8_t> random_bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = random_source();
    std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, size - i));
  }
  return bytes;
}

std::string byte_list(const std::vector<uint8_t>& bytes) {
  tolmek::JsonWriter out;
  out.bytes(bytes);
  return out.take();
}

double plain_write_flush_rename(const fs::path& folder, const std::string& text) {
  const fs::path temp = folder / "plain.tmp";
  const fs::path file = folder / "plain.json";
  const auto start = Clock::now();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  ::rename(temp.c_str(), file.c_str());
  return ms_since(start);
}

double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Memory {
  long resident_kib = 0;
  long peak_kib = 0;
};
Memory memory() {
  std::ifstream status("/proc/self/status");
  Memory found;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) found.resident_kib = std::stol(line.substr(6));
    if (line.starts_with("VmHWM:")) found.peak_kib = std::stol(line.substr(6));
  }
  return found;
}

template <class Run>
double best_of(int runs, Run run) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const auto wanted = [&](std::string_view part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (part == argv[i]) return true;
    return false;
  };
  const fs::path home = fs::temp_directory_path() / ("tolmek-bridge-bench-" + std::to_string(::getpid()));
  fs::create_directories(home);
  const Memory at_start = memory();
  Server serve(home);
  if (!serve.server) return 1;

  if (wanted("snapshot")) std::printf("snapshot save through the serve mode, against write + flush + rename of the same bytes\n");
  for (const double megabytes : {2.5, 10.0, 40.0}) {
    if (!wanted("snapshot")) break;
    const std::string value = random_text(static_cast<size_t>(megabytes * 1e6));
    const std::string body = R"({"values":{"tolmek-data":)" + tolmek::json_string(value) + "}}";
    std::string answer;
    const double save = best_of(3, [&] { return serve.call("save_desktop_storage_snapshot", body, &answer); });
    const double plain = best_of(3, [&] { return plain_write_flush_rename(home, answer); });
    std::printf("  %5.1f MB: save %7.1f ms, plain %7.1f ms, ratio %.2f\n", megabytes, save, plain, save / plain);
  }

  if (wanted("window"))
    std::printf("snapshot save as the window's web view hands it over (the host's share), against write + flush + "
                "rename of the same bytes\n");
  tolmek::platform::Wire window_wire(tolmek::platform::wire_config(serve.setup));
  for (const double megabytes : {2.5, 10.0, 40.0}) {
    if (!wanted("window")) break;
    const std::string value = random_text(static_cast<size_t>(megabytes * 1e6));
    const std::string body = R"({"values":{"tolmek-data":)" + tolmek::json_string(value) + "}}";
    std::string answer;
    const double save = best_of(3, [&] {
      return window_call(window_wire, "save_desktop_storage_snapshot", body, answer);
    });
    const double plain = best_of(3, [&] { return plain_write_flush_rename(home, answer); });
    std::printf("  %5.1f MB: save %7.1f ms, plain %7.1f ms, ratio %.2f\n", megabytes, save, plain, save / plain);
  }

  if (wanted("upload")) std::printf("uploads of random bytes as the plain wire's JSON list (save_local_vault_file)\n");
  for (const double megabytes : {2.5, 10.0, 40.0}) {
    if (!wanted("upload")) break;
    const std::string list = byte_list(random_bytes(static_cast<size_t>(megabytes * 1e6)));
    const std::string body = R"({"id":"u1","kind":"document","fileName":"u.bin","mimeType":"application/octet-stream",)"
                             R"("createdAt":"1","bytes":)" + list + "}";
    const double upload = best_of(3, [&] { return serve.call("save_local_vault_file", body); });
    std::printf("  %5.1f MB (%5.1f MB of text): %7.1f ms, %.1f ms per MB\n", megabytes, body.size() / 1e6, upload,
                upload / megabytes);
  }

  if (wanted("bytes")) {
    const std::vector<uint8_t> bytes = random_bytes(20'000'000);
    const tolmek::CommandRequest request{"save_local_vault_file", R"({"bytes":)" + byte_list(bytes) + "}", false};
    // Each way of reading the list that this processor offers, the one chosen for it first.
    using tolmek::IntegerListScan;
    const IntegerListScan chosen = tolmek::integer_list_scan();
    const std::pair<IntegerListScan, const char*> scans[] = {{chosen, "as chosen"},
                                                             {IntegerListScan::avx2, "avx2"},
                                                             {IntegerListScan::sse2, "sse2"},
                                                             {IntegerListScan::by_element, "element by element"}};
    std::printf("bytes argument of 20 MB random bytes\n");
    for (const auto& [scan, name] : scans) {
      if (!tolmek::use_integer_list_scan(scan)) {
        std::printf("  %-18s: not on this processor\n", name);
        continue;
      }
      // Also the time this thread ran: on a machine that others share, the wall clock also counts
      // the time it waited for a processor.
      double cpu = 1e300;
      const double read = best_of(5, [&] {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        tolmek::ArgumentReader reader(request.name, request);
        const std::vector<uint8_t> got = reader.byte_array("bytes");
        const double took = ms_since(start);
        cpu = std::min(cpu, thread_cpu_ms() - cpu_start);
        if (got != bytes) std::fprintf(stderr, "bytes differ\n");
        return took;
      });
      std::printf("  %-18s: %.1f ms, %.0f MB/s of bytes (processor time %.1f ms, %.0f MB/s)\n", name, read,
                  20.0 / read * 1000, cpu, 20.0 / cpu * 1000);
    }
    tolmek::use_integer_list_scan(chosen);
  }

  if (wanted("memory")) {
    const Memory before = memory();
    const std::vector<uint8_t> bytes = random_bytes(50'000'000);
    const std::string body = R"({"id":"big","kind":"document","fileName":"big.bin","mimeType":"application/octet-stream",)"
                             R"("createdAt":"1","bytes":)" + byte_list(bytes) + "}";
    std::string answer;
    serve.call("save_local_vault_file", body, &answer);
    const size_t at = answer.find("\"absolute_path\":\"") + 17;
    const std::string path = answer.substr(at, answer.find('"', at) - at);
    std::string back;
    serve.call("read_local_binary_file", R"({"path":")" + path + R"("})", &back, "X-Tolmek-Accept: bytes\r\n");
    const bool same = back.size() == bytes.size() && std::memcmp(back.data(), bytes.data(), bytes.size()) == 0;
    const Memory peak = memory();
    // What the round trip left behind, once its own buffers (the test's) are gone.
    std::string().swap(back);
    std::string().swap(serve.raw);
    std::string().swap(answer);
    const_cast<std::string&>(body).clear();
    const_cast<std::string&>(body).shrink_to_fit();
    const_cast<std::vector<uint8_t>&>(bytes).clear();
    const_cast<std::vector<uint8_t>&>(bytes).shrink_to_fit();
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    const Memory after = memory();
    std::printf("50 MB round trip (%s): resident before %ld MB, peak %ld MB, after %ld MB (start of process %ld MB)\n",
                same ? "bytes equal" : "BYTES DIFFER", before.resident_kib / 1024, peak.peak_kib / 1024,
                after.resident_kib / 1024, at_start.resident_kib / 1024);
  }
  fs::remove_all(home);
  return 0;
}
