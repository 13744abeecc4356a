// The run step: from the process's arguments to the running window (or the serve mode). Builds the
// application context on a thread of its own with an 8 MiB stack and ends with exit code 101 and
// a one-line message on standard error when that fails or the application cannot run.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/context.hpp"
#include "host/platform/wire.hpp"

namespace tolmek {

inline constexpr int kExitRunFailed = 101;
inline constexpr int kExitUsage = 2;
inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;  // 8388608 bytes

// What the run step is made of; tests swap parts to force its failures.
struct RunParts {
  std::function<ApplicationContext()> build_context = build_application_context;
  // pthread_create, or a stand-in that fails.
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create_thread = pthread_create;
  platform::CommandHandler handler;
};

// Runs the application with the arguments after the program name:
//   (none)              the window "main"
//   --serve [--port N]  the serve mode on 127.0.0.1 (N = 0 picks a free port)
//   --automation        the window, drivable by WebKitWebDriver (tests)
// Gives the process's exit code; messages go to `errors`.
int run(const std::vector<std::string>& arguments, const RunParts& parts, std::ostream& errors);

}  // namespace tolmek
