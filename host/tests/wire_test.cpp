// The wire that the window and the serve mode share: routing, the envelope, the binary forms of
// byte arrays, the host's facilities and the asset route.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/platform/wire.hpp"
#include "common/json_writer.hpp"
#include "common/tests/test_folders.hpp"

namespace fs = std::filesystem;
using namespace tolmek;
using namespace tolmek::platform;

namespace {

// "<head></head>", Brotli-compressed.
const unsigned char kIndexBrotli[] = {0x1f, 0x0c, 0x00, 0xf8, 0x25, 0x5e, 0xaa, 0x90, 0x45, 0x2a, 0x81, 0x62, 0xb4, 0x00};

// The JSON text of a call whose byte arrays came as binary parts, each placeholder replaced by the
// list of its part's byte values; nothing when `ByteParts::split` refuses the body.
std::optional<std::string> expand_byte_parts(std::string_view body, std::string_view layout) {
  auto split = ByteParts::split(std::string(body), layout);
  if (!split) return std::nullopt;
  return split->second.expand(split->first);
}

struct Served {
  std::optional<HttpReply> reply;
  std::thread::id thread;
};

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tolmek::testing::fresh_test_folder("tolmek-wire-");
    fs::create_directories(root / "home");
    app.roaming_data_dir = root / "data";
    app.app_data_dir = root / "data" / "de.tolmek.desktop";
    app.downloads_dir = root / "home" / "Downloads";
  }
  void TearDown() override { fs::remove_all(root); }

  WireConfig config(CommandHandler handler = {}) {
    WireConfig made;
    made.assets = assets;
    made.app = app;
    made.asset_scope = {root / "home"};
    made.handler = std::move(handler);
    return made;
  }

  // Serves one request and turns the main loop until it is answered.
  Served serve(Wire& wire, WireRequest request) {
    auto served = std::make_shared<Served>();
    wire.serve(std::move(request), [served](HttpReply reply) {
      served->reply = std::move(reply);
      served->thread = std::this_thread::get_id();
    });
    for (int turns = 0; !served->reply && turns < 1000; ++turns) g_main_context_iteration(nullptr, TRUE);
    return *served;
  }

  static WireRequest post(std::string path, std::string body, bool from_app_page = true) {
    WireRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.content_type = "application/json";
    request.body = std::move(body);
    request.from_app_page = from_app_page;
    return request;
  }

  static WireRequest get(std::string path, bool from_app_page = true) {
    WireRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.from_app_page = from_app_page;
    return request;
  }

  static std::string asset_path(const fs::path& file) {
    char* escaped = g_uri_escape_string(file.c_str(), nullptr, FALSE);
    std::string path = std::string("/__tolmek/asset/") + escaped;
    g_free(escaped);
    return path;
  }

  static std::string header(const HttpReply& reply, const std::string& name) {
    for (const auto& [key, value] : reply.headers) {
      if (key == name) return value;
    }
    return {};
  }

  fs::path root;
  AppHandle app;
  EmbeddedAsset index{"/index.html", kIndexBrotli, sizeof kIndexBrotli, 13};
  AssetTable assets{&index, 1};
};

}  // namespace

