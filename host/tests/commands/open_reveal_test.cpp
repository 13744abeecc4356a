// Opening and revealing against a desktop of the test's own: temporary XDG folders with fake
// default programs (a script that records its arguments, registered in mimeapps.list) and a
// private D-Bus session with a fake file manager. The desktop is set up once per process, since
// GIO reads the XDG folders once.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json_writer.hpp"
#include "common/text.hpp"
#include "host/router.hpp"
#include "services/tests/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tolmek::testing::read_file;
using tolmek::testing::write_file;

// The process's fake desktop.
class FakeDesktop : public ::testing::Environment {
 public:
  // Usable only between SetUp, which creates the folder object, and TearDown, which deletes it;
  // the other path helpers depend on it.
  static fs::path root() { return root_->path(); }
  static fs::path logs() { return root() / "logs"; }
  static fs::path interpreter() { return root() / "bin" / "interp"; }

  // The variables must be in place before a test makes GIO look at them, because later changes to
  // the folders' locations would go unnoticed. The whole desktop is therefore built here, ahead of
  // the first test.
  void SetUp() override {
    root_ = new tolmek::testing::TempDir;
    for (const char* sub : {"home", "data/applications", "config", "sys", "sysconfig", "bin", "logs"})
      fs::create_directories(root() / sub);
    fs::create_directory_symlink("/usr/share/mime", root() / "sys" / "mime");  // content types only
    setenv("HOME", (root() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    // The system folders are replaced as well as the user's, so programs installed on the machine
    // cannot become the default for a type and be started by a test.
    setenv("XDG_DATA_DIRS", (root() / "sys").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root() / "sysconfig").c_str(), 1);
    // This is only a prefix: the recorder appends its process id, as in call.1234, so programs
    // running at the same time do not overwrite each other's record.
    setenv("TOLMEK_TEST_HANDLER_LOG", (logs() / "call").c_str(), 1);

    // The recording program: its role, the number of its arguments, then each on a line.
    const fs::path recorder = root() / "bin" / "record";
    // The record is written under a .tmp name and then renamed, so a reader finds it whole or not
    // at all. A start in the role files with one path gives three lines: files, 1, and the path.
    write_file(recorder, "#!/bin/sh\nlog=\"$TOLMEK_TEST_HANDLER_LOG.$$\"\n"
                         "{ printf '%s\\n' \"$1\"; shift; printf '%s\\n' \"$#\"; for a in \"$@\"; do printf "
                         "'%s\\n' \"$a\"; done; } > \"$log.tmp\"\nmv \"$log.tmp\" \"$log\"\n");
    fs::permissions(recorder, fs::perms::owner_all);
    // GIO starts every program through a small launcher, which GLib lets tests replace. Ours runs
    // on an interpreter behind a link that a test can take away, so that starting fails.
    fs::create_symlink("/bin/sh", interpreter());
    // The kernel runs this script through the interpreter link named in its first line. With the
    // link gone, the script still exists but executing it fails, which is what the last test
    // needs.
    const fs::path launcher = root() / "bin" / "launch-desktop";
    // The exec replaces the shell by the program, so the process id written into the variable
    // remains that of the program itself.
    write_file(launcher, "#!" + interpreter().string() + "\nGIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec \"$@\"\n");
    fs::permissions(launcher, fs::perms::owner_all);
    setenv("GIO_LAUNCH_DESKTOP", launcher.c_str(), 1);
    // The role is a fixed first argument in the Exec line, which lets a record tell which of the
    // two entries was chosen. The field code makes GIO pass one local path (%f) or one address
    // (%u).
    auto desktop_file = [&](const std::string& name, const std::string& role, const std::string& field,
                            const std::string& types) {
      write_file(root() / "data" / "applications" / name,
                 "[Desktop Entry]\nType=Application\nName=" + role + "\nExec=" + recorder.string() + " " + role + " " +
                     field + "\nMimeType=" + types + "\n");
    };
    // Types missing from this list have no program at all; the refusal test relies on that for its
    // binary file.
    desktop_file("tolmek-test-files.desktop", "files", "%f", "text/plain;application/pdf;inode/directory;");
    desktop_file("tolmek-test-links.desktop", "links", "%u",
                 "x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;");
    // Naming the defaults outright keeps the choice from depending on the order in which GIO finds
    // the entries.
    write_file(root() / "config" / "mimeapps.list",
               "[Default Applications]\ntext/plain=tolmek-test-files.desktop\napplication/pdf=tolmek-test-files.desktop\n"
               "inode/directory=tolmek-test-files.desktop\nx-scheme-handler/http=tolmek-test-links.desktop\n"
               "x-scheme-handler/https=tolmek-test-links.desktop\nx-scheme-handler/mailto=tolmek-test-links.desktop\n"
               "x-scheme-handler/tel=tolmek-test-links.desktop\n");
    // Comes last because the bus puts its configuration and socket into the root folder, and the
    // forked daemon inherits the environment set above.
    start_bus();
  }

  void TearDown() override {
    // The guard matters: the id is -1 until a fork, and kill with -1 would signal all processes
    // this user may signal. Waiting for the daemon's end comes before its folder is deleted.
    if (bus_pid_ > 0) {
      ::kill(bus_pid_, SIGTERM);
      ::waitpid(bus_pid_, nullptr, 0);
    }
    delete root_;
  }

  // The daemon's configuration, the exported session address and the fake file manager all take
  // the address from here, so they cannot drift apart.
  static std::string bus_address() { return "unix:path=" + (root() / "bus").string(); }

 private:
  // A session bus of our own; it ends with this process at the latest.
  void start_bus() {
    // The policy lets a client own names and send to others freely, which the fake file manager
    // needs to claim its well-known name.
    const fs::path config = root() / "bus.conf";
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
               "<listen>" + bus_address() + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n");
    // Built before the fork so that the child has only system calls left to make before it
    // executes the daemon.
    const std::string config_argument = "--config-file=" + config.string();
    bus_pid_ = ::fork();
    if (bus_pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The daemon's output goes to /dev/null to keep it out of the test output. If the daemon
      // cannot be executed, the child leaves through _exit, so it does not run the parent's exit
      // handlers or go on as a second test run.
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      ::execlp("dbus-daemon", "dbus-daemon", config_argument.c_str(), "--nofork", "--nopidfile",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls for the socket for up to 1000 times 10 ms, about 10 s, and goes on as soon as it
    // appears.
    for (int waited = 0; waited < 1000 && !fs::exists(root() / "bus"); ++waited) std::this_thread::sleep_for(10ms);
    // A failed assertion leaves this function at once, so the address below is exported only when
    // the socket exists.
    ASSERT_TRUE(fs::exists(root() / "bus")) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_address().c_str(), 1);
  }

  // Static because the path helpers are called from tests that have no pointer to the environment
  // object.
  static inline tolmek::testing::TempDir* root_ = nullptr;
  pid_t bus_pid_ = -1;
};

// Registered during static initialisation, so GoogleTest knows the environment before it runs a
// test. GoogleTest takes ownership of the object and deletes it.
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new FakeDesktop);

// A file manager on the private bus that records what it is asked to show, or answers with an
// error.
class FakeFileManager {
 public:
  // The thread starts in the body, not in the initialiser list, because serve uses members that
  // are declared after thread_. The wait ensures that the name has been requested before the test
  // sends its first call.
  explicit FakeFileManager(bool fails = false) : fails_(fails) {
    std::promise<void> ready;
    thread_ = std::thread([&] { serve(ready); });
    ready.get_future().wait();
  }
  // The order is fixed: the loop is told to quit, the thread is joined, and only then are the loop
  // and context released, since serve uses both up to its end.
  ~FakeFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Returns a copy taken under the lock, because the serving thread may append while the test
  // compares.
  std::vector<std::vector<std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Runs entirely on the object's own thread, so the test thread can block in a router call while
  // this one answers it.
  void serve(std::promise<void>& ready) {
    // GDBus delivers calls to the context that is the thread's default at registration. Without
    // this line they would go to the global default context, which loop_ does not run.
    g_main_context_push_thread_default(context_);
    // Opens a connection of its own instead of GIO's shared session connection, so the fake is a
    // separate client on the bus and closing it leaves the code under test unaffected.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        FakeDesktop::bus_address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // Describes only ShowItems with its two arguments, a list of URIs and a startup id; GDBus
    // rejects calls to methods that are not described.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever finds the name owned also
    // finds the object. Passing this as user data is what lets the static handler reach the
    // instance.
    const guint object = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                           node->interfaces[0], &vtable, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    // A failed request returns null, which must not be released.
    if (owned) g_variant_unref(owned);
    ready.set_value();
    g_main_loop_run(loop_);
    // Undoes the set-up in reverse on the same thread, so no further call reaches the object while
    // it is being destroyed, and the context is popped where it was pushed.
    g_dbus_connection_unregister_object(connection, object);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
  }

