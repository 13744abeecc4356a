// The public root certificates that the provider relay trusts, built into the program from the
// root bundle present at build time (Debian's ca-certificates); the system's store is never read.
#pragma once

#include <string_view>

namespace tolmek {

// The certificates in PEM form, one after another.
std::string_view built_in_root_certificates();

}  // namespace tolmek
