// The command table and the reply and error convention. Each row reads its arguments in the
// table's order and calls its body; nothing is kept between requests, and no exception leaves
// the router: whatever a row throws becomes the command's message.
#include "host/router.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <span>

#include "common/json_writer.hpp"
#include "common/large_buffer.hpp"
#include "common/records.hpp"
#include "host/arguments.hpp"
#include "host/platform/desktop.hpp"
#include "host/task_runner.hpp"
#include "services/services_commands.hpp"
#include "store/snapshot.hpp"
#include "vault/vault_commands.hpp"

namespace tolmek {

namespace {

CommandAnswer reject(std::string_view message) { return {false, json_string(message)}; }

constexpr std::string_view kNoThreadMessage =
    "Vorgang konnte nicht gestartet werden: Es steht kein Thread zur Verfügung.";

std::string reply_json(const Nothing&) { return "null"; }
std::string reply_json(const std::string& text) { return json_string(text); }
std::string reply_json(const std::vector<uint8_t>& bytes) {
  JsonWriter out;
  out.bytes(bytes);
  return out.take();
}
template <class Record>
std::string reply_json(const Record& record) {
  return to_compact_json(record);
}

template <class T>
CommandAnswer reply(const Outcome<T>& outcome) {
  if (!outcome) return reject(outcome.message());
  return {true, reply_json(outcome.value())};
}

// For the bodies whose reply on success is the JSON value true.
CommandAnswer reply_true(const Outcome<Nothing>& outcome) {
  if (!outcome) return reject(outcome.message());
  return {true, "true"};
}

std::span<const uint8_t> utf8_bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A row may take the call's text over for its reply (see SplicedText).
using RowFn = CommandAnswer (*)(const AppHandle&, CommandRequest&);

struct Row {
  std::string_view name;
  RowFn run;
};

CommandAnswer claim_receipt_inbox_file_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("claim_receipt_inbox_file", request);
  auto root_path = args.optional_text("rootPath");
  auto receipt_context = args.optional_receipt_context("receiptContext");
  auto active = args.optional_text_list("activeReceiptFingerprints");
  auto id = args.text("id");
  auto absolute_path = args.text("absolutePath");
  auto file_name = args.text("fileName");
  auto mime_type = args.text("mimeType");
  auto created_at = args.text("createdAt");
  if (!args.ok()) return reject(args.error());
  return reply(claim_receipt_inbox_file(app, root_path, receipt_context, active, id, absolute_path, file_name,
                                        mime_type, created_at));
}

CommandAnswer clear_local_vault_files_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("clear_local_vault_files", request);
  auto root_path = args.optional_text("rootPath");
  if (!args.ok()) return reject(args.error());
  return reply(clear_local_vault_files(app, root_path));
}

CommandAnswer extract_pdf_text_row(const AppHandle&, CommandRequest& request) {
  ArgumentReader args("extract_pdf_text", request);
  auto bytes = args.byte_array("bytes");
  if (!args.ok()) return reject(args.error());
  return reply(extract_pdf_text(bytes));
}

CommandAnswer get_local_vault_status_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("get_local_vault_status", request);
  auto root_path = args.optional_text("rootPath");
  if (!args.ok()) return reject(args.error());
  return reply(get_local_vault_status(app, root_path));
}

CommandAnswer list_local_vault_files_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("list_local_vault_files", request);
  auto root_path = args.optional_text("rootPath");
  if (!args.ok()) return reject(args.error());
  return reply(list_local_vault_files(app, root_path));
}

CommandAnswer list_receipt_inbox_files_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("list_receipt_inbox_files", request);
  auto root_path = args.optional_text("rootPath");
  auto receipt_context = args.optional_receipt_context("receiptContext");
  auto active = args.optional_text_list("activeReceiptFingerprints");
  if (!args.ok()) return reject(args.error());
  return reply(list_receipt_inbox_files(app, root_path, receipt_context, active));
}

CommandAnswer load_desktop_storage_snapshot_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("load_desktop_storage_snapshot", request);
  auto legacy_values = args.text_map("legacyValues");
  if (!args.ok()) return reject(args.error());
  Outcome<std::string> loaded = load_desktop_storage_snapshot_json(app, legacy_values);
  if (!loaded) return reject(loaded.message());
  // The snapshot's text, as large as the books, goes into the reply as it is, not copied into
  // the envelope.
  std::string text = std::move(loaded).value();
  const std::size_t size = text.size();
  return {true, {}, std::nullopt, SplicedText{std::move(text), 0, size, {}}};
}