  // Called on the serving thread. It stores one list per call: the URIs in the order received,
  // then the startup id.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<FakeFileManager*>(self_pointer);
    GVariantIter* uris = nullptr;
    const gchar* startup_id = nullptr;
    // The format borrows the strings from parameters but allocates the iterator, so the strings
    // are copied below and only the iterator is freed.
    g_variant_get(parameters, "(as&s)", &uris, &startup_id);
    std::vector<std::string> call;
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) call.emplace_back(uri);
    // The prefix keeps an empty startup id visible: one URI and no id gives the URI followed by
    // startup: alone.
    call.emplace_back(std::string("startup:") + startup_id);
    g_variant_iter_free(uris);
    {
      // Recorded before the reply is sent, so a caller that has its answer can rely on calls()
      // containing the call. The lock ends with the block and is not held while replying.
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(call);
    }
    if (self->fails_)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "kaputt");
    else
      g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  bool fails_;
  // Must stay declared before loop_, whose initialiser uses it.
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::vector<std::string>> calls_;
};

class OpenAndReveal : public ::testing::Test {
 protected:
  // The desktop and its log folder are shared by the whole process, so old records are removed and
  // the test gets a folder under its own name. Blanks and an umlaut in that folder exercise
  // quoting and URI escaping.
  void SetUp() override {
    clear_logs();
    folder_ = FakeDesktop::root() / "home" / ::testing::UnitTest::GetInstance()->current_test_info()->name() /
              "Belege März 2024";
    fs::create_directories(folder_);
  }

