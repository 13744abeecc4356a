// The command router: the host's one handler for the front end's 19 named commands. It matches
// the name, reads the arguments in the command table's order, runs the body and answers exactly
// once with the reply or the error, both as JSON text. The window bridge, the serve mode and the
// test tool all come through here.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/command.hpp"

namespace tolmek {

// Serves one request. Returns false for a name outside the table (nothing is read or answered;
// the caller rejects with "Command {name} not found"). Otherwise returns true after `answer` has
// been called, except for the commands that run as tasks, whose `answer` is called later from a
// worker thread: the caller hands that answer back to its own main loop. Those are the provider
// relay, the PDF reader and the inbox listing, each on a thread of its own, and loading and
// saving the snapshot, one at a time in the order they came on a lane of their own.
bool invoke_router(const AppHandle& app, CommandRequest request, AnswerFn answer);

// The handle of this user from the environment: roaming_data_dir is $XDG_DATA_HOME when it is
// an absolute path, else $HOME/.local/share; app_data_dir is that joined with the application
// identifier (common/app_identity.hpp); downloads_dir is XDG_DOWNLOAD_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else ~/Downloads. A folder that cannot be
// found (no home folder) stays empty, and the bodies answer "unknown path" for it. Reads the
// environment and that one file; starts no process.
AppHandle app_handle_from_environment();

// The framework's answer to a name outside the table: "Command {name} not found".
CommandAnswer command_not_found(std::string_view name);

// The envelope that the window bridge, the serve mode and the test tool send:
// {"ok":true,"value":<reply>} or {"ok":false,"error":<text>}; a reply of `bytes` is the list of
// their values.
std::string answer_envelope(CommandAnswer answer);

// Waits until every snapshot command handed to the router so far has answered. There is no limit:
// a save in flight is the durable copy of the books, and is never cut off.
void finish_snapshot_commands();

// Waits until every task that the router started has answered: the snapshot commands in full
// (finish_snapshot_commands), the others (the provider relay, the PDF reader, the inbox listing)
// until `limit` has passed; gives true when all have. The host calls it before the process ends;
// tests and the test tool call it before they look.
bool wait_for_router_tasks(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

}  // namespace tolmek
