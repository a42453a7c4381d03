// veltrane-cli's commands over a connected session. The stop protocol they
// share with the desktop windows is the session's (session/stop_protocol.h).
#pragma once

#include <atomic>

#include "cli/options.h"
#include "session/session.h"

namespace cli {

// Set by the SIGINT and SIGTERM handler; the commands end their waits when it
// is set.
extern std::atomic<bool> interrupted;

// Each returns the process's exit status.
int runInventory(CReaderSession& session, const Options& options);
int runTagRead(CReaderSession& session, const Options& options);
int runTagWrite(CReaderSession& session, const Options& options);
// stream makes its own sessions: one per connection to the reader.
int runStream(const Options& options);

// Starts an inventory (in the session's accessMode) and waits for the
// worker's answer. False, with the failing step and the reader's reason on
// standard error, when the worker was busy, the enable failed or went
// unanswered, or the wait was interrupted; the stop has then been requested.
bool startInventory(CReaderSession& session);

}  // namespace cli