TEST_F(WireTest, CommandsAnswerWithTheEnvelope) {
  std::vector<CommandRequest> seen;
  Wire wire(config([&](const AppHandle& handle, CommandRequest request, AnswerFn answer) {
    EXPECT_EQ(handle.app_data_dir, app.app_data_dir);
    seen.push_back(request);
    if (request.name == "read_local_binary_file") answer({true, "[1,2,3]"});
    else if (request.name == "open_file_path") answer({false, "\"Datei fehlt: \\\"x\\\"\""});
    else return false;
    return true;
  }));

  Served reply = serve(wire, post("/__tolmek/invoke/read_local_binary_file", R"({"path":"/x"})"));
  EXPECT_EQ(reply.reply->status, 200u);
  EXPECT_EQ(reply.reply->content_type, "application/json");
  EXPECT_EQ(reply.reply->body, R"({"ok":true,"value":[1,2,3]})");
  EXPECT_EQ(seen.back().args_json, R"({"path":"/x"})");
  EXPECT_FALSE(seen.back().raw_bytes);

  EXPECT_EQ(serve(wire, post("/__tolmek/invoke/open_file_path", "{}")).reply->body,
            R"({"ok":false,"error":"Datei fehlt: \"x\""})");
  // The name as sent, percent-decoded, blanks and all.
  EXPECT_EQ(serve(wire, post("/__tolmek/invoke/open_file_path%20", "{}")).reply->body,
            R"({"ok":false,"error":"Command open_file_path  not found"})");
  EXPECT_EQ(seen.back().name, "open_file_path ");

  WireRequest raw = post("/__tolmek/invoke/read_local_binary_file", std::string("\x01\x02", 2));
  raw.content_type = "application/octet-stream";
  serve(wire, raw);
  EXPECT_TRUE(seen.back().raw_bytes);
}

TEST_F(WireTest, RequestsNotFromTheAppsPageRunNothing) {
  int calls = 0;
  Wire wire(config([&](const AppHandle&, CommandRequest, AnswerFn answer) {
    ++calls;
    answer({true, "null"});
    return true;
  }));
  EXPECT_EQ(serve(wire, post("/__tolmek/invoke/x", "{}", false)).reply->status, 403u);
  WireRequest download = post("/__tolmek/host/writeDownload", "abc", false);
  download.query = "name=a.txt";
  EXPECT_EQ(serve(wire, download).reply->status, 403u);
  EXPECT_EQ(serve(wire, get("/__tolmek/asset/%2Fetc%2Fhostname", false)).reply->status, 403u);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(app.downloads_dir / "a.txt"));
  // Commands are posted, never fetched.
  EXPECT_EQ(serve(wire, get("/__tolmek/invoke/x")).reply->status, 405u);
  EXPECT_EQ(calls, 0);
}

TEST_F(WireTest, AnAnswerFromAnotherThreadIsSentOnTheMainLoop) {
  std::thread worker;
  Wire wire(config([&](const AppHandle&, CommandRequest, AnswerFn answer) {
    worker = std::thread([answer] { answer({true, R"({"status":200})"}); });
    return true;
  }));
  g_main_context_acquire(nullptr);
  Served served = serve(wire, post("/__tolmek/invoke/post_desktop_provider_request", "{}"));
  g_main_context_release(nullptr);
  finish_commands();
  worker.join();
  ASSERT_TRUE(served.reply.has_value());
  EXPECT_EQ(served.reply->body, R"({"ok":true,"value":{"status":200}})");
  EXPECT_EQ(served.thread, std::this_thread::get_id());
}

// Commands run off the main loop's thread, one at a time; a handler that runs out of memory
// gives that call an error reply, and the next call is served as usual.
TEST_F(WireTest, CommandsRunOffTheMainLoopAndAFailureThereLeavesTheHostUp) {
  std::thread::id handler_thread;
  Wire wire(config([&](const AppHandle&, CommandRequest request, AnswerFn answer) {
    handler_thread = std::this_thread::get_id();
    if (request.name == "gross") throw std::bad_alloc();
    answer({true, "1"});
    return true;
  }));
  g_main_context_acquire(nullptr);
  Served failed = serve(wire, post("/__tolmek/invoke/gross", "{}"));
  Served next = serve(wire, post("/__tolmek/invoke/klein", "{}"));
  g_main_context_release(nullptr);
  finish_commands();
  ASSERT_TRUE(failed.reply && next.reply);
  EXPECT_EQ(failed.reply->body, R"({"ok":false,"error":"The host could not serve the call of gross."})");
  EXPECT_EQ(next.reply->body, R"({"ok":true,"value":1})");
  EXPECT_NE(handler_thread, std::this_thread::get_id());
  EXPECT_EQ(next.thread, std::this_thread::get_id());
}