  static void clear_logs() {
    for (const auto& entry : fs::directory_iterator(FakeDesktop::logs())) fs::remove(entry.path());
  }

  // The value is escaped as JSON while the key is inserted as it is, so keys must be plain names.
  // The answer has to arrive before invoke_router returns, because the envelope is read straight
  // afterwards.
  static std::string invoke(const std::string& name, const std::string& key, const std::string& value) {
    std::string envelope;
    tolmek::invoke_router({}, {name, "{\"" + key + "\":" + tolmek::json_string(value) + "}", false},
                          [&](tolmek::CommandAnswer answer) { envelope = tolmek::answer_envelope(answer); });
    return envelope;
  }

  // The calls of the fake programs once `count` of them have been recorded (at most 10 s), each
  // as its role followed by its arguments.
  static std::vector<std::vector<std::string>> launched(size_t count) {
    std::vector<fs::path> logs;
    for (int waited = 0; waited < 1000; ++waited) {
      logs.clear();
      // Skips records still being written. Directory order is unspecified, so a caller that
      // expects several calls has to sort them.
      for (const auto& entry : fs::directory_iterator(FakeDesktop::logs()))
        if (entry.path().extension() != ".tmp") logs.push_back(entry.path());
      // With a count of 0 this stops in the first round, so launched(0) reports what is there now
      // and does not wait for late programs.
      if (logs.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    std::vector<std::vector<std::string>> calls;
    for (const fs::path& log : logs) {
      std::vector<std::string> lines;
      std::string text = read_file(log);
      for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
      std::vector<std::string> call = {lines.at(0)};
      call.insert(call.end(), lines.begin() + 2, lines.end());
      // An argument containing a line feed would be split into two lines; comparing with the
      // recorder's own count exposes that.
      EXPECT_EQ(std::to_string(call.size() - 1), lines.at(1)) << "one line per argument";
      calls.push_back(call);
    }
    return calls;
  }

  fs::path folder_;
};

// Which targets count as addresses decides what may reach the system, so the reading of a scheme
// must be GLib's own, which hands the address on.
TEST(UriScheme, ReadsTheSchemeAsGLibDoes) {
  // The texts include upper case, schemes starting with a digit or plus sign, Windows paths and
  // control characters. In the one with a NUL, GLib sees only ab and finds no scheme, so the colon
  // after the NUL must not count.
  const std::string texts[] = {"https://example.com", "HTTPS://x", "MailTo:a@b.de", "tel:+49", "javascript:alert(1)",
                               "foo://bar", "a:", "a+b-c.d:x", "1http://x", "+a:b", ":x", "", "/tmp/a:b", "./a:b",
                               "C:\\Belege", "Rechnung: März.pdf", "h ttp://x", "http", "ab\x01:x",
                               std::string("ab\0:x", 5), "ä:x", "x\u00e4:y"};
  for (const std::string& text : texts) {
    const char* glib = g_uri_peek_scheme(text.c_str());
    EXPECT_EQ(tolmek::uri_scheme(text), glib ? std::optional<std::string>(glib) : std::nullopt) << text;
  }
}

constexpr const char* kTrue = R"({"ok":true,"value":true})";
constexpr const char* kRefused = R"({"ok":false,"error":"System-Oeffnen wurde vom Betriebssystem abgelehnt."})";

// The file name holds quotes, a command substitution and a semicolon. It must arrive as one
// unchanged argument, and the file that the embedded command would create must not appear in the
// folder.
TEST_F(OpenAndReveal, OpenFilePathHandsTheWholePathToTheDefaultProgram) {
  const fs::path file = folder_ / "Rechnung 'A' $(touch gehackt); ls.txt";
  write_file(file, "Rechnung\n");
  EXPECT_EQ(invoke("open_file_path", "path", file.string()), kTrue);
  EXPECT_EQ(launched(1), (std::vector<std::vector<std::string>>{{"files", file.string()}}));
  EXPECT_FALSE(fs::exists(folder_ / "gehackt"));

  // Without this the record of the first start would already satisfy launched(1) below.
  clear_logs();
  EXPECT_EQ(invoke("open_file_path", "path", folder_.string()), kTrue);
  EXPECT_EQ(launched(1), (std::vector<std::vector<std::string>>{{"files", folder_.string()}}));
}

TEST_F(OpenAndReveal, OpenFilePathIsRefusedForWhatNothingOpens) {
  // The length is given because the content starts with a NUL and would otherwise be empty.
  write_file(folder_ / "daten.bin", std::string("\x00\x01\x02\xFF\xFE", 5));
  for (const fs::path& path : {folder_ / "fehlt.pdf", folder_ / "daten.bin", fs::path()})
    EXPECT_EQ(invoke("open_file_path", "path", path.string()), kRefused) << path;
  EXPECT_TRUE(launched(0).empty());
}

TEST_F(OpenAndReveal, OpenExternalTargetOpensWebMailAndPhoneAddressesOnly) {
  const std::string refused[] = {
      "file:///etc/passwd", "/etc/passwd", (folder_ / "x.txt").string(), "ftp://example.com/beleg.pdf",
      "javascript:alert(1)", "smb://server/freigabe", "", "example.com",
  };
  // The file exists, so its refusal comes from a path not being an accepted address and not from a
  // missing file.
  write_file(folder_ / "x.txt", "x");
  for (const std::string& target : refused) EXPECT_EQ(invoke("open_external_target", "target", target), kRefused) << target;

  const std::string opened[] = {
      "https://example.com/rechnung?id=1&x=$(id)",
      "http://example.com/",
      "mailto:steuerberater@example.com?subject=Belege%20M%C3%A4rz&body=Guten%20Tag",
      "tel:+49301234567",
  };
  for (const std::string& target : opened) EXPECT_EQ(invoke("open_external_target", "target", target), kTrue) << target;
  // The programs run independently and finish in any order, hence the sort. It puts http before
  // https because a colon sorts before s, so opened[1] comes first.
  auto calls = launched(4);
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"links", opened[1]},
                                                          {"links", opened[0]},
                                                          {"links", opened[2]},
                                                          {"links", opened[3]}}));
}

