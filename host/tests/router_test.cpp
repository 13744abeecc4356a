/*
 * Sends commands through the router against temporary folders and compares the JSON envelopes that
 * come back. `invoke` is the usual path: it sends a command, waits for the router's tasks and
 * checks that one answer came. Tests about threads, order or raw bytes call `invoke_router`
 * themselves, since `invoke` would hide what they look at. Within a test the calls share `root_`
 * and `app_`, so a snapshot saved by one call is what the next one loads. The tests run from
 * argument checking through commands with tasks of their own to the snapshot file and its exact
 * bytes.
 */
#include "host/router.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/json_writer.hpp"
#include "common/tests/test_folders.hpp"
#include "store/snapshot.hpp"

namespace {

namespace fs = std::filesystem;

// A temporary set of per-user folders, removed afterwards.
class RouterTest : public ::testing::Test {
 protected:
  // Each test gets a folder of its own, so no stored snapshot carries over from one test to the
  // next.
  void SetUp() override {
    root_ = tolmek::testing::fresh_test_folder("tolmek-router-");
    app_ = tolmek::testing::test_app_handle(root_);
  }
  void TearDown() override {
    // A task may still be writing below `root_`, so it has to end before the folder is removed.
    tolmek::wait_for_router_tasks();
    fs::remove_all(root_);
  }

  // Runs one command and gives its envelope.
  std::string invoke(const std::string& name, const std::string& args, bool raw_bytes = false) {
    std::string envelope;
    int answers = 0;
    // The callback writes to locals of this function by reference. That holds because the wait
    // below ends the router's tasks before the function returns.
    const bool handled = tolmek::invoke_router(app_, {name, args, raw_bytes}, [&](tolmek::CommandAnswer answer) {
      envelope = tolmek::answer_envelope(answer);
      ++answers;
    });
    EXPECT_TRUE(handled) << name;
    tolmek::wait_for_router_tasks();  // the PDF reader answers from its task
    // Catches a command that answers twice as well as one that does not answer at all.
    EXPECT_EQ(answers, 1) << name;
    return envelope;
  }

  // Takes the error as plain text; `json_string` escapes it, so the cases below can write quotes
  // such as those around `JVBERi0=` without doubling them.
  static std::string error_envelope(const std::string& text) {
    return "{\"ok\":false,\"error\":" + tolmek::json_string(text) + "}";
  }

