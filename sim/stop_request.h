// How veltrane-sim learns that it should stop (Ctrl-C, or SIGTERM on POSIX),
// one unit per platform (stop_request_posix.cpp, stop_request_windows.cpp).
#pragma once

namespace sim {

// Prepares the wait; called before any thread starts.
void prepareStopRequestWait();
// Returns once a stop is requested.
void waitForStopRequest();

}  // namespace sim
