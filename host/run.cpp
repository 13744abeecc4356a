// The run step, in order: read the arguments, put the host together (the facilities for opening
// things, file access and dialogs live in the platform layer's wire; the set-up step has nothing
// to do), install the command handler, build the application context on its own thread, then
// hand everything to the platform layer's main loop.
#include "host/run.hpp"

#include <csignal>

#include <charconv>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>

#include "host/platform/instance_lock.hpp"
#include "host/platform/platform.hpp"
#include "common/stop.hpp"
#include "host/router.hpp"

namespace tolmek {

namespace {

struct Arguments {
  bool serve = false;
  bool automation = false;
  std::uint16_t port = 0;
};

// How long the end waits for aborted tasks: a transfer notices the stop within libcurl's next
// progress call, a PDF reader within a tenth of a second.
constexpr std::chrono::milliseconds kTaskEndLimit{400};

constexpr char kUsage[] = "usage: tolmek [--serve [--port N]]";

std::optional<Arguments> read_arguments(const std::vector<std::string>& arguments, std::ostream& errors) {
  Arguments read;
  bool port_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--serve") {
      read.serve = true;
    } else if (argument == "--automation") {
      read.automation = true;
    } else if (argument == "--port" && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      unsigned port = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size() || port > 65535) {
        errors << "tolmek: --port needs a number from 0 to 65535, not '" << value << "'; " << kUsage << '\n';
        return std::nullopt;
      }
      read.port = static_cast<std::uint16_t>(port);
      port_given = true;
    } else {
      errors << "tolmek: unknown argument '" << argument << "'; " << kUsage << '\n';
      return std::nullopt;
    }
  }
  if (port_given && !read.serve) {
    errors << "tolmek: --port belongs to --serve; " << kUsage << '\n';
    return std::nullopt;
  }
  if (read.serve && read.automation) {
    errors << "tolmek: --automation drives the window and cannot be combined with --serve\n";
    return std::nullopt;
  }
  return read;
}

struct ContextBuild {
  const std::function<ApplicationContext()>* build;
  std::optional<ApplicationContext> context;
  std::string failure;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextBuild*>(data);
  pthread_setname_np(pthread_self(), "tolmek-context");
  try {
    job->context = (*job->build)();
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

int run(const std::vector<std::string>& arguments, const RunParts& parts, std::ostream& errors) {
  // A write beyond the process's file-size limit must fail with EFBIG and become the command's
  // message; the default action of SIGXFSZ would end the process with the user's books unsaved.
  std::signal(SIGXFSZ, SIG_IGN);

  std::optional<Arguments> read = read_arguments(arguments, errors);
  if (!read) return kExitUsage;

  platform::HostSetup setup;
  setup.handler = parts.handler;

  // The context is built on a thread with an 8 MiB stack, joined before anything is shown.
  ContextBuild job{&parts.build_context, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int failed = pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread{};
  if (failed == 0) failed = parts.create_thread(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    errors << "unable to create thread with 8MiB stack: " << std::strerror(failed) << '\n';
    return kExitRunFailed;
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    errors << "the generated application context failed during its creation: " << job.failure << '\n';
    return kExitRunFailed;
  }

  setup.context = &*job.context;
  setup.app = app_handle_from_environment();
  // One host per user's stored values: a second one would overwrite the first one's saves.
  platform::InstanceLock instance;
  if (std::optional<std::string> refused = platform::InstanceLock::acquire(setup.app, instance)) {
    errors << *refused << '\n';
    return kExitRunFailed;
  }
  int exit_code = read->serve ? platform::run_serve(setup, platform::ServeOptions{read->port})
                              : platform::run_window(setup, platform::WindowOptions{read->automation});
  // The end: commands already sent (a save in flight) run to their end; a provider transfer or a
  // PDF still being read is aborted, and its answer has no page left. What has not ended within
  // the limit is left behind with the process.
  request_stop();
  platform::finish_commands();
  if (!wait_for_router_tasks(kTaskEndLimit)) {
    std::cout.flush();
    errors.flush();
    std::_Exit(exit_code);
  }
  return exit_code;
}

}  // namespace tolmek
