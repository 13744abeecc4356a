// Crash safety shown by killing: a writer process saves a changing multi-megabyte snapshot in a
// loop and is killed with SIGKILL at a random moment; then a fresh process loads the snapshot,
// which must be either that of the last save that returned or that of the save under way.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/tests/snapshot_test_support.hpp"

extern char** environ;

namespace {

using tolmek::testing::StoreTest;
using Clock = std::chrono::steady_clock;

// Starts the helper with the arguments; its standard output goes to a pipe whose reading end
// comes back in `output`.
pid_t start_helper(const std::vector<std::string>& args, int& output) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> all{TOLMEK_SNAPSHOT_CRASH_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  output = fds[0];
  return pid;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return text;
}

// Runs the helper's load in a new process: "<round> ok", "<round> mismatch" or "failed: ...".
std::string load_in_new_process(const std::string& folder) {
  int output = -1;
  const pid_t pid = start_helper({"load", folder}, output);
  if (pid < 0) return "helper not started";
  std::string text = read_all(output);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

TEST_F(StoreTest, KilledSavesLeaveTheOldOrTheNewSnapshot) {
  constexpr int kCycles = 200;
  const std::string folder = app_.roaming_data_dir.string();
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  // How long the writer takes from its start to the end of its first save: kills fall anywhere
  // within one and a half times that, so that every step of a save is hit (reading the old file, writing
  // and flushing the new one, keeping the backup, renaming).
  auto run_writer = [&](uint64_t first_round, std::chrono::microseconds kill_after, uint64_t& started,
                        uint64_t& finished) {
    int output = -1;
    const pid_t pid = start_helper({"save", folder, std::to_string(first_round)}, output);
    EXPECT_GT(pid, 0);
    if (kill_after.count() >= 0) {
      std::this_thread::sleep_for(kill_after);
      ::kill(pid, SIGKILL);
    }
    const std::string reports = read_all(output);  // until the writer is gone
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (size_t at = 0; at + 16 <= reports.size(); at += 16) {
      uint64_t round;
      std::memcpy(&round, reports.data() + at + 8, sizeof round);
      (reports[at] == 'S' ? started : finished) = round;
    }
    return WIFSIGNALED(status);
  };

  uint64_t started = 0, finished = 0;
  std::vector<Clock::duration> first_saves;
  for (int i = 0; i < 3; ++i) {
    // Killed once its first save has returned; the time until then sets the range of the kills.
    const auto start = Clock::now();
    int output = -1;
    const pid_t pid = start_helper({"save", folder, std::to_string(finished + 1)}, output);
    ASSERT_GT(pid, 0);
    char report[16];
    ASSERT_EQ(::read(output, report, sizeof report), 16);  // 'S'
    ASSERT_EQ(::read(output, report, sizeof report), 16);  // 'D'
    first_saves.push_back(Clock::now() - start);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    read_all(output);
    const std::string loaded = load_in_new_process(folder);
    ASSERT_EQ(loaded.substr(loaded.find(' ')), " ok\n");
    finished = std::stoull(loaded);
  }
  std::sort(first_saves.begin(), first_saves.end());
  std::uniform_int_distribution<int64_t> delay_us(
      0, 3 * std::chrono::duration_cast<std::chrono::microseconds>(first_saves[1]).count() / 2);

  int kills_during_a_save = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const uint64_t before = finished;
    started = finished;
    ASSERT_TRUE(run_writer(finished + 1, std::chrono::microseconds(delay_us(random)), started, finished))
        << "the writer ended by itself";
    const bool in_flight = started > finished;
    kills_during_a_save += in_flight;

    const std::string loaded = load_in_new_process(folder);
    ASSERT_NE(loaded.rfind("failed", 0), 0u) << "cycle " << cycle << ": " << loaded;
    const uint64_t round = std::stoull(loaded);
    ASSERT_EQ(loaded.substr(loaded.find(' ')), " ok\n") << "cycle " << cycle;
    const uint64_t last_returned = std::max(before, finished);
    ASSERT_TRUE(round == last_returned || (in_flight && round == started))
        << "cycle " << cycle << ": loaded round " << round << ", last returned " << last_returned << ", started "
        << started;
    finished = round;  // the next writer goes on from what is on disk
  }
  // Most kills must hit a save under way; otherwise the test shows little.
  EXPECT_GT(kills_during_a_save, kCycles / 2);
}

}  // namespace