TEST_F(WireTest, PagesComeFromTheEmbeddedFilesWithTheServeModesScript) {
  WireConfig with_script = config();
  with_script.page_script = "window.x=1";
  Wire wire(std::move(with_script));
  HttpReply page = *serve(wire, get("/belege")).reply;
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, "<head><script>window.x=1</script></head>");

  WireRequest head = get("/");
  head.method = "HEAD";
  EXPECT_EQ(serve(wire, head).reply->body, "");
  EXPECT_EQ(serve(wire, get("/fonts/fehlt.woff")).reply->status, 404u);
  EXPECT_EQ(serve(wire, post("/", "")).reply->status, 405u);
  EXPECT_EQ(serve(wire, get("/__tolmek/unbekannt")).reply->status, 404u);
}

TEST_F(WireTest, TheAssetRouteServesFilesInScopeWithoutLettingThemRun) {
  std::ofstream(root / "home" / "seite.html") << "<script>alert(1)</script>";
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside" / "geheim.txt") << "geheim";
  Wire wire(config());
  HttpReply file = *serve(wire, get(asset_path(root / "home" / "seite.html"))).reply;
  EXPECT_EQ(file.status, 200u);
  EXPECT_EQ(file.body, "<script>alert(1)</script>");
  EXPECT_EQ(file.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(header(file, "Content-Security-Policy"), "sandbox");
  EXPECT_EQ(header(file, "X-Content-Type-Options"), "nosniff");

  for (const fs::path& refused : {root / "outside" / "geheim.txt", root / "home" / ".." / "outside" / "geheim.txt"}) {
    EXPECT_EQ(serve(wire, get(asset_path(refused))).reply->status, 404u) << refused;
  }
  EXPECT_EQ(serve(wire, get("/__tolmek/asset/%ZZ")).reply->status, 404u);
}

TEST_F(WireTest, WriteDownloadTakesOneFileNameOnly) {
  Wire wire(config());
  WireRequest download = post("/__tolmek/host/writeDownload", std::string("PDF\0bytes", 9));
  download.content_type = "application/octet-stream";
  download.query = "name=Rechnung%20R-1.pdf";
  HttpReply written = *serve(wire, download).reply;
  fs::path expected = app.downloads_dir / "Rechnung R-1.pdf";
  EXPECT_EQ(written.body, R"({"ok":true,"value":")" + expected.string() + R"("})");
  std::ifstream file(expected, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), std::string("PDF\0bytes", 9));

  // Direction controls are dropped from the name, so it shows as what it is.
  download.query = "name=rechnung%E2%80%AEfdp.exe";
  EXPECT_EQ(serve(wire, download).reply->body,
            R"({"ok":true,"value":")" + (app.downloads_dir / "rechnungfdp.exe").string() + R"("})");

  for (const char* name : {"name=..%2Fentkommen.txt", "name=a%2Fb.txt", "name=..", "name=.", "name=", "", "name=a%00b",
                           "name=%E2%80%AE", "name=.%E2%81%A6."}) {
    download.query = name;
    HttpReply refused = *serve(wire, download).reply;
    EXPECT_EQ(refused.body, R"({"ok":false,"error":"writeDownload needs a file name without folders."})") << name;
  }
  EXPECT_FALSE(fs::exists(app.downloads_dir.parent_path() / "entkommen.txt"));
}

TEST_F(WireTest, OpeningAndTheFolderDialogRefuseWhatTheyMayNotDo) {
  Wire wire(config());
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "mailto"}) {
    HttpReply refused = *serve(wire, post("/__tolmek/host/openUrl", std::string(R"({"url":")") + url + "\"}")).reply;
    EXPECT_EQ(refused.body, R"({"ok":false,"error":"System-Oeffnen wurde vom Betriebssystem abgelehnt."})") << url;
  }
  EXPECT_EQ(serve(wire, post("/__tolmek/host/openPath", R"({"path":"relativ.pdf"})")).reply->body,
            R"({"ok":false,"error":"openPath needs an absolute path."})");
  EXPECT_EQ(serve(wire, post("/__tolmek/host/openUrl", R"({"url":42})")).reply->body,
            R"({"ok":false,"error":"openUrl expects {\"url\": text}"})");
  EXPECT_EQ(serve(wire, post("/__tolmek/host/pickFolder", R"({"title":"TOLMEK-Datenordner auswählen"})")).reply->body,
            R"({"ok":false,"error":"The folder dialog needs the desktop window."})");
}