CommandAnswer move_local_vault_file_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("move_local_vault_file", request);
  auto root_path = args.optional_text("rootPath");
  auto receipt_context = args.optional_receipt_context("receiptContext");
  auto id = args.text("id");
  auto destination = args.text("destination");
  if (!args.ok()) return reject(args.error());
  return reply(move_local_vault_file(app, root_path, receipt_context, id, destination));
}

CommandAnswer open_external_target_row(const AppHandle&, CommandRequest& request) {
  ArgumentReader args("open_external_target", request);
  auto target = args.text("target");
  if (!args.ok()) return reject(args.error());
  return reply_true(open_external_target(platform::system_desktop(), target));
}

CommandAnswer open_file_path_row(const AppHandle&, CommandRequest& request) {
  ArgumentReader args("open_file_path", request);
  auto path = args.text("path");
  if (!args.ok()) return reject(args.error());
  return reply_true(open_target(platform::system_desktop(), path));
}

CommandAnswer open_receipt_inbox_folder_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("open_receipt_inbox_folder", request);
  auto root_path = args.optional_text("rootPath");
  auto receipt_context = args.optional_receipt_context("receiptContext");
  if (!args.ok()) return reject(args.error());
  return reply(open_receipt_inbox_folder(app, platform::system_desktop(), root_path, receipt_context));
}

// Runs inside the command's task: the argument is read there, so its errors arrive from the task.
CommandAnswer post_desktop_provider_request_row(const AppHandle&, CommandRequest& request) {
  ArgumentReader args("post_desktop_provider_request", request);
  auto provider_request = args.provider_request("request");
  if (!args.ok()) return reject(args.error());
  return reply(post_desktop_provider_request(provider_request));
}

CommandAnswer prepare_local_vault_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("prepare_local_vault", request);
  auto root_path = args.optional_text("rootPath");
  if (!args.ok()) return reject(args.error());
  return reply(prepare_local_vault(app, root_path));
}

CommandAnswer read_local_binary_file_row(const AppHandle&, CommandRequest& request) {
  ArgumentReader args("read_local_binary_file", request);
  auto path = args.text("path");
  if (!args.ok()) return reject(args.error());
  Outcome<std::vector<uint8_t>> read = read_local_binary_file(path);
  if (read && request.bytes_reply) return {true, {}, std::move(read).value()};
  return reply(read);
}

CommandAnswer reveal_file_in_folder_row(const AppHandle&, CommandRequest& request) {
  ArgumentReader args("reveal_file_in_folder", request);
  auto path = args.text("path");
  if (!args.ok()) return reject(args.error());
  return reply_true(reveal_file_in_folder(platform::system_desktop(), path));
}

// The snapshot's record without its values: the text up to the values' member, closed. The writer
// puts `values` last, and its name cannot occur inside the strings before it (their quotation
// marks are escaped). With `values_at`, the record tells where the values begin in the file
// written: the page that sent them as they stand there knows from it where each of its parts is.
std::string snapshot_record_json(std::string_view text, std::optional<std::size_t> values_at = std::nullopt) {
  constexpr std::string_view kValues = R"(,"values":)";
  const size_t at = text.find(kValues);
  std::string record(text.substr(0, at == std::string_view::npos ? text.size() : at));
  if (values_at) record += R"(,"valuesAt":)" + std::to_string(*values_at);
  return record + "}";
}

