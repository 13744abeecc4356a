// libsoup's request headers, as the serve mode and WebKit's scheme requests both hand them over,
// read for the wire (wire.hpp) and for the transports' own checks.
#pragma once

#include <libsoup/soup.h>

#include <string_view>

#include "host/platform/wire.hpp"

namespace tolmek::platform {

// A request header's value; empty when there is no such header or no headers at all.
std::string_view header_value(SoupMessageHeaders* headers, const char* name);

// The headers as the wire reads them; they must outlive the lookup.
HeaderLookup soup_header_lookup(SoupMessageHeaders* headers);

}  // namespace tolmek::platform
