// The desktop of this system as the command bodies reach it (common/desktop.hpp): GIO's
// default-application launch and the file manager over D-Bus.
#pragma once

#include "common/desktop.hpp"

namespace tolmek::platform {

// The one desktop of the process; it keeps no state between calls and may be used from any thread.
const Desktop& system_desktop();

}  // namespace tolmek::platform