CommandAnswer save_desktop_storage_snapshot_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("save_desktop_storage_snapshot", request);
  // Values that come in the writer's own form (as the page's JSON writes them) go into the
  // snapshot's text as they are; any other form is read into a map and written anew. The
  // snapshot's text, made once, is the reply as it is (a JSON object, not a string): values in the
  // writer's form stay in the call's text, which the reply takes over.
  const std::optional<std::string_view> sent = args.compact_text_map("values");
  TextMap values;
  if (!sent) values = args.text_map("values");
  // `baseUpdatedAt`, when sent, is the time of the snapshot that the page's values were made from:
  // the save is refused when the stored snapshot is another one. Such a page has the values it
  // sent and only needs the new time, so its reply is the snapshot without them.
  const std::optional<std::string> base = args.optional_text("baseUpdatedAt");
  // `storedRanges`, with a base: the values came with gaps, filled by ranges of the stored main
  // file, three numbers each (see StoredRange: at, from, length).
  const std::optional<std::vector<uint64_t>> numbers = args.optional_count_list("storedRanges");
  if (!args.ok()) return reject(args.error());
  if (numbers) {
    if (!sent || !base || numbers->size() % 3 != 0) return reject(std::string(kStoredRangesRefusedMessage));
    std::vector<StoredRange> ranges;
    ranges.reserve(numbers->size() / 3);
    for (std::size_t i = 0; i < numbers->size(); i += 3)
      ranges.push_back({static_cast<size_t>((*numbers)[i]), static_cast<size_t>((*numbers)[i + 1]),
                        static_cast<size_t>((*numbers)[i + 2])});
    Outcome<SnapshotSavedAround> saved = save_desktop_storage_snapshot_ranges(app, *sent, ranges, *base);
    if (!saved) return reject(saved.message());
    return {true, snapshot_record_json(saved->around.head, saved->values_at)};
  }
  if (sent) {
    Outcome<SnapshotTextAround> saved = save_desktop_storage_snapshot_json(app, *sent, base);
    if (!saved) return reject(saved.message());
    SnapshotTextAround around = std::move(saved).value();
    if (base) return {true, snapshot_record_json(around.head, around.head.size())};
    const auto at = static_cast<std::size_t>(sent->data() - request.args_json.data());
    return {true, std::move(around.head), std::nullopt,
            SplicedText{std::move(request.args_json), at, sent->size(), std::move(around.tail)}};
  }
  Outcome<std::string> saved = save_desktop_storage_snapshot_json(app, std::move(values), base);
  if (!saved) return reject(saved.message());
  if (base) return {true, snapshot_record_json(saved.value())};
  return {true, std::move(saved).value()};
}

CommandAnswer save_local_vault_file_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("save_local_vault_file", request);
  auto root_path = args.optional_text("rootPath");
  auto receipt_context = args.optional_receipt_context("receiptContext");
  auto id = args.text("id");
  auto kind = args.text("kind");
  auto file_name = args.text("fileName");
  auto mime_type = args.text("mimeType");
  auto created_at = args.text("createdAt");
  auto bytes = args.byte_array("bytes");
  if (!args.ok()) return reject(args.error());
  return reply(save_local_vault_file(app, root_path, receipt_context, id, kind, file_name, mime_type, created_at,
                                     bytes));
}

CommandAnswer write_download_binary_file_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("write_download_binary_file", request);
  auto file_name = args.text("fileName");
  auto bytes = args.byte_array("bytes");
  if (!args.ok()) return reject(args.error());
  return reply(write_download_file(app, file_name, bytes));
}

CommandAnswer write_download_text_file_row(const AppHandle& app, CommandRequest& request) {
  ArgumentReader args("write_download_text_file", request);
  auto file_name = args.text("fileName");
  auto contents = args.text("contents");
  if (!args.ok()) return reject(args.error());
  return reply(write_download_file(app, file_name, utf8_bytes(contents)));
}

// The complete table, in alphabetical order of the names.
constexpr Row kCommandTable[] = {
    {"claim_receipt_inbox_file", claim_receipt_inbox_file_row},
    {"clear_local_vault_files", clear_local_vault_files_row},
    {"extract_pdf_text", extract_pdf_text_row},
    {"get_local_vault_status", get_local_vault_status_row},
    {"list_local_vault_files", list_local_vault_files_row},
    {"list_receipt_inbox_files", list_receipt_inbox_files_row},
    {"load_desktop_storage_snapshot", load_desktop_storage_snapshot_row},
    {"move_local_vault_file", move_local_vault_file_row},
    {"open_external_target", open_external_target_row},
    {"open_file_path", open_file_path_row},
    {"open_receipt_inbox_folder", open_receipt_inbox_folder_row},
    {"post_desktop_provider_request", post_desktop_provider_request_row},
    {"prepare_local_vault", prepare_local_vault_row},
    {"read_local_binary_file", read_local_binary_file_row},
    {"reveal_file_in_folder", reveal_file_in_folder_row},
    {"save_desktop_storage_snapshot", save_desktop_storage_snapshot_row},
    {"save_local_vault_file", save_local_vault_file_row},
    {"write_download_binary_file", write_download_binary_file_row},
    {"write_download_text_file", write_download_text_file_row},
};
static_assert(std::size(kCommandTable) == 19);

