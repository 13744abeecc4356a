// What the data folder must never lose or delete, shown by making the fault happen: control
// characters in paths, clearing a folder that is no data folder, a process killed at every step
// of a move and of a save, a full disk, links planted where files are written, and file modes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/time.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "common/file_io.hpp"
#include "services/services_commands.hpp"
#include "vault/file_index.hpp"
#include "vault/tests/vault_test_support.hpp"
#include "vault/vault_commands.hpp"

namespace {

namespace fs = std::filesystem;
using tolmek::testing::VaultTest;

// A desktop that nothing may reach: every refusal here happens before the system is asked.
class UnreachableDesktop final : public tolmek::Desktop {
 public:
  std::string file_uri(const std::string& path) const override {
    ADD_FAILURE() << "reached the desktop with " << path;
    return path;
  }
  std::optional<std::string> folder_uri(const std::string& path) const override {
    ADD_FAILURE() << "reached the desktop with " << path;
    return std::nullopt;
  }
  std::optional<tolmek::DesktopFailure> launch_default(const std::string& uri) const override {
    ADD_FAILURE() << "reached the desktop with " << uri;
    return std::nullopt;
  }
  std::optional<std::string> show_in_file_manager(const std::string& uri) const override {
    ADD_FAILURE() << "reached the desktop with " << uri;
    return std::nullopt;
  }
};
const UnreachableDesktop kNoDesktop;

// Runs `work` in a child process that ends on the spot (as a kill would: no destructor, no
// flush) when the `stop_at`-th step is reached. Gives true when the child was stopped, false
// when the work ran to its end before that step.
std::atomic<int> steps_left{0};
bool run_killed_at_step(int stop_at, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    steps_left = stop_at;
    tolmek::set_step_hook([](std::string_view) -> std::error_code {
      if (--steps_left == 0) ::_exit(42);
      return {};
    });
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 42;
}

// Runs `work` in a child process whose files may not grow beyond `limit` bytes (a full disk, as
// far as the writer can tell) and gives the child's exit code.
int run_with_file_size_limit(rlim_t limit, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // as the host does: EFBIG instead of the end of the process
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class DataSafety : public VaultTest {
 protected:
  // A prepared folder with one receipt stored without a context.
  tolmek::LocalVaultFile save_receipt(const std::string& id, const std::string& text) {
    auto saved = tolmek::save_local_vault_file(app_, root_arg(), std::nullopt, id, "receipt", "Beleg.pdf",
                                               "application/pdf", "1", bytes_of(text));
    EXPECT_TRUE(saved.ok()) << saved.message();
    return saved.ok() ? *saved : tolmek::LocalVaultFile{};
  }

  // Every file of the folder tree below the root with its content: where a receipt's bytes lie.
  // Hidden files are left out: the index, the journal and a temporary file that a killed write
  // left beside its file (never under a stored file's name).
  std::vector<std::pair<std::string, std::string>> stored_files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& item : fs::recursive_directory_iterator(root_)) {
      if (!item.is_regular_file()) continue;
      const std::string name = item.path().filename().string();
      if (name.starts_with(".")) continue;
      files.emplace_back(fs::relative(item.path(), root_).string(), *contents(item.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(DataSafety, PathsWithControlCharactersAreRefusedAndTouchNothing) {
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  put(root_ / "office" / "brief.txt", "Brief");
  put(home_ / "s.txt", "geheim");
  const auto before = tree(home_);

  for (const std::string& tail : {std::string(1, '\0'), std::string("\nx"), std::string("\x1f")}) {
    SCOPED_TRACE(static_cast<int>(tail[0]));
    const std::string root = root_.string() + tail;
    const std::string root_message = "Datenordner-Pfad ist ungültig: Der Pfad enthält ein Steuerzeichen.";
    EXPECT_EQ(tolmek::clear_local_vault_files(app_, root).message(), root_message);
    EXPECT_EQ(tolmek::prepare_local_vault(app_, root).message(), root_message);
    EXPECT_EQ(tolmek::get_local_vault_status(app_, root).message(), root_message);
    EXPECT_EQ(tolmek::list_local_vault_files(app_, root).message(), root_message);
    EXPECT_EQ(tolmek::list_receipt_inbox_files(app_, root, std::nullopt, std::nullopt).message(), root_message);
    EXPECT_EQ(tolmek::save_local_vault_file(app_, root, std::nullopt, "a", "document", "x.txt", "text/plain", "1",
                                            bytes_of("neu"))
                  .message(),
              root_message);
    EXPECT_EQ(tolmek::move_local_vault_file(app_, root, std::nullopt, "a", "processed").message(), root_message);

    const std::string file = (home_ / "s.txt").string() + tail + ".pdf";
    EXPECT_EQ(tolmek::read_local_binary_file(file).message(),
              "Lokale Datei konnte nicht gelesen werden: Der Pfad enthält ein Steuerzeichen.");
    EXPECT_EQ(tolmek::claim_receipt_inbox_file(app_, root_arg(), std::nullopt, std::nullopt, "a", file, "s.pdf",
                                               "application/pdf", "1")
                  .message(),
              "Dateipfad konnte nicht geprüft werden: Der Pfad enthält ein Steuerzeichen.");
    EXPECT_EQ(tolmek::open_target(kNoDesktop, file).message(),
              "System-Oeffnen fehlgeschlagen: Der Pfad enthält ein Steuerzeichen.");
    EXPECT_EQ(tolmek::reveal_file_in_folder(kNoDesktop, file).message(),
              "Datei konnte nicht im Explorer angezeigt werden: Der Pfad enthält ein Steuerzeichen.");
  }
  EXPECT_EQ(tree(home_), before);
}

TEST_F(DataSafety, OpenFilePathOpensNoOtherScheme) {
  for (const std::string target : {"foo://bar", "javascript:alert(1)", "https://example.com"})
    EXPECT_EQ(tolmek::open_target(kNoDesktop, target).message(), "System-Oeffnen wurde vom Betriebssystem abgelehnt.") << target;
}

TEST_F(DataSafety, ClearRefusesAFolderWithoutTheMarkerAndDeletesNothing) {
  // A folder of other files that happens to hold folders of the table's names.
  put(root_ / "belege" / "steuer-2023.pdf", "Steuer");
  put(root_ / "office" / "vertrag.pdf", "Vertrag");
  put(root_ / ".tolmek-files.json", "[]");
  const auto before = tree(root_);
  auto cleared = tolmek::clear_local_vault_files(app_, root_arg());
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.message(), "'" + root_.string() + "' ist kein TOLMEK-Datenordner.");
  EXPECT_EQ(tree(root_), before);

  // A marker that is no regular file of the folder itself proves nothing: a link planted to the
  // marker of a prepared folder elsewhere, a dangling link, a folder of the marker's name.
  const fs::path other = home_ / "anderer-ordner";
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, other.string()).ok());
  const fs::path marker = root_ / ".tolmek-vault.json";
  const std::function<void()> plants[] = {
      [&] { fs::create_symlink(other / ".tolmek-vault.json", marker); },
      [&] { fs::create_symlink(home_ / "nirgends.json", marker); },
      [&] { fs::create_directory(marker); },
  };
  for (const auto& plant : plants) {
    plant();
    const auto planted = tree(root_);
    auto refused = tolmek::clear_local_vault_files(app_, root_arg());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "'" + root_.string() + "' ist kein TOLMEK-Datenordner.");
    EXPECT_EQ(tree(root_), planted);
    fs::remove(marker);
  }

  // Prepared, the same folder is cleared as before.
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  ASSERT_TRUE(tolmek::clear_local_vault_files(app_, root_arg()).ok());
  EXPECT_FALSE(fs::exists(root_ / "office" / "vertrag.pdf"));
}

// The process ends at every step of a move in turn; afterwards the next listing finds the
// receipt exactly once, at the place its entry names.
TEST_F(DataSafety, AKillAtAnyStepOfAMoveLosesNoReceipt) {
  bool ran_to_end = false;
  for (int step = 1; !ran_to_end && step < 50; ++step) {
    SCOPED_TRACE(step);
    fs::remove_all(root_);
    ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
    save_receipt("r1", "Beleg eins");
    save_receipt("r2", "Beleg zwei");
    ran_to_end = !run_killed_at_step(step, [&] {
      (void)tolmek::move_local_vault_file(app_, root_arg(), march_2024(), "r1", "error");
    });

    auto listed = tolmek::list_local_vault_files(app_, root_arg());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 2u) << "an entry lost its file";
    const auto files = stored_files();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& entry : *listed) {
      const auto at = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == entry.rel_path; });
      ASSERT_NE(at, files.end()) << entry.rel_path;
      EXPECT_EQ(at->second, entry.id == "r1" ? "Beleg eins" : "Beleg zwei");
    }
    EXPECT_FALSE(fs::exists(root_ / ".tolmek-move.json"));
    // And the move can be made (again) to its end.
    auto moved = tolmek::move_local_vault_file(app_, root_arg(), march_2024(), "r1", "error");
    ASSERT_TRUE(moved.ok()) << moved.message();
    EXPECT_EQ(contents(root_ / moved->rel_path), "Beleg eins");
  }
  EXPECT_TRUE(ran_to_end);
}

