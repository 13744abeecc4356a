// The host's task runtime for the one asynchronous command: each task runs on a worker thread of
// its own, so several may be in flight at once and none waits for another.
#pragma once

#include <functional>

namespace tolmek {

// Starts `task` on a new worker thread and returns at once. When no thread can be started the
// task runs on the calling thread, so that it still answers.
void start_task(std::function<void()> task);

// Blocks until every task started so far has ended.
void wait_for_tasks();

}  // namespace tolmek