  fs::path root_;
  // Made from `root_` in SetUp; tests reach the stored snapshot through its `roaming_data_dir`.
  tolmek::AppHandle app_;
};

// A command reads its arguments in a fixed order and stops at the first that fails, so one message
// comes back however many arguments are wrong.
TEST_F(RouterTest, ArgumentErrorsNameTheFirstFailingKeyInReadingOrder) {
  struct Case {
    std::string name;
    std::string args;
    // Left blank where the arguments must be accepted.
    std::string error;
  };
  // The order is the command's, not that of the JSON text: `save_local_vault_file` with `bytes` of
  // `[300]` and no `id` is refused for `id`, and with a list of four as `receiptContext` and 5 as
  // `id` it is refused for `receiptContext`. For bytes, 256 is the first number too large and -1
  // the first too small.
  const Case cases[] = {
      {"prepare_local_vault", R"({"rootPath":5})",
       "invalid args `rootPath` for command `prepare_local_vault`: invalid type: integer `5`, expected a string"},
      {"open_file_path", R"({})",
       "invalid args `path` for command `open_file_path`: command open_file_path missing required key path"},
      {"open_file_path", R"({"path":null})",
       "invalid args `path` for command `open_file_path`: invalid type: null, expected a string"},
      {"open_file_path", R"({"Path":"/tmp"})",
       "invalid args `path` for command `open_file_path`: command open_file_path missing required key path"},
      {"open_file_path", R"(["/tmp"])",
       "invalid args `path` for command `open_file_path`: the arguments must be a JSON object, not a list"},
      {"extract_pdf_text", R"({"bytes":[1,256]})",
       "invalid args `bytes` for command `extract_pdf_text`: invalid value: integer `256`, expected u8"},
      {"extract_pdf_text", R"({"bytes":[-1]})",
       "invalid args `bytes` for command `extract_pdf_text`: invalid value: integer `-1`, expected u8"},
      {"extract_pdf_text", R"({"bytes":[1.5]})",
       "invalid args `bytes` for command `extract_pdf_text`: invalid type: floating point `1.5`, expected u8"},
      {"extract_pdf_text", R"({"bytes":"JVBERi0="})",
       "invalid args `bytes` for command `extract_pdf_text`: invalid type: string \"JVBERi0=\", expected a sequence"},
      {"extract_pdf_text", R"({"bytes":null})",
       "invalid args `bytes` for command `extract_pdf_text`: invalid type: null, expected a sequence"},
      {"save_local_vault_file",
       R"({"kind":"receipt","fileName":"a.pdf","mimeType":"application/pdf","createdAt":"x","bytes":[300]})",
       "invalid args `id` for command `save_local_vault_file`: command save_local_vault_file missing required key id"},
      {"save_local_vault_file", R"({"receiptContext":["b","n",2024,3],"id":5})",
       "invalid args `receiptContext` for command `save_local_vault_file`: invalid length 4, expected struct "
       "ReceiptFolderContext with 5 elements"},
      {"list_receipt_inbox_files", R"({"activeReceiptFingerprints":[1]})",
       "invalid args `activeReceiptFingerprints` for command `list_receipt_inbox_files`: invalid type: integer `1`, "
       "expected a string"},
      {"load_desktop_storage_snapshot", R"({"legacyValues":{"a":"1","b":2}})",
       "invalid args `legacyValues` for command `load_desktop_storage_snapshot`: invalid type: integer `2`, expected "
       "a string"},
      {"save_desktop_storage_snapshot", R"({"values":[]})",
       "invalid args `values` for command `save_desktop_storage_snapshot`: invalid type: sequence, expected a map"},
      {"write_download_text_file", R"({"fileName":"a.csv"})",
       "invalid args `contents` for command `write_download_text_file`: command write_download_text_file missing "
       "required key contents"},
      {"claim_receipt_inbox_file", R"({"receiptContext":{"businessId":"b"}})",
       "invalid args `receiptContext` for command `claim_receipt_inbox_file`: missing field `businessName`"},
      {"move_local_vault_file", R"({"id":"x","destination":"processed"})", ""},  // the body runs
      // Text that is no JSON at all fails at the first argument that has a key.
      {"prepare_local_vault", R"({"rootPath":)",
       "invalid args `rootPath` for command `prepare_local_vault`: EOF while parsing a value at line 1 column 13"},
      // Only an object carries arguments: any other value fails at the first argument read, also
      // where every argument is optional.
      {"prepare_local_vault", "42",
       "invalid args `rootPath` for command `prepare_local_vault`: the arguments must be a JSON object, not a number"},
      {"clear_local_vault_files", "null",
       "invalid args `rootPath` for command `clear_local_vault_files`: the arguments must be a JSON object, not null"},
      {"prepare_local_vault", "[]",
       "invalid args `rootPath` for command `prepare_local_vault`: the arguments must be a JSON object, not a list"},
      {"open_file_path", R"("text")",
       "invalid args `path` for command `open_file_path`: the arguments must be a JSON object, not a text"},
      {"get_local_vault_status", " true ",
       "invalid args `rootPath` for command `get_local_vault_status`: the arguments must be a JSON object, not true "
       "or false"},
      {"get_local_vault_status", "\xEF\xBB\xBF{}",
       "invalid args `rootPath` for command `get_local_vault_status`: byte-order mark before the value at line 1 "
       "column 1"},
  };
  for (const auto& c : cases) {
    const std::string envelope = invoke(c.name, c.args);
    if (c.error.empty()) {
      // The command's body may still fail for reasons of its own; all that is checked is that its
      // arguments were taken.
      EXPECT_EQ(envelope.find("invalid args"), std::string::npos) << c.name << " " << c.args << ": " << envelope;
    } else {
      EXPECT_EQ(envelope, error_envelope(c.error)) << c.name << " " << c.args;
    }
  }
  EXPECT_FALSE(fs::exists(app_.roaming_data_dir / "TOLMEK"));  // no refused command touched the store
}

// The counterpart of the test above: input that looks doubtful but has to get past argument
// reading.
TEST_F(RouterTest, AbsentOptionalsAndEmptyValuesReachTheBody) {
  // A missing key and a null both mean that an optional argument is absent, and unknown keys are
  // passed over, even one called `app`. `receiptContext` may come as a list of its five fields in
  // order, where -1 and 255 are still accepted.
  const std::pair<std::string, std::string> cases[] = {
      {"prepare_local_vault", R"({})"},
      {"prepare_local_vault", R"({"rootPath":null})"},
      {"prepare_local_vault", R"({"other":1,"app":{"x":1}})"},
      {"prepare_local_vault", ""},  // no body: no arguments
      {"extract_pdf_text", R"({"bytes":[]})"},
      {"list_receipt_inbox_files", R"({"activeReceiptFingerprints":[],"receiptContext":null})"},
      {"list_receipt_inbox_files", R"({"receiptContext":["b","n",-1,255,""]})"},
      {"write_download_text_file", R"({"fileName":"","contents":""})"},
  };
  for (const auto& [name, args] : cases) {
    const std::string envelope = invoke(name, args);
    // An empty PDF or file name may well be refused by the command itself, so nothing is said here
    // about the rest of the envelope.
    EXPECT_EQ(envelope.find("invalid args"), std::string::npos) << name << " " << args << ": " << envelope;
  }
}

// Raw bytes carry no keys, so a command that looks for a named argument has to fail at the first
// one it reads.
TEST_F(RouterTest, CallsWithRawBytesFailAtTheFirstKeyedArgument) {
  EXPECT_EQ(invoke("extract_pdf_text", "", true),
            error_envelope("invalid args `bytes` for command `extract_pdf_text`: command extract_pdf_text expected a "
                           "value for key bytes but the IPC call used a bytes payload"));
  // A JSON call to this command may leave out `rootPath`, as the `receiptContext` case further up
  // shows, but a call with raw bytes is refused there all the same.
  EXPECT_EQ(invoke("claim_receipt_inbox_file", "", true),
            error_envelope("invalid args `rootPath` for command `claim_receipt_inbox_file`: command "
                           "claim_receipt_inbox_file expected a value for key rootPath but the IPC call used a bytes "
                           "payload"));
}

TEST_F(RouterTest, AFileReadComesAsItsBytesToACallerThatTakesThem) {
  const fs::path file = root_ / "beleg.pdf";
  // The length 6 is given because a string made from the literal alone would end at the zero byte
  // after `%PDF`. The bytes 0 and 255 cover both ends of the range.
  tolmek::testing::put_file(file, std::string("%PDF\x00\xff", 6));
  const std::string args = "{\"path\":" + tolmek::json_string(file.string()) + "}";
  // The bytes as a JSON list of numbers: `%PDF` is 37, 80, 68, 70.
  const std::string as_list = R"({"ok":true,"value":[37,80,68,70,0,255]})";
  EXPECT_EQ(invoke("read_local_binary_file", args), as_list);

  std::optional<tolmek::CommandAnswer> answer;
  // The fourth field says that the caller can take bytes as they are. The answer is looked at
  // right after the call, so this command must answer before `invoke_router` returns.
  tolmek::invoke_router(app_, {"read_local_binary_file", args, false, true}, [&](tolmek::CommandAnswer a) { answer = a; });
  // An assertion, because the next lines read through both optionals.
  ASSERT_TRUE(answer && answer->ok && answer->bytes);
  EXPECT_EQ(*answer->bytes, (std::vector<uint8_t>{37, 80, 68, 70, 0, 255}));
  // A caller that turns the answer into an envelope need not know which form it was given.
  EXPECT_EQ(tolmek::answer_envelope(*answer), as_list);  // the envelope is the same either way

  // A failed read, and every other command, still answer in JSON.
  tolmek::invoke_router(app_, {"read_local_binary_file", R"({"path":"/nonexistent/tolmek"})", false, true},
                        [&](tolmek::CommandAnswer a) { answer = a; });
  // `answer` still held the successful read until this call, so a failure without bytes can come
  // from the new answer alone.
  EXPECT_TRUE(answer && !answer->ok && !answer->bytes);
  tolmek::invoke_router(app_, {"get_local_vault_status", "{}", false, true}, [&](tolmek::CommandAnswer a) { answer = a; });
  // Offering to take bytes changes nothing for a command that has none to give.
  EXPECT_TRUE(answer && answer->ok && !answer->bytes && answer->json.starts_with("{"));
}

// The router reports an unknown name by returning false and leaves the callback alone, so the
// caller can still answer in its own way, for instance with `command_not_found`.
TEST_F(RouterTest, NamesOutsideTheTableAreLeftToTheCaller) {
  // Names must match exactly: other capitals, a trailing space or a shortened name are all
  // unknown.
  for (const std::string name : {"Open_file_path", "open_file_path ", "open_file", "", "OPEN_FILE_PATH"}) {
    bool answered = false;
    EXPECT_FALSE(tolmek::invoke_router(app_, {name, "{}", false}, [&](tolmek::CommandAnswer) { answered = true; }));
    EXPECT_FALSE(answered);
  }
  // The name is put into the text as it came, so its trailing space and the sentence's own make
  // two in a row.
  EXPECT_EQ(tolmek::answer_envelope(tolmek::command_not_found("open_file_path ")),
            R"({"ok":false,"error":"Command open_file_path  not found"})");
}

// Even a mistake in the arguments is answered from the task, so a caller can rely on this command
// not running its callback inside the call.
TEST_F(RouterTest, TheProviderRelayAnswersLaterFromItsOwnTask) {
  // Carries the thread's id along with the envelope, since it can be asked for just where the
  // callback runs.
  std::promise<std::pair<std::string, std::thread::id>> answered;
  auto later = answered.get_future();
  const bool handled = tolmek::invoke_router(app_, {"post_desktop_provider_request", "{}", false},
                                             [&](tolmek::CommandAnswer answer) {
                                               answered.set_value({tolmek::answer_envelope(answer),
                                                                   std::this_thread::get_id()});
                                             });
  EXPECT_TRUE(handled);
  // `get` would block without end if no answer came, so the test stops here in that case.
  ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto [envelope, thread] = later.get();
  EXPECT_EQ(envelope, error_envelope("invalid args `request` for command `post_desktop_provider_request`: command "
                                     "post_desktop_provider_request missing required key request"));
  EXPECT_NE(thread, std::this_thread::get_id());

  std::promise<std::string> typed;
  // The request may also be a list of its fields in order. The -5 stands in third place, where an
  // unsigned number is expected, and the error names the argument `request`, not the field inside
  // it.
  tolmek::invoke_router(app_, {"post_desktop_provider_request", R"({"request":["u",null,-5,null]})", false},
                        [&](tolmek::CommandAnswer answer) { typed.set_value(tolmek::answer_envelope(answer)); });
  EXPECT_EQ(typed.get_future().get(),
            error_envelope("invalid args `request` for command `post_desktop_provider_request`: invalid value: "
                           "integer `-5`, expected u64"));
}

// Listing the inbox reads and fingerprints every file in it: it answers from a task of its own,
// so the commands after it are not held up.
TEST_F(RouterTest, TheInboxListingAnswersFromItsOwnTask) {
  // The listing looks for receipts in `belege/eingang` below the root path passed in.
  tolmek::testing::put_file(root_ / "belege" / "eingang" / "beleg.pdf", "%PDF-1.4");
  std::promise<std::pair<std::string, std::thread::id>> answered;
  const std::string args = R"({"activeReceiptFingerprints":[],"rootPath":)" + tolmek::json_string(root_.string()) + "}";
  EXPECT_TRUE(tolmek::invoke_router(app_, {"list_receipt_inbox_files", args, false}, [&](tolmek::CommandAnswer answer) {
    // Taken inside the callback, so it is the id of the thread that gives the answer.
    answered.set_value({tolmek::answer_envelope(answer), std::this_thread::get_id()});
  }));
  auto later = answered.get_future();
  ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto [envelope, thread] = later.get();
  EXPECT_NE(envelope.find(R"("file_name":"beleg.pdf")"), std::string::npos) << envelope;
  EXPECT_NE(thread, std::this_thread::get_id());
  // The future can become ready while the callback is still returning from `set_value`. Waiting
  // for the task keeps the promise alive until the callback is done with it.
  tolmek::wait_for_router_tasks();
}

// Follows one snapshot from its creation by a load through a save that replaces its values.
TEST_F(RouterTest, SnapshotCommandsAnswerWithTheCompactSnapshot) {
  // Nothing is stored yet, so the load makes a snapshot and takes the legacy values into it.
  const std::string loaded = invoke("load_desktop_storage_snapshot", R"({"legacyValues":{"tolmek-a":"1"}})");
  // The id differs from one installation to the next, so the comparison stops at its fixed
  // beginning.
  ASSERT_EQ(loaded.rfind(R"({"ok":true,"value":{"version":1,"installationId":"tolmek-)", 0), 0u) << loaded;
  // The three braces close the values, the snapshot and the envelope, which also pins the values
  // as the snapshot's last field.
  EXPECT_NE(loaded.find(R"("values":{"tolmek-a":"1"}}})"), std::string::npos) << loaded;
  // A save replaces the whole map and does not merge: `tolmek-a` is gone afterwards. The extra key
  // `app` is passed over.
  const std::string saved = invoke("save_desktop_storage_snapshot", R"({"values":{},"app":"ignored"})");
  EXPECT_NE(saved.find(R"("values":{}}})"), std::string::npos) << saved;
  EXPECT_TRUE(fs::exists(app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json"));
}

// Loading and saving the snapshot answer from a lane of their own, one at a time in the order they
// came: however many saves are in flight, each answers after the one before it, the file holds the
// last one, and a load sent after them sees it. A command sent meanwhile answers at once.
TEST_F(RouterTest, SnapshotCommandsAnswerOneAtATimeInTheOrderTheyCame) {
  constexpr int kSaves = 40;
  // One mebibyte, 1 << 20 characters, per save.
  const std::string large(1 << 20, 'x');  // so that each save takes a while
  std::mutex mutex;
  std::vector<std::string> answered;
  std::set<std::thread::id> threads;
  std::string loaded;
  // Makes the callback for one command. `what` is copied because this call is over when the answer
  // comes; the other captures are locals of the test, which waits for the tasks before it ends.
  auto note = [&](std::string what) {
    return [&, what](tolmek::CommandAnswer answer) {
      std::lock_guard lock(mutex);
      // A failed command is noted with its error text, so it shows up as a difference in the
      // comparison of the two lists below.
      answered.push_back(answer.ok ? what : what + " failed: " + answer.json);
      threads.insert(std::this_thread::get_id());
      // `answer` is moved from here, so this must stay after the line that reads it.
      if (what == "load") loaded = tolmek::answer_envelope(std::move(answer));
    };
  };
  std::vector<std::string> expected;
  for (int i = 0; i < kSaves; ++i) {
    const std::string args = R"({"values":{"tolmek-big":")" + large + R"(","tolmek-n":")" + std::to_string(i) + R"("}})";
    ASSERT_TRUE(tolmek::invoke_router(app_, {"save_desktop_storage_snapshot", args, false}, note("save " + std::to_string(i))));
    // Filled in the order of sending, which is the order the answers must have.
    expected.push_back("save " + std::to_string(i));
  }
  ASSERT_TRUE(tolmek::invoke_router(app_, {"load_desktop_storage_snapshot", R"({"legacyValues":{"tolmek-neu":"1"}})", false},
                                    note("load")));
  expected.push_back("load");

  // Needs no lock: the status command answers on this thread before the call returns.
  bool status_answered = false;
  tolmek::invoke_router(app_, {"get_local_vault_status", "{}", false}, [&](tolmek::CommandAnswer) { status_answered = true; });
  EXPECT_TRUE(status_answered);
  {
    std::lock_guard lock(mutex);
    // 41 answers are expected in the end. Having fewer at this point shows that saves were still
    // under way when the status came back.
    EXPECT_LT(answered.size(), expected.size());  // the status did not wait for the saves
  }

  tolmek::wait_for_router_tasks();
  EXPECT_EQ(answered, expected);
  // A single thread answered all 41 commands, and the next line shows that it was not the one that
  // sent them.
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  // The saves are numbered 0 to 39, so 39 is the last one and the load has to see it. The excerpt
  // keeps a mebibyte of text out of the failure message.
  EXPECT_NE(loaded.find(R"("tolmek-n":"39")"), std::string::npos) << loaded.substr(0, 200);
  // A load adds a legacy value whose key is not stored yet and keeps the values that are.
  EXPECT_NE(loaded.find(R"("tolmek-neu":"1")"), std::string::npos) << loaded.substr(0, 200);
  const std::string file =
      tolmek::testing::file_contents(app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json").value_or("");
  // The file itself must hold the last save too, not just the reply.
  EXPECT_NE(file.find(R"("tolmek-n":"39")"), std::string::npos);
}

// A save that names its base gets the snapshot's record without the values it sent, or the
// refusal when another save came between.
TEST_F(RouterTest, ASaveWithItsBaseAnswersWithTheRecordOrTheRefusal) {
  // Creates the snapshot whose time stamp serves as the base for the saves below.
  const std::string loaded = invoke("load_desktop_storage_snapshot", R"({"legacyValues":{}})");
  const size_t at = loaded.find(R"("updatedAt":")");
  ASSERT_NE(at, std::string::npos) << loaded;
  // The searched text `"updatedAt":"` is 13 characters long, so the value begins at `at + 13` and
  // runs up to the next quote.
  const std::string base = loaded.substr(at + 13, loaded.find('"', at + 13) - at - 13);
  // The same map once in the writer's compact form and once with spaces. The two forms are stored
  // in different ways, and both have to be refused when the base does not match.
  for (const std::string values : {R"({"tolmek-a":"1"})", R"({ "tolmek-a" : "1" })"}) {
    const std::string refused = invoke("save_desktop_storage_snapshot", R"({"values":)" + values + R"(,"baseUpdatedAt":"1"})");
    EXPECT_EQ(refused, error_envelope(std::string(tolmek::kSnapshotChangedMessage)));
  }
  // The base read at the start still fits, so the two refused saves have not changed the
  // snapshot's time stamp.
  const std::string saved =
      invoke("save_desktop_storage_snapshot", R"({"values":{"tolmek-a":"1"},"baseUpdatedAt":")" + base + R"("})");
  ASSERT_EQ(saved.rfind(R"({"ok":true,"value":{"version":1,"installationId":"tolmek-)", 0), 0u) << saved;
  // The caller has just sent the values, so the record comes back without them.
  EXPECT_EQ(saved.find(R"("values")"), std::string::npos) << saved;
  // Values kept as sent: the record says where they begin in the file.
  const size_t values_at = std::stoul(saved.substr(saved.find(R"("valuesAt":)") + 11));
  const std::string file = tolmek::testing::file_contents(app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json").value_or("");
  // From that place to the end of the file there are just the values and the brace that closes the
  // snapshot.
  EXPECT_EQ(file.substr(values_at), R"({"tolmek-a":"1"}})");
  // A base of the wrong type is an argument error, not the refusal given for an outdated one.
  const std::string typed = invoke("save_desktop_storage_snapshot", R"({"values":{},"baseUpdatedAt":5})");
  EXPECT_EQ(typed.rfind(R"({"ok":false,"error":"invalid args `baseUpdatedAt`)", 0), 0u) << typed;
}

// A save that names ranges of the stored file gets them filled in from there, and its record
// tells where the values now begin; ranges that do not come in threes, or without a base, are refused.
TEST_F(RouterTest, ASaveWithRangesOfTheStoredFileFillsThemFromThere) {
  const fs::path main = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json";
  // The books are a JSON text; the page keeps the list's item and sends one new item before it.
  invoke("load_desktop_storage_snapshot", R"({"legacyValues":{"ustva-b":"[\"Beleg \\\"Nord\\\" €\"]"}})");
  std::string file = tolmek::testing::file_contents(main).value_or("");
  // Cut out of the file this time: from 13 characters after the start of `"updatedAt":"` up to the
  // quote that comes before `values`.
  const std::string base = file.substr(file.find(R"("updatedAt":")") + 13, file.find(R"(","values")") - file.find(R"("updatedAt":")") - 13);
  // Positions count bytes of the file as stored. This one is the backslash that begins the item,
  // since the item is escaped inside a JSON text.
  const size_t from = file.find(R"(\"Beleg)");
  // The text sent is unfinished on purpose: after the comma, before `]`, the stored item is to be
  // put in.
  const std::string values = R"({"ustva-b":"[\"Neu\",]"})";
  // A range is three numbers: the place in the sent values, the start in the stored file and the
  // length. Here that is 21, the position of `]`, then `from`, then 26, the bytes of the escaped
  // item including the three that `€` takes.
  const std::string ranges = std::to_string(values.find(']')) + "," + std::to_string(from) + "," + std::to_string(file.find(R"(]"}})") - from);
  const std::string saved = invoke("save_desktop_storage_snapshot", R"({"values":)" + values + R"(,"baseUpdatedAt":")" + base +
                                                                        R"(","storedRanges":[)" + ranges + "]}");
  ASSERT_EQ(saved.rfind(R"({"ok":true,"value":{"version":1,)", 0), 0u) << saved;
  // The save has rewritten the file, so the text and positions read earlier no longer apply.
  file = tolmek::testing::file_contents(main).value_or("");
  const size_t values_at = std::stoul(saved.substr(saved.find(R"("valuesAt":)") + 11));
  // The item comes back with its escapes exactly as they stood in the old file, now behind the new
  // one.
  EXPECT_EQ(file.substr(values_at), R"({"ustva-b":"[\"Neu\",\"Beleg \\\"Nord\\\" €\"]"}})");
  // The first row has two numbers where three are needed, the second has three but no base. The
  // base in the first row is outdated as well, yet the error is about the ranges, so they are
  // checked first.
  for (const std::string wrong : {R"("storedRanges":[9,1],"baseUpdatedAt":"1")", R"("storedRanges":[9,1,1])"}) {
    const std::string refused = invoke("save_desktop_storage_snapshot", R"({"values":{"ustva-b":"x"},)" + wrong + "}");
    EXPECT_EQ(refused, error_envelope(std::string(tolmek::kStoredRangesRefusedMessage))) << wrong;
  }
  // A refused save leaves the file byte for byte as it was.
  EXPECT_EQ(tolmek::testing::file_contents(main).value_or(""), file);
}

// Values in the writer's own form go into the file as they came; any other form is read and
// written anew. Either way the file holds the same map, and the reply is the file's text.
TEST_F(RouterTest, ASavedSnapshotHoldsTheValuesWhateverFormTheyCameIn) {
  struct Case {
    std::string values;
    tolmek::TextMap expected;
    bool writers_form = false;  // then kept as sent, in the order sent
  };
  // A value of a few mebibytes, which reaches the file and the reply without being copied.
  std::string large;
  // Every seventh step adds a quote, a backslash, a line break, a control character and letters of
  // more than one byte, so that escaping is needed all through the text, until it reaches 3 MiB.
  for (size_t i = 0; large.size() < (3u << 20); ++i) large += i % 7 == 0 ? "\"\\\n\x01ä€" : "abcdefghij";
  const Case cases[] = {
      {"{\"big\":" + tolmek::json_string(large) + ",\"a\":\"1\"}", {{"big", large}, {"a", "1"}}, true},
      // the writer's form
      {R"({})", {}, true},
      {R"({"a":"x\"y\\z\n\t\u0001\u001f/é€😀","":""})", {{"a", "x\"y\\z\n\t\x01\x1f/é€😀"}, {"", ""}}, true},
      // other forms of the same texts
      {R"({ "a" : "1" })", {{"a", "1"}}},
      {R"({"a":"\/\u0041\u00e9\u001F\u0008"})", {{"a", "/Aé\x1f\b"}}},
      {R"({"a":"\ud83d\ude00"})", {{"a", "😀"}}},
      {R"({"a":"1","b":"2","a":"3"})", {{"a", "3"}, {"b", "2"}}},
  };
  const fs::path file = app_.roaming_data_dir / "TOLMEK" / "desktop-storage-v1.json";
  for (const Case& c : cases) {
    const std::string saved = invoke("save_desktop_storage_snapshot", R"({"values":)" + c.values + "}");
    ASSERT_EQ(saved.rfind(R"({"ok":true,"value":)", 0), 0u) << c.values << ": " << saved;
    std::string text;
    // `read_whole_file` gives something that counts as true when it fails, so false is the good
    // result here.
    ASSERT_FALSE(tolmek::read_whole_file(file, text)) << c.values;
    // The reply has to be the stored file itself inside an envelope, not a second rendering that
    // could differ from it.
    EXPECT_EQ(saved, R"({"ok":true,"value":)" + text + "}") << c.values;
    const auto snapshot = tolmek::parse_storage_snapshot(text);
    ASSERT_TRUE(snapshot.ok()) << c.values << ": " << snapshot.message();
    // Compares contents alone; the order of the keys is covered by the comparison of the texts
    // that follows.
    EXPECT_EQ(snapshot->values, c.expected) << c.values;
    // Byte for byte the text that the writer makes of that snapshot.
    EXPECT_EQ(text, c.writers_form ? tolmek::write_storage_snapshot_json(*snapshot, c.values)
                                   : tolmek::write_storage_snapshot_json(*snapshot))
        << c.values;
    // None of the test's texts holds a space, so one found here could come just from formatting
    // that was carried over.
    EXPECT_EQ(text.find(' '), std::string::npos) << c.values;
  }
  // What is not a map of texts is refused as before, and the file stays as it was.
  std::string before;
  ASSERT_FALSE(tolmek::read_whole_file(file, before));
  // A number, a null, no map at all, a byte that is not valid UTF-8 and an escape with two of its
  // four digits.
  for (const std::string values : {R"({"a":1})", R"({"a":null})", "null", "{\"a\":\"\xff\"}", R"({"a":"\u00"})"}) {
    const std::string saved = invoke("save_desktop_storage_snapshot", R"({"values":)" + values + "}");
    // The reason after the colon differs from row to row, so the comparison ends before it.
    EXPECT_EQ(saved.rfind(R"({"ok":false,"error":"invalid args `values` for command `save_desktop_storage_snapshot`: )", 0), 0u)
        << values << ": " << saved;
  }
  std::string after;
  ASSERT_FALSE(tolmek::read_whole_file(file, after));
  // Read once after all the refusals: had one of them written anything, the file would differ from
  // `before`.
  EXPECT_EQ(after, before);
}

}  // namespace
