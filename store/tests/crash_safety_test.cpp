// Crash safety shown by killing: a writer process saves a changing multi-megabyte snapshot in a
// loop and is killed with SIGKILL at a random moment. The next writer is a fresh process that
// first loads the snapshot: it must find either the values of the last save that returned or
// those of the save that was under way, never fail and never lose both.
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

struct Report {
  char kind = 0;  // 'L', 'M', 'F', 'S' or 'D' (see the helper)
  uint64_t round = 0;
};

// One run of the helper: started on the folder, its reports read from a pipe.
class Writer {
 public:
  explicit Writer(const std::string& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string program = TOLMEK_SNAPSHOT_CRASH_HELPER, argument = folder;
    char* argv[] = {program.data(), argument.data(), nullptr};
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    reports_ = fds[0];
  }
  ~Writer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reports_ >= 0) ::close(reports_);
  }

  bool started() const { return pid_ > 0; }

  // The next report; kind 0 once the writer is gone.
  Report next() {
    char record[16];
    size_t got = 0;
    while (got < sizeof record) {
      const ssize_t n = ::read(reports_, record + got, sizeof record - got);
      if (n <= 0) return {};
      got += static_cast<size_t>(n);
    }
    Report report{record[0], 0};
    std::memcpy(&report.round, record + 8, sizeof report.round);
    return report;
  }

  // Kills the writer and gives the round of the last save it started and the last it finished.
  bool kill(uint64_t& last_started, uint64_t& last_finished) {
    ::kill(pid_, SIGKILL);
    for (Report report = next(); report.kind; report = next()) {
      if (report.kind == 'S') last_started = report.round;
      if (report.kind == 'D') last_finished = report.round;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int reports_ = -1;
};

TEST_F(StoreTest, KilledSavesLeaveTheOldOrTheNewSnapshot) {
  constexpr int kCycles = 200;
  constexpr int kCalibrations = 3;
  const std::string folder = app_.roaming_data_dir.string();
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  uint64_t finished = 0;          // the last round whose save returned
  uint64_t in_flight = 0;         // the round whose save was under way at the kill, 0 for none
  std::vector<Clock::duration> save_times;
  std::uniform_int_distribution<int64_t> delay_us;
  int kills_during_a_save = 0;

  for (int cycle = 0; cycle < kCalibrations + kCycles + 1; ++cycle) {
    Writer writer(folder);
    ASSERT_TRUE(writer.started());

    // The fresh process's load: the old values or those of the interrupted save.
    const Report loaded = writer.next();
    ASSERT_EQ(loaded.kind, 'L') << "cycle " << cycle << ": the load failed or found other values";
    ASSERT_TRUE(loaded.round == finished || (in_flight && loaded.round == in_flight))
        << "cycle " << cycle << ": loaded round " << loaded.round << ", finished " << finished << ", under way "
        << in_flight;
    finished = loaded.round;
    if (cycle == kCalibrations + kCycles) break;

    // The kill falls after the writer has begun its first save.
    const Report first_save = writer.next();
    ASSERT_EQ(first_save.kind, 'S');
    const auto start = Clock::now();
    uint64_t started = first_save.round;
    const uint64_t finished_before = finished;
    if (cycle < kCalibrations) {
      // The first writers run one whole save; its time sets the range of the kills that follow:
      // anywhere within one and a half saves from the start of one, so that every step of a save
      // is hit (reading the old file, writing and flushing the new one, keeping the backup,
      // renaming).
      const Report done = writer.next();
      ASSERT_EQ(done.kind, 'D');
      save_times.push_back(Clock::now() - start);
      started = finished = done.round;
      if (cycle == kCalibrations - 1) {
        std::sort(save_times.begin(), save_times.end());
        const auto typical = std::chrono::duration_cast<std::chrono::microseconds>(save_times[1]).count();
        delay_us = std::uniform_int_distribution<int64_t>(0, typical * 3 / 2);
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    }
    ASSERT_TRUE(writer.kill(started, finished)) << "cycle " << cycle << ": the writer ended by itself";
    finished = std::max(finished, finished_before);
    in_flight = started > finished ? started : 0;
    kills_during_a_save += cycle >= kCalibrations && in_flight;
  }
  // About two thirds of the kills hit a save under way (the rest the time between two saves);
  // far fewer would mean that the test shows little. The bar leaves room for a busy machine.
  EXPECT_GT(kills_during_a_save, kCycles / 4);
}

}  // namespace