// Saving under an id that exists: a kill at any step leaves the old or the new content whole.
TEST_F(DataSafety, AKillAtAnyStepOfASaveLeavesTheOldOrTheNewFileWhole) {
  const std::string old_text(100'000, 'a');
  const std::string new_text(200'000, 'b');
  bool ran_to_end = false;
  for (int step = 1; !ran_to_end && step < 50; ++step) {
    SCOPED_TRACE(step);
    fs::remove_all(root_);
    const auto first = save_receipt("r1", old_text);
    ran_to_end = !run_killed_at_step(step, [&] { save_receipt("r1", new_text); });
    const auto files = stored_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].second == old_text || files[0].second == new_text) << files[0].second.size();
    auto listed = tolmek::list_local_vault_files(app_, root_arg());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().rel_path, first.rel_path);
  }
  EXPECT_TRUE(ran_to_end);
}

TEST_F(DataSafety, AFullDiskKeepsTheEarlierFileAndLeavesNoPartialOne) {
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  const auto first = save_receipt("r1", "alt");
  ASSERT_TRUE(tolmek::write_download_file(app_, "export.csv", bytes_of("alt")).ok());

  const int code = run_with_file_size_limit(4096, [&] {
    const std::vector<uint8_t> large(64 * 1024, 'x');
    auto saved = tolmek::save_local_vault_file(app_, root_arg(), std::nullopt, "r1", "receipt", "Beleg.pdf",
                                               "application/pdf", "2", large);
    if (saved.ok() || saved.message() != "Datei konnte nicht gespeichert werden: File too large") return 1;
    auto download = tolmek::write_download_file(app_, "export.csv", large);
    if (download.ok() || download.message() != "Datei konnte nicht gespeichert werden: File too large") return 2;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(contents(root_ / first.rel_path), "alt");
  EXPECT_EQ(contents(app_.downloads_dir / "export.csv"), "alt");
  EXPECT_EQ(stored_files().size(), 1u);
  EXPECT_EQ(tree(app_.downloads_dir), std::vector<std::string>{"export.csv"});
}

// The disk fills up between the rename of a moved file and the index: the file goes back.
TEST_F(DataSafety, AMoveWhoseIndexCannotBeWrittenPutsTheFileBack) {
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  const auto saved = save_receipt("r1", "Beleg");
  const auto index_before = contents(root_ / ".tolmek-files.json");
  tolmek::set_step_hook([](std::string_view step) -> std::error_code {
    if (step == "written .tolmek-files.json") return std::make_error_code(std::errc::no_space_on_device);
    return {};
  });
  auto moved = tolmek::move_local_vault_file(app_, root_arg(), std::nullopt, "r1", "error");
  tolmek::set_step_hook(nullptr);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.message(), "Dateiindex konnte nicht gespeichert werden: No space left on device");
  EXPECT_EQ(contents(root_ / saved.rel_path), "Beleg");
  EXPECT_EQ(contents(root_ / ".tolmek-files.json"), index_before);
  EXPECT_EQ(stored_files().size(), 1u);
  EXPECT_FALSE(fs::exists(root_ / ".tolmek-move.json"));
}

TEST_F(DataSafety, WritesDoNotFollowLinksPlantedInTheDataFolderOrDownloads) {
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  // A table folder replaced by a link to a folder outside.
  fs::remove_all(root_ / "logos");
  fs::create_directory_symlink(outside_, root_ / "logos");
  auto logo = tolmek::save_local_vault_file(app_, root_arg(), std::nullopt, "l1", "logo", "logo.png", "image/png", "1",
                                            bytes_of("PNG"));
  EXPECT_FALSE(logo.ok());
  EXPECT_TRUE(logo.message().starts_with("Dateiordner konnte nicht angelegt werden: ")) << logo.message();
  // A receipt folder of a business replaced by such a link: the move does not go there.
  save_receipt("r1", "Beleg");
  fs::create_directories(root_ / "betriebe" / "mueller-soehne-gmbh" / "belege");
  fs::create_directory_symlink(outside_, root_ / "betriebe" / "mueller-soehne-gmbh" / "belege" / "fehler");
  auto moved = tolmek::move_local_vault_file(app_, root_arg(), march_2024(), "r1", "error");
  EXPECT_FALSE(moved.ok());
  EXPECT_TRUE(moved.message().starts_with("Zielordner konnte nicht vorbereitet werden: ")) << moved.message();
  // A stored file's name and a download's name planted as links to files outside: the link is
  // replaced, the file it pointed to keeps its content.
  put(outside_ / "ziel.txt", "fremd");
  fs::create_directories(app_.downloads_dir);
  fs::create_symlink(outside_ / "ziel.txt", app_.downloads_dir / "export.csv");
  ASSERT_TRUE(tolmek::write_download_file(app_, "export.csv", bytes_of("neu")).ok());
  fs::create_symlink(outside_ / "ziel.txt", root_ / "office" / "d1-brief.txt");
  ASSERT_TRUE(tolmek::save_local_vault_file(app_, root_arg(), std::nullopt, "d1", "document", "brief.txt",
                                            "text/plain", "1", bytes_of("neu"))
                  .ok());
  EXPECT_EQ(contents(outside_ / "ziel.txt"), "fremd");
  EXPECT_EQ(tree(outside_), std::vector<std::string>{"ziel.txt"});
  EXPECT_EQ(contents(app_.downloads_dir / "export.csv"), "neu");
  EXPECT_FALSE(fs::is_symlink(app_.downloads_dir / "export.csv"));
}

// A later run of the program: `work` in a child process of its own, giving its exit code.
int run_as_next_start(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(work());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The hidden temporary files below `folder`, as paths relative to it.
std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.path().filename().string().find(".tmp-") != std::string::npos)
      found.push_back(item.path().lexically_relative(folder).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A write killed before its rename leaves a temporary file beside the file it was to replace; the
// next start of the program removes it, and only what such writes leave.
TEST_F(DataSafety, TheNextStartRemovesWhatAKilledWriteLeftBehindAndNothingElse) {
  const auto receipt = [&](const std::string& text) {
    return tolmek::save_local_vault_file(app_, root_arg(), std::nullopt, "r1", "receipt", "Beleg.pdf",
                                         "application/pdf", "1", bytes_of(text))
        .ok();
  };
  const auto download = [&](const std::string& name, const std::string& text) {
    return tolmek::write_download_file(app_, name, bytes_of(text)).ok();
  };
  ASSERT_EQ(run_as_next_start([&] { return receipt("alt") && download("export.csv", "alt") ? 0 : 1; }), 0);
  // Killed after the new content is written, before it is renamed over the old.
  ASSERT_TRUE(run_killed_at_step(1, [&] { receipt("neu"); }));
  ASSERT_TRUE(run_killed_at_step(1, [&] { download("export.csv", "neu"); }));
  ASSERT_EQ(temporaries(root_).size(), 1u);
  ASSERT_EQ(temporaries(app_.downloads_dir).size(), 1u);

  // What must stay: the write of a process that still runs (this one), a link and a folder named
  // like temporary files of a process that has ended, and a file of the user's own.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string running = std::to_string(::getpid());
  const std::string gone = std::to_string(ended);
  put(root_ / "office" / (".brief.txt.tmp-" + running + "-7"), "schreibt noch");
  put(root_ / "office" / (".alt.txt.tmp-" + running + "-8"), "seit Stunden liegen geblieben");
  const timeval hours_ago[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimes((root_ / "office" / (".alt.txt.tmp-" + running + "-8")).c_str(), hours_ago), 0);
  put(outside_ / "ziel.txt", "fremd");
  fs::create_symlink(outside_ / "ziel.txt", root_ / "office" / (".verweis.tmp-" + gone + "-1"));
  fs::create_directory(root_ / "logos" / (".ordner.tmp-" + gone + "-2"));
  put(app_.downloads_dir / ".notizen.tmp-eigene", "vom Nutzer");

  ASSERT_EQ(run_as_next_start([&] {
              return tolmek::prepare_local_vault(app_, root_arg()).ok() && download("anderes.csv", "x") ? 0 : 1;
            }),
            0);
  EXPECT_EQ(temporaries(root_), (std::vector<std::string>{"logos/.ordner.tmp-" + gone + "-2",
                                                          "office/.brief.txt.tmp-" + running + "-7",
                                                          "office/.verweis.tmp-" + gone + "-1"}));
  EXPECT_EQ(tree(app_.downloads_dir), (std::vector<std::string>{".notizen.tmp-eigene", "anderes.csv", "export.csv"}));
  EXPECT_EQ(contents(app_.downloads_dir / "export.csv"), "alt");
  EXPECT_EQ(stored_files(), (std::vector<std::pair<std::string, std::string>>{{"belege/verarbeitet/r1-beleg.pdf", "alt"}}));
  EXPECT_EQ(contents(outside_ / "ziel.txt"), "fremd");
}

// A sweep while a write of this process fills its temporary file leaves that file alone; one of
// an earlier process that had the same number is removed.
TEST_F(DataSafety, ASweepDuringAWriteOfThisProcessTakesOnlyWhatNoWriteHasOpen) {
  fs::create_directories(app_.downloads_dir);
  static fs::path swept;
  swept = app_.downloads_dir;
  put(app_.downloads_dir / (".alt.csv.tmp-" + std::to_string(::getpid()) + "-999999"), "frueherer Lauf");
  tolmek::set_step_hook([](std::string_view step) -> std::error_code {
    if (step != "written export.csv") return {};
    tolmek::FolderHandle folder;
    if (auto error = tolmek::open_folder_below(swept, {}, false, folder)) return error;
    tolmek::remove_stale_temporaries(folder);
    return {};
  });
  auto written = tolmek::write_download_file(app_, "export.csv", bytes_of("neu"));
  tolmek::set_step_hook(nullptr);
  ASSERT_TRUE(written.ok()) << written.message();
  EXPECT_EQ(contents(app_.downloads_dir / "export.csv"), "neu");
  EXPECT_EQ(tree(app_.downloads_dir), std::vector<std::string>{"export.csv"});
}

// Reading follows no link planted in the data folder either: a stored file, the index or a
// folder replaced by a link to something outside is neither listed nor moved nor read.
TEST_F(DataSafety, ReadsDoNotFollowLinksPlantedInTheDataFolder) {
  ASSERT_TRUE(tolmek::prepare_local_vault(app_, root_arg()).ok());
  const auto kept = save_receipt("r1", "Beleg");
  const auto planted = save_receipt("r2", "Beleg 2");
  tolmek::save_local_vault_file(app_, root_arg(), std::nullopt, "d1", "document", "brief.txt", "text/plain", "1",
                                bytes_of("Brief"));
  put(outside_ / "geheim.pdf", "geheim");
  put(outside_ / "office" / "d1-brief.txt", "fremder Brief");
  // A stored file replaced by a link to a file outside, a table folder by a link to a folder.
  fs::remove(root_ / planted.rel_path);
  fs::create_symlink(outside_ / "geheim.pdf", root_ / planted.rel_path);
  fs::remove_all(root_ / "office");
  fs::create_directory_symlink(outside_ / "office", root_ / "office");

  auto listed = tolmek::list_local_vault_files(app_, root_arg());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, kept.id);
  auto moved = tolmek::move_local_vault_file(app_, root_arg(), std::nullopt, "r2", "error");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.message(), "Zu verschiebende Datei wurde nicht gefunden.");

  // The index replaced by a link to an index outside: read as damaged, so nothing of it is listed,
  // and the next save sets the link aside instead of writing through it.
  const std::string foreign_index = tolmek::vault_index_text({kept});
  put(outside_ / "index.json", foreign_index);
  fs::remove(root_ / ".tolmek-files.json");
  fs::create_symlink(outside_ / "index.json", root_ / ".tolmek-files.json");
  EXPECT_TRUE(tolmek::list_local_vault_files(app_, root_arg())->empty());
  save_receipt("r3", "Beleg 3");
  EXPECT_FALSE(fs::is_symlink(root_ / ".tolmek-files.json"));
  EXPECT_EQ(contents(outside_ / "index.json"), foreign_index);

  // In the inbox: a file link is listed with the reason it is not read and cannot be claimed;
  // the inbox folder itself as a link to a folder outside is refused.
  const fs::path inbox = root_ / "belege" / "eingang";
  put(inbox / "echt.pdf", "echt");
  fs::create_symlink(inbox / "echt.pdf", inbox / "verweis.pdf");
  auto entries = tolmek::list_receipt_inbox_files(app_, root_arg(), std::nullopt, std::vector<std::string>{});
  ASSERT_TRUE(entries.ok()) << entries.message();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].file_name, "verweis.pdf");
  EXPECT_EQ((*entries)[1].warning, "Beleg-Datei konnte nicht gelesen werden: Too many levels of symbolic links");
  auto claimed = tolmek::claim_receipt_inbox_file(app_, root_arg(), std::nullopt, std::vector<std::string>{}, "c1",
                                                  (inbox / "verweis.pdf").string(), "verweis.pdf",
                                                  "application/pdf", "1");
  ASSERT_FALSE(claimed.ok());
  EXPECT_EQ(claimed.message(), "Beleg-Datei konnte nicht gelesen werden: Too many levels of symbolic links");
  fs::create_directories(outside_ / "eingang");
  put(outside_ / "eingang" / "fremd.pdf", "fremd");
  fs::create_directories(root_ / "betriebe" / "mueller-soehne-gmbh" / "belege");
  fs::create_directory_symlink(outside_ / "eingang", root_ / "betriebe" / "mueller-soehne-gmbh" / "belege" / "eingang");
  auto month = tolmek::list_receipt_inbox_files(app_, root_arg(), march_2024(), std::vector<std::string>{});
  ASSERT_FALSE(month.ok());
  EXPECT_TRUE(month.message().starts_with("Beleg-Eingangsordner konnte nicht vorbereitet werden: ")) << month.message();

  EXPECT_EQ(contents(outside_ / "geheim.pdf"), "geheim");
  EXPECT_EQ(contents(outside_ / "office" / "d1-brief.txt"), "fremder Brief");
}

