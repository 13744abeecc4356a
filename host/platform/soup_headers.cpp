/*
 * Looks up single request headers by name, directly or through a callable.
 */
#include "host/platform/soup_headers.hpp"

namespace tolmek::platform {

// The view borrows libsoup's own string, so it must not be used after the headers are freed or
// changed.
std::string_view header_value(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return value != nullptr ? std::string_view(value) : std::string_view();
}

HeaderLookup soup_header_lookup(SoupMessageHeaders* headers) {
  return [headers](const char* name) { return header_value(headers, name); };
}

}  // namespace tolmek::platform
