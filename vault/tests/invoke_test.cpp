// The data-folder commands as the front end meets them: through the router and the test tool, in
// a process of their own whose folders come from HOME and XDG_DATA_HOME.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "vault/tests/vault_test_support.hpp"

namespace {

using tolmek::testing::VaultTest;
namespace fs = std::filesystem;

// Each call starts a new process, so whatever one command passes on to the next must lie on disk
// below the test's folders.
class Invoke : public VaultTest {
 protected:
  // Runs `tolmek-invoke name args` with only the given folders in its environment and gives what
  // it printed, without the final line break.
  std::string invoke(const std::string& name, const std::string& args, bool with_xdg_data = true) {
    // This list becomes the child's whole environment; nothing else is inherited from the test
    // run. HOME and the XDG folders lie apart, so a path in the answer shows which variable it
    // came from.
    std::vector<std::string> environment = {"HOME=" + (home_ / "home").string(),
                                            "XDG_CONFIG_HOME=" + (home_ / "config").string()};
    if (with_xdg_data) environment.push_back("XDG_DATA_HOME=" + (home_ / "share").string());
    // Sanitizer options and the time zone are passed on if they are set, so the child runs under
    // the same settings as the test.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TZ"})
      if (const char* value = std::getenv(keep)) environment.push_back(std::string(keep) + "=" + value);

    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    // The child puts the pipe's write end in place of its standard output and then closes both
    // original descriptors. The parent must close its own write end too, or its read loop would
    // never see the end of the output.
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv = {const_cast<char*>(TOLMEK_INVOKE), const_cast<char*>(name.c_str()),
                                 const_cast<char*>(args.c_str()), nullptr};
      // The pointers refer to the strings in `environment`, which must stay unchanged until
      // `execve` has run. The null pointer marks the end of the list, as it does for `argv`.
      std::vector<char*> envp;
      for (std::string& entry : environment) envp.push_back(entry.data());
      envp.push_back(nullptr);
      ::execve(TOLMEK_INVOKE, argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buffer[4096];
    // All output is read before waiting for the child. In the other order, a child that fills the
    // pipe would block while the parent waits for it to exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A command that answers with "ok":false still has to exit with 0. A program that could not be
    // started shows up here as exit code 127.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " " << args;
    if (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed;
  }
  // Gives a member without braces, so that callers can join further members to it. The path is
  // inserted without JSON escaping and therefore must not contain quotes or backslashes.
  std::string root_json() const { return "\"rootPath\":\"" + root_.string() + "\""; }
};

TEST_F(Invoke, DefaultRootLiesInTheApplicationDataFolder) {
  const std::string folders =
      R"("folders":["belege","belege/eingang","belege/verarbeitet","belege/fehler","kontoauszuege","office","logos","exporte","backups"])";
  const fs::path from_xdg = home_ / "share/de.tolmek.desktop/TOLMEK";
  // A null `rootPath` selects the default folder, and the unknown key "app" is ignored.
  EXPECT_EQ(invoke("prepare_local_vault", R"({"rootPath":null,"app":"x"})"),
            R"({"ok":true,"value":{"configured":true,"root_path":")" + from_xdg.string() + "\"," + folders +
                R"(,"message":"TOLMEK-Datenordner wurde vorbereitet."}})");
  EXPECT_TRUE(fs::exists(from_xdg / ".tolmek-vault.json"));

  // Without XDG_DATA_HOME the default falls back to `.local/share` below HOME. That is a different
  // folder from the one prepared above, hence "configured":false, and asking for the status must
  // not create it.
  const fs::path from_home = home_ / "home/.local/share/de.tolmek.desktop/TOLMEK";
  EXPECT_EQ(invoke("get_local_vault_status", "{}", false),
            R"({"ok":true,"value":{"configured":false,"root_path":")" + from_home.string() + "\"," + folders +
                R"(,"message":"TOLMEK-Datenordner ist noch nicht vorbereitet."}})");
  EXPECT_FALSE(fs::exists(from_home));
}

TEST_F(Invoke, AReceiptFromTheInboxToTheProcessedFolder) {
  // The business name becomes the folder "mueller-soehne-gmbh", with umlauts spelled out and "&"
  // dropped; month 3 with the label "März" becomes "03-maerz".
  const std::string context =
      R"("receiptContext":{"businessId":"b-1","businessName":"Müller & Söhne GmbH","year":2024,"month":3,"monthLabel":"März"})";
  const fs::path inbox = root_ / "betriebe/mueller-soehne-gmbh/belege/eingang/2024/03-maerz";
  // Nothing has been put into the inbox yet, and that gives an empty list rather than an error.
  EXPECT_EQ(invoke("list_receipt_inbox_files", "{" + root_json() + "," + context + "}"), R"({"ok":true,"value":[]})");
  put(inbox / "Scan.PDF", "abc");

  const std::string listed = invoke("list_receipt_inbox_files", "{" + root_json() + "," + context + "}");
  // Only fragments are compared, which leaves the values around them open. The three bytes "abc"
  // give size 3 and a fingerprint that begins with "3-".
  EXPECT_NE(listed.find(R"("file_name":"Scan.PDF","mime_type":"application/pdf","size":3,)"), std::string::npos) << listed;
  EXPECT_NE(listed.find(R"("fingerprint":"3-e71fa2190541574b"}])"), std::string::npos) << listed;

  // Claiming enters the file in the index under the given id but leaves it in the inbox with its
  // name unchanged. The move below then finds it by "r-1" alone.
  const std::string claimed = invoke(
      "claim_receipt_inbox_file", "{" + root_json() + "," + context + R"(,"activeReceiptFingerprints":null,"id":"r-1","absolutePath":")" +
                                      (inbox / "Scan.PDF").string() +
                                      R"(","fileName":"Scan.PDF","mimeType":"application/pdf","createdAt":"c"})");
  EXPECT_EQ(claimed, R"({"ok":true,"value":{"id":"r-1","kind":"receipt","file_name":"Scan.PDF","mime_type":"application/pdf","size":3,"created_at":"c","rel_path":"betriebe/mueller-soehne-gmbh/belege/eingang/2024/03-maerz/Scan.PDF","absolute_path":")" +
                         (inbox / "Scan.PDF").string() + R"(","fingerprint":"3-e71fa2190541574b"}})");

  // The destination is compared with its case, so "Processed" is refused. The refusal leaves the
  // file movable, as the next call shows.
  EXPECT_EQ(invoke("move_local_vault_file", "{" + root_json() + "," + context + R"(,"id":"r-1","destination":"Processed"})"),
            R"({"ok":false,"error":"Unbekannter Zielordner."})");
  const std::string moved =
      invoke("move_local_vault_file", "{" + root_json() + "," + context + R"(,"id":"r-1","destination":"processed"})");
  // The new name joins the id and the lowercased file name: "r-1" and "Scan.PDF" give
  // "r-1-scan.pdf".
  const std::string rel_path = "betriebe/mueller-soehne-gmbh/belege/verarbeitet/2024/03-maerz/r-1-scan.pdf";
  EXPECT_NE(moved.find("\"rel_path\":\"" + rel_path + "\""), std::string::npos) << moved;
  EXPECT_EQ(contents(root_ / rel_path), "abc");

  // The copy has another name, so it is recognised by its content and left out of the list.
  put(inbox / "Kopie.pdf", "abc");  // the same content again is known now
  EXPECT_EQ(invoke("list_receipt_inbox_files", "{" + root_json() + "," + context + "}"), R"({"ok":true,"value":[]})");
  const std::string all = invoke("list_local_vault_files", "{" + root_json() + "}");
  EXPECT_EQ(all.rfind(R"({"ok":true,"value":[{"id":"r-1",)", 0), 0u) << all;

  // Only a prepared folder is cleared.
  EXPECT_EQ(invoke("clear_local_vault_files", "{" + root_json() + "}"),
            R"({"ok":false,"error":"')" + root_.string() + R"(' ist kein TOLMEK-Datenordner."})");
  // The folder already holds files and an index, but clearing was refused until this call prepared
  // it.
  EXPECT_NE(invoke("prepare_local_vault", "{" + root_json() + "}").find(R"("ok":true)"), std::string::npos);
  EXPECT_EQ(invoke("clear_local_vault_files", "{" + root_json() + "}"), R"({"ok":true,"value":null})");
  EXPECT_EQ(contents(root_ / rel_path), "abc");  // below "betriebe": kept
  // Clearing empties the index even though the moved receipt is still on disk.
  EXPECT_EQ(invoke("list_local_vault_files", "{" + root_json() + "}"), R"({"ok":true,"value":[]})");
}

