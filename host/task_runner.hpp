// The host's task runtime for the commands that may run long (the provider relay, reading a
// PDF): each task runs on a worker thread of its own, so several may be in flight at once and
// none waits for another, and none runs on the thread that serves the window.
//
// Beside them, one serial lane: its tasks run on one worker thread, one at a time and in the
// order they were started, never beside each other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

namespace tolmek {

// Starts `task` on a new worker thread and returns true at once; the task is moved, never
// copied. Gives false, with `task` not run, when no thread can be started.
bool start_task(std::function<void()>&& task);

// Blocks until every task started so far has ended, or until `limit` has passed. Gives true
// when all have ended; tasks still running after the limit are left to the end of the process.
bool wait_for_tasks(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

// Work run on a thread of its own, one item at a time, in the order given. The thread starts with
// the first item and then waits for work for the rest of the process: a lane is never destroyed,
// as the process may end while it waits.
class SerialLane {
 public:
  // `on_failure` hears what an item threw; the lane goes on with the next item.
  explicit SerialLane(std::function<void(std::string_view)> on_failure = {}) : on_failure_(std::move(on_failure)) {}
  SerialLane(const SerialLane&) = delete;
  SerialLane& operator=(const SerialLane&) = delete;

  // Puts `work` at the end and returns at once. Throws std::system_error, with `work` not run,
  // when the lane's thread cannot be started.
  void post(std::function<void()>&& work);
  // Blocks until every item put on the lane so far has ended.
  void drain();

 private:
  void run();

  std::function<void(std::string_view)> on_failure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool started_ = false;
  bool busy_ = false;
};

// Puts `task` at the end of the serial lane and returns true at once; it runs after every task
// put there before it has ended. Gives false, with `task` not run, when the lane's thread cannot
// be started.
bool start_serial_task(std::function<void()>&& task);

// Blocks until every task put on the serial lane so far has ended. There is no limit: what the
// lane runs (the snapshot's writes) must not be cut off.
void wait_for_serial_tasks();

}  // namespace tolmek