// Runs one row; out of memory, file-system and JSON exceptions become the command's message.
CommandAnswer run_guarded(RowFn run, const AppHandle& app, CommandRequest& request) {
  try {
    return run(app, request);
  } catch (const std::bad_alloc&) {
    return reject("Nicht genügend Arbeitsspeicher für diesen Vorgang.");
  } catch (const std::exception& error) {
    return reject(std::string("Vorgang konnte nicht abgeschlossen werden: ") + error.what());
  } catch (...) {
    return reject("Vorgang konnte nicht abgeschlossen werden.");
  }
}

}  // namespace

bool invoke_router(const AppHandle& app, CommandRequest request, AnswerFn answer) {
  const auto row = std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                                [&](const Row& r) { return r.name == request.name; });
  if (row == std::end(kCommandTable)) return false;
  // The relay, the PDF reader and the inbox listing (which reads and fingerprints every file of
  // the inbox) may take many seconds: they run as tasks, and the commands after them are answered
  // meanwhile. The listing only reads the index, and a move or a claim it overlaps replaces a
  // file whole, so it sees each file as it was before or after.
  if (row->name == "post_desktop_provider_request" || row->name == "extract_pdf_text" ||
      row->name == "list_receipt_inbox_files") {
    auto shared_answer = std::make_shared<AnswerFn>(std::move(answer));
    const bool started = start_task([app, request = std::move(request), shared_answer, run = row->run]() mutable {
      (*shared_answer)(run_guarded(run, app, request));
    });
    if (!started) (*shared_answer)(reject(kNoThreadMessage));
    return true;
  }
  // Loading and saving the snapshot write the books' file, which for big books takes up to a
  // second: they run on the serial lane, so the commands after them (of the data folder, say) are
  // answered meanwhile. The lane keeps the two one at a time and in the order they came, so a save
  // never overtakes an earlier save or load, and they are the only commands that touch the
  // snapshot's files.
  if (row->name == "load_desktop_storage_snapshot" || row->name == "save_desktop_storage_snapshot") {
    auto shared_answer = std::make_shared<AnswerFn>(std::move(answer));
    const bool started =
        start_serial_task([app, request = std::move(request), shared_answer, run = row->run]() mutable {
          (*shared_answer)(run_guarded(run, app, request));
        });
    if (!started) (*shared_answer)(reject(kNoThreadMessage));
    return true;
  }
  answer(run_guarded(row->run, app, request));
  return true;
}

CommandAnswer command_not_found(std::string_view name) {
  return reject("Command " + std::string(name) + " not found");
}

std::string answer_envelope(CommandAnswer answer) {
  const std::string_view head = answer.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  if (answer.spliced) {
    const SplicedText& spliced = *answer.spliced;
    std::string envelope;
    reserve_large(envelope, head.size() + answer.json.size() + spliced.size + spliced.after.size() + 1);
    envelope += head;
    envelope += answer.json;
    envelope.append(spliced.source, spliced.at, spliced.size);
    envelope += spliced.after;
    envelope += '}';
    return envelope;
  }
  if (answer.bytes) {
    std::string envelope(head);
    JsonWriter out;
    out.bytes(*answer.bytes);
    envelope += out.take();
    envelope += '}';
    return envelope;
  }
  // The reply's own buffer, when it has room (the snapshot's text keeps some): a large reply is
  // moved within it instead of being copied into a new one.
  std::string& json = answer.json;
  if (json.capacity() >= json.size() + head.size() + 1) {
    json.insert(0, head);
    json += '}';
    return std::move(json);
  }
  std::string envelope;
  reserve_large(envelope, head.size() + json.size() + 1);
  envelope += head;
  envelope += json;
  envelope += '}';
  return envelope;
}

void finish_snapshot_commands() { wait_for_serial_tasks(); }

bool wait_for_router_tasks(std::chrono::milliseconds limit) {
  finish_snapshot_commands();
  return wait_for_tasks(limit);
}

}  // namespace tolmek