TEST_F(OpenAndReveal, RevealAsksTheFileManagerToShowTheFileSelected) {
  FakeFileManager file_manager;
  const fs::path file = folder_ / "Beleg 1.pdf";
  write_file(file, "%PDF");
  EXPECT_EQ(invoke("reveal_file_in_folder", "path", file.string()), kTrue);
  // Blanks become %20 and the two UTF-8 bytes of ä become %C3%A4. The parent path is inserted
  // unescaped, so the temporary folder and the test name must need no escaping.
  const std::string uri = "file://" + folder_.parent_path().string() + "/Belege%20M%C3%A4rz%202024/Beleg%201.pdf";
  EXPECT_EQ(file_manager.calls(), (std::vector<std::vector<std::string>>{{uri, "startup:"}}));
  EXPECT_TRUE(launched(0).empty());
}

TEST_F(OpenAndReveal, RevealOpensTheFolderWhenNoFileManagerShowsTheFile) {
  const fs::path file = folder_ / "Beleg 1.pdf";
  write_file(file, "%PDF");
  EXPECT_EQ(invoke("reveal_file_in_folder", "path", file.string()), kTrue);  // nobody owns the name
  EXPECT_EQ(launched(1), (std::vector<std::vector<std::string>>{{"files", folder_.string()}}));

  clear_logs();
  // From here the name is owned but ShowItems answers with an error. The call must be recorded
  // once and the folder opened all the same.
  FakeFileManager failing(true);
  EXPECT_EQ(invoke("reveal_file_in_folder", "path", file.string()), kTrue);
  EXPECT_EQ(failing.calls().size(), 1u);
  EXPECT_EQ(launched(1), (std::vector<std::vector<std::string>>{{"files", folder_.string()}}));

  EXPECT_EQ(invoke("reveal_file_in_folder", "path", (folder_ / "fehlt" / "x.pdf").string()),
            R"({"ok":false,"error":"Datei konnte nicht im Ordner angezeigt werden."})");
}

TEST_F(OpenAndReveal, AProgramThatCannotStartIsAFailureWithTheSystemsText) {
  const fs::path file = folder_ / "notiz.txt";
  write_file(file, "x");
  // No fake file manager is running in this test, so revealing also has to start a program, and
  // both commands meet the missing interpreter.
  fs::remove(FakeDesktop::interpreter());
  const std::string opened = invoke("open_file_path", "path", file.string());
  const std::string revealed = invoke("reveal_file_in_folder", "path", file.string());
  // Restored before the checks, so the launcher works again for later tests even if an expectation
  // here fails.
  fs::create_symlink("/bin/sh", FakeDesktop::interpreter());
  // A result of 0 from rfind with position 0 means that the text starts with the prefix; the rest
  // of the system's message is left open.
  EXPECT_EQ(opened.rfind(R"({"ok":false,"error":"System-Oeffnen fehlgeschlagen: Failed to execute child process)", 0),
            0u)
      << opened;
  EXPECT_EQ(revealed.rfind(R"({"ok":false,"error":"Datei konnte nicht im Explorer angezeigt werden: Failed to )"
                           R"(execute child process)",
                           0),
            0u)
      << revealed;
}

}  // namespace
