// The parts of the receipt inbox that tests and the benchmark reach besides its three commands.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/outcome.hpp"
#include "common/records.hpp"

namespace tolmek {

// The fingerprints that the index makes known: those of entries outside every inbox (a claimed
// file still lying in an inbox counts as waiting), in index order.
std::vector<std::string> active_fingerprints_from_index(const std::vector<LocalVaultFile>& entries);

// The size of the pieces in which fingerprint_files reads a file.
inline constexpr size_t kFingerprintPiece = size_t{128} << 10;

// The fingerprint of each file, read in pieces (memory stays a few pieces whatever the sizes), or
// none where it cannot be read; `errors`, when given, gets the system's reason for each of those.
// Several files are read at once on a few threads; the results keep the order of `files`.
std::vector<std::optional<std::string>> fingerprint_files(const std::vector<std::filesystem::path>& files,
                                                         std::vector<std::string>* errors = nullptr);

}  // namespace tolmek
