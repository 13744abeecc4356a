// The command read_local_binary_file: a local file's bytes, read whole. Only regular files count
// as files (a link is followed): a folder, a device or a pipe is "not found", since reading one
// would never end or would not give a file's content.
#include <sys/stat.h>

#include <string>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "services/services_commands.hpp"

namespace tolmek {

Outcome<std::vector<uint8_t>> read_local_binary_file(const std::string& path) {
  if (has_control_character(path))
    return Failure{"Lokale Datei konnte nicht gelesen werden: " + std::string(kControlCharacterInPath)};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Failure{"Lokale Datei wurde nicht gefunden."};
  std::string bytes;
  if (auto error = read_whole_file(path, bytes))
    return Failure{"Lokale Datei konnte nicht gelesen werden: " + error.message()};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace tolmek
