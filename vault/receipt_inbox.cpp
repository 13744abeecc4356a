// The receipt inbox of a business and month (or "belege/eingang" without one): listing the files
// whose content is new, claiming one into the file index, and opening the folder for the user.
// Whether content is known is decided by the fingerprint alone. A claim only records a file that
// lies inside the inbox as the file system resolves it and inside the data folder as it was
// named, and it reads the very path it has checked.
#include "vault/receipt_inbox.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "common/file_io.hpp"
#include "common/file_names.hpp"
#include "common/text.hpp"
#include "common/time.hpp"
#include "services/services_commands.hpp"
#include "vault/file_index.hpp"
#include "vault/layout.hpp"
#include "vault/vault_commands.hpp"

namespace tolmek {

namespace fs = std::filesystem;

namespace {

// At most this many threads read and hash the inbox's files, each four files at a time in pieces.
constexpr unsigned kMaxReaders = 4;
constexpr size_t kReadPiece = kFingerprintPiece;

constexpr std::string_view kInboxPrefix = "belege/eingang/";
constexpr std::string_view kInboxInside = "/belege/eingang/";

// The media type of an admitted file, by the ending of its lower-cased name; empty for a name
// without an admitted extension (also ".pdf" alone, whose only "." is its first character).
std::string_view inbox_mime_type(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == "pdf") return "application/pdf";
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  if (extension == "heic") return "image/heic";
  return {};
}

std::string modified_millis(const struct stat& info) {
  using namespace std::chrono;
  const system_clock::time_point when{duration_cast<system_clock::duration>(
      seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec))};
  return millis_text(millis_since_epoch(when));
}

// The known fingerprints: the argument whenever it is present (an empty list knows none), else
// those that the index gives.
std::unordered_set<std::string> active_fingerprints(
    const std::optional<std::vector<std::string>>& given, const std::vector<LocalVaultFile>& entries) {
  if (given) return {given->begin(), given->end()};
  const std::vector<std::string> from_index = active_fingerprints_from_index(entries);
  return {from_index.begin(), from_index.end()};
}

// The inbox folder, created where missing and reached without following a link below the root:
// a folder link planted on the way leads nowhere outside.
Outcome<fs::path> prepared_inbox(const fs::path& root, const std::optional<ReceiptFolderContext>& context,
                                 FolderHandle& handle) {
  const std::string relative = receipt_folder(context, kInboxLeaf);
  if (const std::error_code error = open_folder_below(root, relative, true, handle))
    return Failure{"Beleg-Eingangsordner konnte nicht vorbereitet werden: " + error.message()};
  return join_relative(root, relative);
}

struct Candidate {
  fs::path path;
  std::string name;  // as text, U+FFFD for what is not UTF-8
  std::string_view mime_type;
  struct stat info;  // of the entry itself, a link as the link
};

}  // namespace

std::vector<std::string> active_fingerprints_from_index(const std::vector<LocalVaultFile>& entries) {
  std::vector<std::string> fingerprints;
  for (const LocalVaultFile& entry : entries) {
    const std::string_view rel_path = entry.rel_path;
    if (rel_path.starts_with(kInboxPrefix) || rel_path.find(kInboxInside) != std::string_view::npos) continue;
    if (entry.fingerprint) fingerprints.push_back(*entry.fingerprint);
  }
  return fingerprints;
}