TEST_F(Invoke, SaveThroughTheWireAndItsArgumentErrors) {
  // The bytes travel as a JSON array of numbers; 97, 98, 99 is "abc", which gives the same
  // fingerprint as the receipt with that content.
  const std::string saved = invoke("save_local_vault_file", "{" + root_json() +
                                                                R"(,"receiptContext":null,"id":"logo-1","kind":"logo","fileName":"Logo.PNG","mimeType":"image/png","createdAt":"c","bytes":[97,98,99]})");
  EXPECT_EQ(saved, R"({"ok":true,"value":{"id":"logo-1","kind":"logo","file_name":"Logo.PNG","mime_type":"image/png","size":3,"created_at":"c","rel_path":"logos/logo-1-logo.png","absolute_path":")" +
                       (root_ / "logos/logo-1-logo.png").string() + R"(","fingerprint":"3-e71fa2190541574b"}})");

  // The call has two errors, no id and a byte value of 256, and the missing id is the one
  // reported.
  EXPECT_EQ(invoke("save_local_vault_file", "{" + root_json() + R"(,"kind":"logo","fileName":"x","mimeType":"m","createdAt":"c","bytes":[256]})"),
            R"({"ok":false,"error":"invalid args `id` for command `save_local_vault_file`: command save_local_vault_file missing required key id"})");
  // The id becomes part of the file name, so separators in it could lead out of the folder. It is
  // refused, not cleaned up.
  EXPECT_EQ(invoke("save_local_vault_file", "{" + root_json() + R"(,"id":"../../aussen/x","kind":"logo","fileName":"x","mimeType":"m","createdAt":"c","bytes":[1]})"),
            R"({"ok":false,"error":"Ungültige Datei-ID: Sie darf nicht leer, \".\" oder \"..\" sein und keines der Zeichen / \\ : * ? \" < > | oder Steuerzeichen enthalten."})");
  EXPECT_TRUE(tree(outside_).empty());
  // Neither refused call left anything behind; the first save is still the only file here.
  EXPECT_EQ(tree(root_ / "logos"), std::vector<std::string>{"logo-1-logo.png"});
}

}  // namespace
