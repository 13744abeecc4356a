/*
 * Keeps one process-wide stop flag that threads can set, poll and clear without a lock.
 */
#include "common/stop.hpp"

#include <atomic>

namespace tolmek {

namespace {
std::atomic<bool> stopping{false};
}

void request_stop() { stopping.store(true); }
bool stop_requested() { return stopping.load(); }
void clear_stop_request() { stopping.store(false); }

}  // namespace tolmek
