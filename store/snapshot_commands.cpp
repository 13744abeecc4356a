// The two snapshot commands: load (merge the front end's legacy values into the stored snapshot,
// writing only when something was added or there is no main file) and save (replace the values
// whole, keeping the installation id).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <optional>
#include <vector>

#include "common/json_writer.hpp"
#include "common/large_buffer.hpp"
#include "common/text.hpp"
#include "common/time.hpp"
#include "store/snapshot.hpp"

namespace tolmek {

std::string new_installation_id() {
  return "tolmek-" + millis_text(current_millis()) + "-" + std::to_string(::getpid());
}

std::string next_updated_at(std::string_view stored) {
  const uint64_t now = current_millis();
  // The stored time as a number, when it is one (the reader takes any text).
  uint64_t before = 0;
  if (stored.empty() || stored.size() > 19) return millis_text(now);
  for (const char c : stored) {
    if (c < '0' || c > '9') return millis_text(now);
    before = before * 10 + static_cast<uint64_t>(c - '0');
  }
  return millis_text(std::max(now, before + 1));
}

Outcome<DesktopStorageSnapshot> load_desktop_storage_snapshot(const AppHandle& app, const TextMap& legacy_values) {
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  auto read = read_snapshot_file(*path);
  if (!read) return read.failure();

  DesktopStorageSnapshot snapshot;
  if (read->snapshot) {
    snapshot = std::move(*read->snapshot);
  } else {
    snapshot.version = 1;
    snapshot.installation_id = new_installation_id();
    snapshot.updated_at = millis_text(current_millis());
  }

  bool added = false;
  for (const auto& [key, value] : legacy_values) added |= snapshot.values.try_emplace(key, value).second;

  if (added || !system_snapshot_file_ops().exists(*path)) {
    snapshot.updated_at = read->snapshot ? next_updated_at(snapshot.updated_at) : millis_text(current_millis());
    auto written = write_snapshot_file(*path, snapshot, read->from_backup);
    if (!written) return written.failure();
  }
  return snapshot;
}

namespace {

// A snapshot's text exactly as the writer makes it of the snapshot it holds: that snapshot
// without its values, and where its values' text stands. With `keys`, the values' keys as
// compact_text_map_size gives them. Nothing for any other text.
struct WriterForm {
  DesktopStorageSnapshot head;
  size_t values_at = 0;
  size_t values_size = 0;
};

std::optional<WriterForm> writer_form(std::string_view text, std::vector<std::string_view>* keys = nullptr) {
  WriterForm form;
  std::string_view values;
  try {
    JsonReader reader(text);
    reader.begin_document();
    reader.begin_object("DesktopStorageSnapshot");
    std::string member;
    for (const std::string_view field : {"version", "installationId", "updatedAt", "values"}) {
      if (!reader.next_member(member) || member != field) return std::nullopt;
      if (field == "version") form.head.version = static_cast<uint8_t>(reader.read_unsigned(255, "u8"));
      else if (field == "installationId") form.head.installation_id = reader.read_string();
      else if (field == "updatedAt") form.head.updated_at = reader.read_string();
      else if (auto map = reader.read_compact_text_map(keys)) values = *map;
      else return std::nullopt;
    }
    if (reader.next_member(member)) return std::nullopt;
    reader.end_document();
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
  // The writer's text of that snapshot, its values as they stand: head, values, tail, nothing else.
  const SnapshotTextAround around = storage_snapshot_json_around(form.head);
  const size_t at = static_cast<size_t>(values.data() - text.data());
  if (text.substr(0, at) != around.head || at + values.size() + around.tail.size() != text.size() ||
      text.substr(at + values.size()) != around.tail)
    return std::nullopt;
  form.values_at = at;
  form.values_size = values.size();
  return form;
}

// The main file's text when it is exactly what the writer makes of the snapshot it holds and
// that snapshot has every key of `legacy_values`: then a load adds nothing, writes nothing, and
// its reply is that text. Nothing otherwise, and the load goes the long way, which tells a
// damaged file, the backup and every other case apart.
std::optional<std::string> unchanged_main_file(const std::filesystem::path& main, const TextMap& legacy_values) {
  std::string text;
  // As large as the books: in huge pages, which spares a page fault for every four kilobytes.
  if (struct stat info {}; ::stat(main.c_str(), &info) == 0) reserve_large(text, static_cast<size_t>(info.st_size) + 1);
  if (read_whole_file(main, text)) return std::nullopt;
  std::vector<std::string_view> keys;
  if (!writer_form(text, &keys)) return std::nullopt;
  // The keys stand in the text in the writer's form, so a key sent is there exactly when its
  // written form is.
  for (const auto& [key, value] : legacy_values) {
    const std::string written = json_string(key);
    if (!std::binary_search(keys.begin(), keys.end(), std::string_view(written).substr(1, written.size() - 2)))
      return std::nullopt;
  }
  return text;
}

}  // namespace

Outcome<std::string> load_desktop_storage_snapshot_json(const AppHandle& app, const TextMap& legacy_values) {
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  if (std::optional<std::string> text = unchanged_main_file(*path, legacy_values)) return std::move(*text);
  auto loaded = load_desktop_storage_snapshot(app, legacy_values);
  if (!loaded) return loaded.failure();
  return write_storage_snapshot_json(*loaded);
}

namespace {

// What a save writes: the new values with the stored installation id; `main_damaged` as the read
// before it found the main file.
struct SnapshotToSave {
  std::filesystem::path path;
  DesktopStorageSnapshot snapshot;
  bool main_damaged = false;
};

// A page that names the snapshot its values were made from must not replace a newer one: the
// changes saved since then would be lost. Without a stored snapshot there is nothing to lose.
bool is_stale_base(const std::optional<DesktopStorageSnapshot>& stored, const std::optional<std::string>& base) {
  return base && stored && stored->updated_at != *base;
}

Outcome<SnapshotToSave> snapshot_to_save(const AppHandle& app, TextMap values,
                                         const std::optional<std::string>& base) {
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  // The stored values are checked (a damaged file must be told from a good one) but not kept.
  auto read = read_snapshot_file(*path, SnapshotValues::check_only);
  if (!read) return read.failure();
  if (is_stale_base(read->snapshot, base)) return Failure{std::string(kSnapshotChangedMessage)};

  SnapshotToSave save{*path, {}, read->from_backup};
  save.snapshot.version = 1;
  if (read->snapshot && !is_blank(read->snapshot->installation_id)) {
    save.snapshot.installation_id = std::move(read->snapshot->installation_id);
  } else {
    save.snapshot.installation_id = new_installation_id();
  }
  save.snapshot.updated_at = read->snapshot ? next_updated_at(read->snapshot->updated_at) : millis_text(current_millis());
  save.snapshot.values = std::move(values);
  return save;
}

}  // namespace

Outcome<DesktopStorageSnapshot> save_desktop_storage_snapshot(const AppHandle& app, TextMap values,
                                                              const std::optional<std::string>& base) {
  auto save = snapshot_to_save(app, std::move(values), base);
  if (!save) return save.failure();
  auto written = write_snapshot_file(save->path, save->snapshot, save->main_damaged);
  if (!written) return written.failure();
  return std::move(save->snapshot);
}

namespace {

struct SnapshotStart {
  std::string installation_id;
  std::string updated_at;
};

// The text between `at` and the next quotation mark when it holds no escape, no control character
// and is not blank; `at` is moved past that quotation mark.
std::optional<std::string_view> plain_string_at(std::string_view text, size_t& at) {
  const size_t end = text.find('"', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view found = text.substr(at, end - at);
  if (found.find('\\') != std::string_view::npos || is_blank(found) || has_control_character(found)) return std::nullopt;
  at = end + 1;
  return found;
}

// The installation id and the time at the start of the main file when it begins as the writer
// writes it (both without escapes), read from its first bytes only; nothing otherwise.
std::optional<SnapshotStart> snapshot_start(const std::filesystem::path& main) {
  constexpr std::string_view kStart = R"({"version":1,"installationId":")";
  constexpr std::string_view kTime = R"(,"updatedAt":")";
  const int file = ::open(main.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char start[512];
  const ssize_t got = ::pread(file, start, sizeof start, 0);
  ::close(file);
  if (got <= 0) return std::nullopt;
  const std::string_view text(start, static_cast<size_t>(got));
  if (!text.starts_with(kStart)) return std::nullopt;
  size_t at = kStart.size();
  const std::optional<std::string_view> id = plain_string_at(text, at);
  if (!id || text.substr(at, kTime.size()) != kTime) return std::nullopt;
  at += kTime.size();
  const std::optional<std::string_view> time = plain_string_at(text, at);
  if (!time) return std::nullopt;
  return SnapshotStart{std::string(*id), std::string(*time)};
}

}  // namespace

Outcome<SnapshotTextAround> save_desktop_storage_snapshot_json(const AppHandle& app, std::string_view values_json,
                                                               const std::optional<std::string>& base) {
  // Checking the stored snapshot means reading it whole, which for a large one costs about as much
  // as writing the new one. So when the main file begins as the writer writes it, its id is taken
  // from there and the new text is written and flushed while another thread checks the stored
  // snapshot. Only when that check finds what the start promised (a good main file with that id)
  // do the backup and the rename follow; otherwise the save starts over as below and writes what it
  // would have written without the guess.
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  // A start that names another time than the page's base goes the long way, which refuses the
  // save when the whole file bears that out.
  std::optional<SnapshotStart> start = snapshot_start(*path);
  if (start && base && start->updated_at != *base) start.reset();
  if (start) {
    std::future<Outcome<SnapshotRead>> check =
        std::async(std::launch::async, [main = *path] { return read_snapshot_file(main, SnapshotValues::check_only); });
    DesktopStorageSnapshot snapshot;
    snapshot.installation_id = start->installation_id;
    snapshot.updated_at = next_updated_at(start->updated_at);
    SnapshotTextAround around = storage_snapshot_json_around(snapshot);
    auto prepared = prepare_snapshot_temp(*path, [&](const TextSink& sink) {
      sink(around.head);
      sink(values_json);
      sink(around.tail);
    });
    const Outcome<SnapshotRead> read = check.get();
    if (read && read->snapshot && !read->from_backup && read->snapshot->installation_id == start->installation_id &&
        read->snapshot->updated_at == start->updated_at) {
      if (!prepared) return prepared.failure();
      auto replaced = replace_snapshot_by_temp(*path, false);
      if (!replaced) return replaced.failure();
      return around;
    }
    // What was written on the guess goes again; the save below writes it anew or (both files
    // damaged) refuses and leaves everything as it found it.
    if (prepared) system_snapshot_file_ops().remove_file(snapshot_temp_path(*path));
  }
  auto save = snapshot_to_save(app, {}, base);
  if (!save) return save.failure();
  SnapshotTextAround around = storage_snapshot_json_around(save->snapshot);
  auto written = write_snapshot_text(save->path, {around.head, values_json, around.tail}, save->main_damaged);
  if (!written) return written.failure();
  return around;
}

Outcome<std::string> save_desktop_storage_snapshot_json(const AppHandle& app, TextMap values,
                                                        const std::optional<std::string>& base) {
  auto save = snapshot_to_save(app, std::move(values), base);
  if (!save) return save.failure();
  std::string text = write_storage_snapshot_json(save->snapshot);
  save->snapshot.values.clear();  // the text holds them now; a large snapshot is not kept twice
  auto written = write_snapshot_text(save->path, text, save->main_damaged);
  if (!written) return written.failure();
  return text;
}

namespace {

// The values a range went into, when the composed `values` (a map in the writer's form, with its
// `keys` as compact_text_map_size gives them) hold each of the `ranges` between item seams;
// nothing otherwise. Each value's text as it stands escaped, without its quotation marks.
template <class Seams>
std::optional<std::vector<std::string_view>> values_ranged(std::string_view values, std::vector<std::string_view> keys,
                                                            const std::vector<StoredRange>& ranges,
                                                            const Seams& item_seams) {
  // The keys in the order they stand; each value's text runs from after its key's `":"` to
  // before the `","` of the next key or the `"}` at the end.
  std::sort(keys.begin(), keys.end(), [](std::string_view a, std::string_view b) { return a.data() < b.data(); });
  std::vector<std::string_view> ranged;
  size_t taken = 0;
  size_t key = 0;
  size_t found_up_to = 0;  // the values of the keys before this one are in `ranged` if a range went in
  for (const StoredRange& range : ranges) {
    const size_t from = range.at + taken;
    taken += range.length;
    if (!item_seams(values, from, range.length)) return std::nullopt;
    // The values the range lies in (all of them, should it reach over more than one).
    while (key < keys.size()) {
      const size_t value_from = static_cast<size_t>(keys[key].data() - values.data()) + keys[key].size() + 3;
      const size_t value_end = key + 1 < keys.size() ? static_cast<size_t>(keys[key + 1].data() - values.data()) - 3
                                                     : values.size() - 2;
      if (from > value_end) {
        ++key;
        continue;
      }
      if (key >= found_up_to) {
        ranged.push_back(values.substr(value_from, value_end - value_from));
        found_up_to = key + 1;
      }
      if (from + range.length <= value_end) break;
      ++key;
    }
  }
  return ranged;
}

}  // namespace

Outcome<SnapshotSavedAround> save_desktop_storage_snapshot_ranges(const AppHandle& app, std::string_view sent_values,
                                                                  const std::vector<StoredRange>& ranges,
                                                                  const std::string& base) {
  auto path = snapshot_path(app);
  if (!path) return path.failure();
  const Failure refused{std::string(kStoredRangesRefusedMessage)};
  DesktopStorageSnapshot snapshot;
  std::string values;
  std::vector<std::string_view> ranged;  // the values a range went into
  {
    // The ranges are taken only from a main file in the writer's own form: that is the text the
    // page was answered with when it loaded or saved the snapshot of that time, so its places are
    // this file's. Anything else (no main file, a damaged one, a file written otherwise) is the
    // whole save's to handle.
    FileBytes stored;
    if (stored.read(*path)) return refused;
    const std::string_view text = stored.view();
    const std::optional<WriterForm> form = writer_form(text);
    if (!form) return refused;
    if (form->head.updated_at != base) return Failure{std::string(kSnapshotChangedMessage)};
    // Every range lies inside the stored values (between their braces), and they come in the
    // order of the text they fill. Together they take at most twice the stored values (a page
    // may hold the same records twice), so that no wrong range asks for memory without end.
    const size_t inside_from = form->values_at + 1;
    const size_t inside_end = form->values_at + form->values_size - 1;
    size_t taken = 0;
    size_t sent_at = 0;
    // A range is a run of a long list's items: in the stored text it begins after the list's
    // bracket or a comma and ends before a comma or the closing bracket.
    const auto item_seams = [](std::string_view in, size_t from, size_t length) {
      return from > 0 && from + length < in.size() && (in[from - 1] == '[' || in[from - 1] == ',') &&
             (in[from + length] == ',' || in[from + length] == ']');
    };
    for (const StoredRange& range : ranges) {
      if (range.at < sent_at || range.at > sent_values.size() || range.from < inside_from || range.from > inside_end ||
          range.length > inside_end - range.from || !item_seams(text, range.from, range.length))
        return refused;
      sent_at = range.at;
      taken += range.length;
      if (taken > 2 * form->values_size) return refused;
    }
    const size_t total = sent_values.size() + taken;
    reserve_large(values, total);
    sent_at = 0;
    for (const StoredRange& range : ranges) {
      values.append(sent_values.substr(sent_at, range.at - sent_at));
      values.append(text.substr(range.from, range.length));
      sent_at = range.at;
    }
    values.append(sent_values.substr(sent_at));
    // The values as composed must be what a whole save would have sent: a range cut in the middle
    // of an escape, or put between a key and its value, is caught here and written nowhere.
    std::vector<std::string_view> keys;
    if (compact_text_map_size(values, &keys) != values.size()) return refused;
    // So must each value a range went into: each range still a run of items between the sent
    // text's list bracket or comma and the next, and the value still the JSON text of the books
    // (checked below). A range the page placed a little off in a long value leaves a well-formed
    // string, but seldom that.
    std::optional<std::vector<std::string_view>> found = values_ranged(values, keys, ranges, item_seams);
    if (!found) return refused;
    ranged = std::move(*found);
    snapshot.installation_id = is_blank(form->head.installation_id) ? new_installation_id() : form->head.installation_id;
    snapshot.updated_at = next_updated_at(form->head.updated_at);
  }
  SnapshotSavedAround saved{storage_snapshot_json_around(snapshot), 0};
  saved.values_at = saved.around.head.size();
  // Reading the books through costs about as much as writing them: another thread checks them
  // while the new text is written and flushed, and only a sound text replaces the main file.
  std::future<bool> sound = std::async(std::launch::async, [&ranged] {
    return std::all_of(ranged.begin(), ranged.end(), is_escaped_json_text);
  });
  auto prepared = prepare_snapshot_temp(*path, [&](const TextSink& sink) {
    sink(saved.around.head);
    sink(values);
    sink(saved.around.tail);
  });
  if (!sound.get()) {
    if (prepared) system_snapshot_file_ops().remove_file(snapshot_temp_path(*path));
    return refused;
  }
  if (!prepared) return prepared.failure();
  auto written = replace_snapshot_by_temp(*path, false);
  if (!written) return written.failure();
  return saved;
}

}  // namespace tolmek
