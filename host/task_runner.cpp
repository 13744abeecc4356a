#include "host/task_runner.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace tolmek {

namespace {

// The count of tasks under way. Each task's thread is detached and reports its end here, so
// the process can end without joining a task that is given up.
struct Tasks {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

// Never destroyed: a task still running when the process ends must not meet a destroyed object.
Tasks& tasks() {
  static Tasks* all = new Tasks;
  return *all;
}

// The snapshot commands' lane; never destroyed either.
SerialLane& serial_lane() {
  static SerialLane* lane = new SerialLane;
  return *lane;
}

}  // namespace

bool start_task(std::function<void()>&& task) {
  Tasks& all = tasks();
  {
    std::lock_guard lock(all.mutex);
    ++all.running;
  }
  try {
    std::thread([task = std::move(task)]() mutable {
      task();
      task = nullptr;  // what the task holds goes before its end is reported
      Tasks& all = tasks();
      std::lock_guard lock(all.mutex);
      --all.running;
      all.ended.notify_all();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    std::lock_guard lock(all.mutex);
    --all.running;
    all.ended.notify_all();
    return false;
  }
}

bool wait_for_tasks(std::chrono::milliseconds limit) {
  Tasks& all = tasks();
  std::unique_lock lock(all.mutex);
  if (limit == std::chrono::milliseconds::max()) {
    all.ended.wait(lock, [&] { return all.running == 0; });
    return true;
  }
  return all.ended.wait_for(lock, limit, [&] { return all.running == 0; });
}

void SerialLane::post(std::function<void()>&& work) {
  std::lock_guard lock(mutex_);
  if (!started_) {
    std::thread([this] { run(); }).detach();
    started_ = true;
  }
  queue_.push_back(std::move(work));
  changed_.notify_all();
}

void SerialLane::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void SerialLane::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return !queue_.empty(); });
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      work();
    } catch (const std::exception& error) {
      if (on_failure_) on_failure_(error.what());
    } catch (...) {
      if (on_failure_) on_failure_("unknown error");
    }
    work = nullptr;  // what the item holds goes before its end is reported
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

bool start_serial_task(std::function<void()>&& task) {
  // A task answers for itself (the router turns every failure into its answer); should one throw
  // all the same, the lane goes on with the next.
  try {
    serial_lane().post(std::move(task));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void wait_for_serial_tasks() { serial_lane().drain(); }

}  // namespace tolmek
