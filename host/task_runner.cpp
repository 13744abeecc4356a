#include "host/task_runner.hpp"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tolmek {

namespace {

struct Task {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

struct Tasks {
  std::mutex mutex;
  std::list<Task> running;
};

// Never destroyed: a task still running when the process ends must not meet a destroyed list.
Tasks& tasks() {
  static Tasks* all = new Tasks;
  return *all;
}

// Joins the tasks that have ended. Called with the mutex held.
void reap_finished(std::list<Task>& running) {
  for (auto it = running.begin(); it != running.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = running.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void start_task(std::function<void()> task) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  Tasks& all = tasks();
  {
    std::lock_guard lock(all.mutex);
    reap_finished(all.running);
    try {
      std::thread thread([task, done] {
        task();
        done->store(true);
      });
      all.running.push_back({std::move(thread), done});
      return;
    } catch (const std::system_error&) {
      // no thread to be had: fall through and run it here, outside the lock
    }
  }
  task();
}

void wait_for_tasks() {
  Tasks& all = tasks();
  while (true) {
    std::list<Task> running;
    {
      std::lock_guard lock(all.mutex);
      running.swap(all.running);
    }
    if (running.empty()) return;
    for (Task& task : running) task.thread.join();
  }
}

}  // namespace tolmek
