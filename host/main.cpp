// The process entry: it only starts the run step and ends the process with its outcome.
#include <iostream>

#include "host/router.hpp"
#include "host/run.hpp"

namespace {

// The application's command handler: every request goes to the router unchanged, and the
// router's flag (handled or not) goes back to the bridge.
bool invoke_handler_thunk(const tolmek::AppHandle& app, tolmek::CommandRequest request, tolmek::AnswerFn answer) {
  return tolmek::invoke_router(app, std::move(request), std::move(answer));
}

}  // namespace

int main(int argc, char** argv) {
  tolmek::RunParts parts;
  parts.handler = invoke_handler_thunk;
  return tolmek::run({argv + 1, argv + argc}, parts, std::cerr);
}
