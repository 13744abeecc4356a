// The file-name rule shared by the data folder's stored files and the downloads: whatever name a
// user or a sender gives, the result is a plain ASCII name that cannot climb out of its folder
// ("/" and "\" never survive) and is never empty.
#pragma once

#include <string>
#include <string_view>

namespace tolmek {

// Every character (a Unicode scalar value; an ill-formed UTF-8 sequence counts as one) becomes
// exactly one: "A".."Z" lower-cased; "a".."z", "0".."9", "-", "." and "_" kept; anything else
// "-". Then "-" is trimmed at both ends, nothing left gives "datei", and the first 80 characters
// are kept. "." and ".." can come out; the callers' writes fail on them (a folder's name).
std::string safe_file_name(std::string_view name);

}  // namespace tolmek