TEST_F(WireTest, TheFolderDialogsAnswerReachesThePage) {
  WireConfig with_picker = config();
  std::string asked;
  with_picker.pick_folder = [&](std::string title, std::function<void(FolderChoice)> done) {
    asked = title;
    done(FolderChoice{title == "abbrechen" ? std::nullopt : std::optional<std::string>("/home/u/Beleg Ordner"), {}});
  };
  Wire wire(std::move(with_picker));
  EXPECT_EQ(serve(wire, post("/__tolmek/host/pickFolder", R"({"title":"TOLMEK-Datenordner auswählen"})")).reply->body,
            R"({"ok":true,"value":"/home/u/Beleg Ordner"})");
  EXPECT_EQ(asked, "TOLMEK-Datenordner auswählen");
  EXPECT_EQ(serve(wire, post("/__tolmek/host/pickFolder", R"({"title":"abbrechen"})")).reply->body,
            R"({"ok":true,"value":null})");
}

TEST_F(WireTest, ByteArraysMayTravelAsBinaryParts) {
  std::string args_seen;
  Wire wire(config([&](const AppHandle&, CommandRequest request, AnswerFn answer) {
    // What the router reads: the placeholders stand for the lists of their parts.
    args_seen = request.byte_parts.expand(request.args_json).value_or(request.args_json);
    if (request.name == "read_local_binary_file") answer({true, "[0,9,255]"});
    else if (request.name == "list_local_vault_files") answer({true, "[]"});
    else if (request.name == "read_as_bytes" && request.bytes_reply) answer({true, {}, std::vector<uint8_t>{7, 0, 200}});
    else if (request.name == "read_empty_as_bytes" && request.bytes_reply) answer({true, {}, std::vector<uint8_t>{}});
    else answer({true, "{\"bytes\":[1]}"});
    return true;
  }));
  std::string json = R"({"fileName":"a.pdf","bytes":"\u0000n0:0","more":["\u0000n0:1"]})";
  WireRequest call = post("/__tolmek/invoke/save_local_vault_file", json + std::string("\x00\xff\x10", 3) + "\x07");
  call.byte_parts = "n0;" + std::to_string(json.size()) + ";3,1";
  call.accepts_bytes = true;
  HttpReply reply = *serve(wire, call).reply;
  EXPECT_EQ(args_seen, R"({"fileName":"a.pdf","bytes":[0,255,16],"more":[[7]]})");
  EXPECT_EQ(reply.body, R"({"ok":true,"value":{"bytes":[1]}})");  // not a byte list: the envelope

  WireRequest read = post("/__tolmek/invoke/read_local_binary_file", R"({"path":"/a.pdf"})");
  read.accepts_bytes = true;
  HttpReply bytes = *serve(wire, read).reply;
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  EXPECT_EQ(header(bytes, "X-Tolmek-Reply"), "bytes");
  EXPECT_EQ(bytes.body, std::string("\x00\x09\xff", 3));

  // Bytes that the handler hands over as such go out unchanged; an empty list may be a list of
  // anything, so it keeps the envelope.
  WireRequest handed = post("/__tolmek/invoke/read_as_bytes", "{}");
  handed.accepts_bytes = true;
  HttpReply handed_reply = *serve(wire, handed).reply;
  EXPECT_EQ(header(handed_reply, "X-Tolmek-Reply"), "bytes");
  EXPECT_EQ(handed_reply.byte_body, (std::vector<uint8_t>{7, 0, 200}));
  for (const char* empty : {"/__tolmek/invoke/list_local_vault_files", "/__tolmek/invoke/read_empty_as_bytes"}) {
    WireRequest list = post(empty, "{}");
    list.accepts_bytes = true;
    EXPECT_EQ(serve(wire, list).reply->body, R"({"ok":true,"value":[]})") << empty;
  }

  call.byte_parts = "n0;" + std::to_string(json.size()) + ";3";  // the second part is missing
  EXPECT_EQ(serve(wire, call).reply->body,
            R"({"ok":false,"error":"The byte arrays of the call of save_local_vault_file do not fit their layout."})");
}

