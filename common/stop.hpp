// The process-wide request to stop: set once when the window closes or the serve mode gets
// SIGINT/SIGTERM. Long work that runs off the main loop (a provider transfer, reading a PDF)
// looks at it between its steps and gives up, so the process can end within a second; the
// answers of work given up that way reach no page.
#pragma once

namespace tolmek {

void request_stop();
bool stop_requested();
// Tests only: a process that goes on after a stop.
void clear_stop_request();

}  // namespace tolmek