std::vector<std::optional<std::string>> fingerprint_files(const std::vector<fs::path>& files,
                                                         std::vector<std::string>* errors) {
  std::vector<std::optional<std::string>> fingerprints(files.size());
  std::vector<std::string> reasons(files.size());
  if (errors) errors->clear();
  if (files.empty()) return fingerprints;
  std::atomic<size_t> next{0};

  // One file in a reader's hands: its descriptor, the piece read last and how far it is hashed.
  struct Lane {
    size_t file = 0;
    int fd = -1;
    std::unique_ptr<uint8_t[]> piece;
    size_t length = 0;  // bytes in `piece`
    size_t done = 0;    // of them hashed
    uint64_t hash = kFnv64OffsetBasis;
    uint64_t size = 0;
    bool busy = false;  // holds bytes not hashed yet
  };
  // Gives the lane bytes to hash: the file's next piece, or else the next file's first. A file
  // read to its end gets its fingerprint; one that fails gets the system's reason.
  const auto refill = [&](Lane& lane) {
    lane.busy = false;
    while (true) {
      if (lane.fd >= 0) {
        const ssize_t got = ::read(lane.fd, lane.piece.get(), kReadPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) {
          lane.length = static_cast<size_t>(got);
          lane.done = 0;
          lane.size += lane.length;
          lane.busy = true;
          return;
        }
        if (got < 0)
          reasons[lane.file] = last_system_error().message();
        else
          fingerprints[lane.file] = fingerprint_text(lane.size, lane.hash);
        ::close(lane.fd);
        lane.fd = -1;
      }
      const size_t i = next.fetch_add(1);
      if (i >= files.size()) return;
      // A link is not followed (ELOOP), and a pipe does not hold the reader.
      const int fd = ::open(files[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        reasons[i] = last_system_error().message();
        continue;
      }
      lane.file = i;
      lane.fd = fd;
      lane.hash = kFnv64OffsetBasis;
      lane.size = 0;
    }
  };

  // FNV-1a waits for a multiplication at every byte: one chain leaves the processor idle most of
  // the time, four chains side by side cost about what one does. So each reader keeps four files
  // in hand, each streamed through a piece of its own (memory stays a few pieces whatever the
  // sizes), and hashes them together up to the end of the shortest piece. A lane without a file
  // runs over zeros whose hash nobody reads: that costs no more time than leaving it out.
  static const std::array<uint8_t, kReadPiece> kIdle{};
  const auto work = [&] {
    std::array<Lane, 4> lanes;
    try {
      for (Lane& lane : lanes) lane.piece.reset(new uint8_t[kReadPiece]);
    } catch (const std::bad_alloc&) {
      return;  // another reader takes the files
    }
    for (Lane& lane : lanes) refill(lane);
    while (std::ranges::any_of(lanes, &Lane::busy)) {
      if (std::ranges::count_if(lanes, &Lane::busy) == 1) {
        // The last file: one chain takes as long as four, without the idle lanes' work.
        Lane& lane = *std::ranges::find_if(lanes, &Lane::busy);
        lane.hash = fnv1a64(std::span<const uint8_t>(lane.piece.get() + lane.done, lane.length - lane.done), lane.hash);
        refill(lane);
        continue;
      }
      size_t step = kReadPiece;
      for (const Lane& lane : lanes)
        if (lane.busy) step = std::min(step, lane.length - lane.done);
      const uint8_t* at[4];
      uint64_t hashes[4];
      for (size_t k = 0; k < 4; ++k) {
        at[k] = lanes[k].busy ? lanes[k].piece.get() + lanes[k].done : kIdle.data();
        hashes[k] = lanes[k].hash;
      }
      fnv1a64_four(at, step, hashes);
      for (Lane& lane : lanes) {
        if (!lane.busy) continue;
        lane.hash = hashes[&lane - lanes.data()];
        lane.done += step;
        if (lane.done == lane.length) refill(lane);
      }
    }
  };

  // Four files for each reader before another one starts: a small inbox is hashed four lanes
  // wide on one thread rather than one lane wide on several.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t readers = std::min<size_t>({cores, kMaxReaders, (files.size() + 3) / 4});
  std::vector<std::jthread> helpers;
  try {
    for (size_t i = 1; i < readers; ++i) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread to be had: fewer readers do the same work.
  }
  work();
  helpers.clear();  // joins them before the results are handed on
  for (size_t i = 0; i < files.size(); ++i)
    if (!fingerprints[i] && reasons[i].empty()) reasons[i] = std::make_error_code(std::errc::not_enough_memory).message();
  if (errors) *errors = std::move(reasons);
  return fingerprints;
}

Outcome<std::vector<ReceiptInboxEntry>> list_receipt_inbox_files(
    const AppHandle& app, const std::optional<std::string>& root_path,
    const std::optional<ReceiptFolderContext>& receipt_context,
    const std::optional<std::vector<std::string>>& active_receipt_fingerprints) {
  auto root = prepared_vault_root(app, root_path);
  if (!root) return root.failure();
  // Only looked at: a damaged index counts as empty here.
  const std::unordered_set<std::string> active = active_fingerprints(
      active_receipt_fingerprints,
      active_receipt_fingerprints ? std::vector<LocalVaultFile>{} : load_vault_index(*root).entries);
  FolderHandle inbox_handle;
  auto inbox = prepared_inbox(*root, receipt_context, inbox_handle);
  if (!inbox) return inbox.failure();

  const int listing = ::dup(inbox_handle.fd());
  DIR* items = listing < 0 ? nullptr : ::fdopendir(listing);
  if (items == nullptr) {
    const std::error_code error = last_system_error();
    if (listing >= 0) ::close(listing);
    return Failure{"Beleg-Eingangsordner konnte nicht gelesen werden: " + error.message()};
  }

  // Only the top level; an item that cannot be used (a folder, a pipe) is left out without a
  // message. A link is listed, but never followed: it is one of the files that cannot be read.
  std::vector<Candidate> candidates;
  while (const dirent* item = ::readdir(items)) {
    const std::string_view native = item->d_name;
    if (native == "." || native == "..") continue;
    struct stat info {};
    if (::fstatat(inbox_handle.fd(), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
    const fs::path path = *inbox / fs::path(native);
    std::string name = path_to_string(path.filename());
    const std::string_view mime_type = inbox_mime_type(name);
    if (mime_type.empty()) continue;
    candidates.push_back({path, std::move(name), mime_type, info});
  }
  ::closedir(items);

  std::vector<fs::path> paths;
  paths.reserve(candidates.size());
  for (const Candidate& candidate : candidates) paths.push_back(candidate.path);
  std::vector<std::string> read_errors;
  std::vector<std::optional<std::string>> fingerprints = fingerprint_files(paths, &read_errors);

  std::vector<ReceiptInboxEntry> entries;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (fingerprints[i] && active.contains(*fingerprints[i])) continue;
    struct stat info = candidates[i].info;
    // The size and time after reading, where the file was read.
    if (fingerprints[i] && ::lstat(candidates[i].path.c_str(), &info) != 0) continue;
    ReceiptInboxEntry entry{std::move(candidates[i].name), std::string(candidates[i].mime_type),
                            static_cast<uint64_t>(info.st_size), modified_millis(info),
                            path_to_string(candidates[i].path), fingerprints[i].value_or(std::string())};
    // A file that cannot be read is listed with the reason, not left out unseen.
    if (!fingerprints[i]) entry.warning = "Beleg-Datei konnte nicht gelesen werden: " + read_errors[i];
    entries.push_back(std::move(entry));
  }
  // By the names' bytes; equal names keep the folder's order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ReceiptInboxEntry& a, const ReceiptInboxEntry& b) { return a.file_name < b.file_name; });
  return entries;
}

Outcome<LocalVaultFile> claim_receipt_inbox_file(
    const AppHandle& app, const std::optional<std::string>& root_path,
    const std::optional<ReceiptFolderContext>& receipt_context,
    const std::optional<std::vector<std::string>>& active_receipt_fingerprints, const std::string& id,
    const std::string& absolute_path, const std::string& file_name, const std::string& mime_type,
    const std::string& created_at) {
  if (has_control_character(absolute_path))
    return Failure{"Dateipfad konnte nicht geprüft werden: " + std::string(kControlCharacterInPath)};
  auto root = prepared_vault_root(app, root_path);
  if (!root) return root.failure();
  const fs::path inbox = join_relative(*root, receipt_folder(receipt_context, kInboxLeaf));

  std::error_code error;
  const fs::path file = fs::canonical(fs::path(absolute_path), error);
  if (error) return Failure{"Dateipfad konnte nicht geprüft werden: " + error.message()};
  const fs::path canonical_inbox = fs::canonical(inbox, error);
  if (error) return Failure{"Eingangsordner konnte nicht geprüft werden: " + error.message()};
  if (!names_below(canonical_inbox, file)) return Failure{"Datei liegt nicht im Beleg-Eingangsordner."};

  // The place below the root as the caller named it: a path that reaches the inbox through a
  // link from outside, or that climbs with "..", is not recorded.
  const auto names = names_below(*root, fs::path(absolute_path));
  const bool below_root = names && !names->empty() && std::ranges::find(*names, "..") == names->end();
  std::string rel_path;
  if (below_root)
    for (const std::string& name : *names) rel_path += (rel_path.empty() ? "" : "/") + name;

  std::string bytes;
  if (below_root) {
    // The named path, reached without following a link below the root: a link planted in the
    // inbox, or a folder link on the way, is not read.
    error = read_file_below(*root, rel_path, bytes);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::is_a_directory ||
        error == std::errc::invalid_argument)
      return Failure{"Beleg-Datei wurde im Eingangsordner nicht gefunden."};
    if (error) return Failure{"Beleg-Datei konnte nicht gelesen werden: " + error.message()};
  } else {
    // From here on the checked path is used, so what is read is what was checked.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      return Failure{"Beleg-Datei wurde im Eingangsordner nicht gefunden."};
    if ((error = read_whole_file(file, bytes)))
      return Failure{"Beleg-Datei konnte nicht gelesen werden: " + error.message()};
  }
  std::string fingerprint = file_fingerprint(bytes);

  VaultIndex index = load_vault_index(*root);
  if (active_fingerprints(active_receipt_fingerprints, index.entries).contains(fingerprint))
    return Failure{"Diese Beleg-Datei wurde bereits verarbeitet."};

  if (!below_root) return Failure{"Beleg-Datei liegt nicht im TOLMEK-Datenordner."};

  LocalVaultFile entry{id,       "receipt",     file_name,  mime_type, bytes.size(), created_at,
                       rel_path, absolute_path, std::move(fingerprint)};
  if (auto added = add_vault_entry(*root, std::move(index), entry); !added) return added.failure();
  return entry;
}

Outcome<std::string> open_receipt_inbox_folder(const AppHandle& app, const Desktop& desktop,
                                               const std::optional<std::string>& root_path,
                                               const std::optional<ReceiptFolderContext>& receipt_context) {
  auto root = prepared_vault_root(app, root_path);
  if (!root) return root.failure();
  FolderHandle inbox_handle;
  auto inbox = prepared_inbox(*root, receipt_context, inbox_handle);
  if (!inbox) return inbox.failure();
  const std::string text = path_to_string(*inbox);
  if (auto opened = open_with_system(desktop, text); !opened) return opened.failure();
  return text;
}

}  // namespace tolmek