TEST(ByteParts, ExpandOnlyALayoutThatFits) {
  const std::string json = R"({"a":"\u0000k:0","b":"\u0000k:1"})";
  const std::string body = json + "\x01\x02\x03";
  const std::string size = std::to_string(json.size());
  EXPECT_EQ(expand_byte_parts(body, "k;" + size + ";1,2"), R"({"a":[1],"b":[2,3]})");
  EXPECT_EQ(expand_byte_parts(json + "", "k;" + size + ";"), std::nullopt);  // placeholders without parts
  const std::string refused[] = {
      "k;" + size + ";1,1",          // body longer than the layout
      "k;" + size + ";2,2",          // body shorter
      "x;" + size + ";1,2",          // another nonce: the parts stay unused
      "k;" + size + ";3",            // one part for two places
      "k;999;1,2", "k;;1,2", "k;" + size, ";" + size + ";1,2", "k;-1;1,2",
  };
  for (const std::string& layout : refused) EXPECT_EQ(expand_byte_parts(body, layout), std::nullopt) << layout;
  EXPECT_EQ(expand_byte_parts(R"({"a":"\u0000k:0","b":"\u0000k:0"})" "\x01", "k;" + size + ";1"), std::nullopt);
  EXPECT_EQ(expand_byte_parts(R"({"e":"\u0000k:0"})", "k;17;0"), R"({"e":[]})");
}

TEST(ByteParts, ByteListsConvertBothWays) {
  std::string every;
  for (int value = 0; value < 256; ++value) every.push_back(static_cast<char>(value));
  std::string list;
  append_byte_list(list, every);
  EXPECT_TRUE(list.starts_with("[0,1,2,") && list.ends_with(",254,255]"));
  EXPECT_EQ(byte_list_bytes(list), every);
  EXPECT_EQ(byte_list_bytes("[]"), std::string());
  for (const char* other : {"[256]", "[01]", "[1,]", "[,1]", "[-1]", "[1.5]", "[\"1\"]", "{}", "[1]x", "null", "[1000]", "["}) {
    EXPECT_EQ(byte_list_bytes(other), std::nullopt) << other;
  }
}

// A request body as the window's web view hands it over: whole, from a stream that tells its size
// and from one that does not (WebKit's), whatever its length and whatever size was expected.
TEST(RequestBody, IsReadWholeWithAndWithoutAKnownSize) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{65537},
                                 std::size_t{3} << 20, std::size_t{9} << 20}) {
    std::string body(size, ' ');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i * 7 % 26);

    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* sized = g_memory_input_stream_new_from_bytes(bytes);
    std::optional<std::string> read = read_request_body(sized);
    g_object_unref(sized);
    g_bytes_unref(bytes);
    ASSERT_TRUE(read) << size;
    EXPECT_TRUE(*read == body) << size;

    for (const std::size_t expected : {std::size_t{0}, size / 2, size, size * 2, std::size_t{5} << 20}) {
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      std::thread writer([&] {
        for (std::size_t done = 0; done < body.size();) {
          const ssize_t n = ::write(ends[1], body.data() + done, body.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
      });
      GInputStream* unsized = g_unix_input_stream_new(ends[0], TRUE);
      read = read_request_body(unsized, expected);
      writer.join();
      g_object_unref(unsized);
      ASSERT_TRUE(read) << size << " expected " << expected;
      EXPECT_TRUE(*read == body) << size << " expected " << expected;
    }
  }
}
