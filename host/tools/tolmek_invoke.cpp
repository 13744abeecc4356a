// Test tool: runs one command through the router in this process, with the folders taken from
// the environment (HOME, XDG_*), and prints the bridge's envelope on standard output:
// {"ok":true,"value":<reply>} or {"ok":false,"error":<text>}, then a line break.
#include <cstdio>
#include <future>
#include <string>

#include "host/router.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tolmek-invoke NAME 'JSON-ARGS'\n");
    return 2;
  }
  const tolmek::AppHandle app = tolmek::app_handle_from_environment();
  std::promise<tolmek::CommandAnswer> answered;
  auto answer = answered.get_future();
  const bool handled = tolmek::invoke_router(app, {argv[1], argv[2], false},
                                             [&](tolmek::CommandAnswer a) { answered.set_value(std::move(a)); });
  const tolmek::CommandAnswer result = handled ? answer.get() : tolmek::command_not_found(argv[1]);
  tolmek::wait_for_router_tasks();
  const std::string envelope = tolmek::answer_envelope(result) + "\n";
  std::fwrite(envelope.data(), 1, envelope.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