TEST_F(DataSafety, TheDataFolderIsPrivate) {
  const mode_t old_umask = ::umask(022);
  save_receipt("r1", "Beleg");
  auto claimed_inbox = tolmek::list_receipt_inbox_files(app_, root_arg(), march_2024(), std::nullopt);
  ::umask(old_umask);
  ASSERT_TRUE(claimed_inbox.ok());
  const auto mode = [](const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode(root_), 0700u);
  for (const auto& item : fs::recursive_directory_iterator(root_)) {
    SCOPED_TRACE(item.path().string());
    EXPECT_EQ(mode(item.path()), item.is_directory() ? 0700u : 0600u);
  }
}

}  // namespace

namespace {

// Listing an inbox of a few large files reads them in pieces: the peak memory of the process
// grows by far less than one file's size. Measured in a child process of its own.
TEST_F(DataSafety, ListingLargeInboxFilesStaysWithinBoundedMemory) {
  constexpr size_t kFileSize = size_t{96} << 20;
  const fs::path inbox = root_ / "belege" / "eingang";
  fs::create_directories(inbox);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    const std::string piece(1 << 20, name[0]);
    std::ofstream out(inbox / name, std::ios::binary);
    for (size_t written = 0; written < kFileSize; written += piece.size()) out << piece;
  }
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    auto listed = tolmek::list_receipt_inbox_files(app_, root_arg(), std::nullopt, std::vector<std::string>{});
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    const long result[2] = {listed.ok() ? static_cast<long>(listed->size()) : -1, grown_kib};
    (void)!::write(report[1], result, sizeof result);
    ::_exit(0);
  }
  long result[2] = {};
  ASSERT_EQ(::read(report[0], result, sizeof result), static_cast<ssize_t>(sizeof result));
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(result[0], 3);
  EXPECT_LT(result[1] * 1024, static_cast<long>(kFileSize / 3)) << result[1] << " KiB";
}

}  // namespace
