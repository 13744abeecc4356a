// Stands in for the command router until it lands: every name is unknown.
#include "host/router.hpp"

namespace tolmek {

bool invoke_router(const AppHandle&, CommandRequest, AnswerFn) { return false; }

}  // namespace tolmek
