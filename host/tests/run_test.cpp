// The run step's failures: the context thread that cannot start, the context that cannot be
// built, and arguments it does not know. None of them opens a window.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "host/run.hpp"

using namespace tolmek;

// Drives run through replaceable parts: each test swaps build_context or create_thread for a
// lambda, passes arguments and a string stream, then checks the exit code and, in most tests, what
// was written. Code 101 means no context could be had, 2 that the arguments were turned down. The
// lambdas record into captured locals, so run must be finished with them when it returns.
TEST(RunStep, BuildsTheContextOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[16] = {};
  RunParts parts;
  parts.build_context = [&]() -> ApplicationContext {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    // Throwing once the measurements are taken ends the run without a real context. The explicit
    // return type is needed, since a body that only throws would deduce void.
    throw std::runtime_error("stop here");
  };
  std::ostringstream errors;
  EXPECT_EQ(run({"--serve"}, parts, errors), 101);
  EXPECT_EQ(stack, 8388608u);
  EXPECT_STREQ(name, "tolmek-context");
}

TEST(RunStep, AContextThatFailsEndsTheProcessWith101) {
  RunParts parts;
  parts.build_context = []() -> ApplicationContext { throw std::runtime_error("embedded assets damaged"); };
  std::ostringstream errors;
  EXPECT_EQ(run({}, parts, errors), 101);
  EXPECT_EQ(errors.str(), "the generated application context failed during its creation: embedded assets damaged\n");
}

TEST(RunStep, AContextThreadThatCannotStartEndsTheProcessWith101) {
  RunParts parts;
  bool built = false;
  parts.build_context = [&] {
    built = true;
    return build_application_context();
  };
  // Thread creation reports failure through its return value, not errno. The start routine is
  // never called here, so built must stay false.
  parts.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  std::ostringstream errors;
  EXPECT_EQ(run({"--serve", "--port", "0"}, parts, errors), 101);
  EXPECT_EQ(errors.str(), "unable to create thread with 8MiB stack: Resource temporarily unavailable\n");
  EXPECT_FALSE(built);
}

TEST(RunStep, RefusesArgumentsItDoesNotKnow) {
  // Port 70000 exceeds 65535, and 80x has trailing text after its digits.
  const std::vector<std::string> refused[] = {
      {"--serve", "--port"}, {"--serve", "--port", "70000"}, {"--serve", "--port", "80x"},
      {"--port", "8080"},    {"--help"},                     {"--serve", "--automation"},
  };
  for (const auto& arguments : refused) {
    RunParts parts;
    bool built = false;
    parts.build_context = [&] {
      built = true;
      return build_application_context();
    };
    std::ostringstream errors;
    EXPECT_EQ(run(arguments, parts, errors), 2);
    EXPECT_FALSE(built);
    EXPECT_NE(errors.str().find("tolmek"), std::string::npos);
  }
}
