# Build step: turns the PEM bundle of public root certificates into a C++ source file, so that
# the provider relay checks servers against roots built into the binary and never reads the
# system's store at run time. Called with -DINPUT=<bundle> -DOUTPUT=<source file>.
file(READ "${INPUT}" pem)
string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----" certificates "${pem}")
list(LENGTH certificates count)
if(count LESS 50)
  message(FATAL_ERROR "${INPUT} holds ${count} certificates; a root bundle holds well over a hundred")
endif()
string(JOIN "\n" pem_only ${certificates})
string(APPEND pem_only "\n")
string(HEX "${pem_only}" hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT} (${count} certificates); do not edit.
#include \"services/root_certificates.hpp\"

namespace tolmek {

namespace {
const unsigned char kPem[] = {
${bytes}
};
}  // namespace

std::string_view built_in_root_certificates() {
  return {reinterpret_cast<const char*>(kPem), sizeof kPem};
}

}  // namespace tolmek
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
