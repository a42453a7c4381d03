// veltrane-cli's commands over a connected session, and the stop protocol
// they share with the desktop windows.
#pragma once

#include <atomic>

#include "cli/options.h"
#include "session/session.h"

namespace cli {

// Set by the SIGINT handler; the commands end their waits when it is set.
extern std::atomic<bool> interrupted;

// Each returns the process's exit status.
int runInventory(CReaderSession& session, const Options& options);
int runTagRead(CReaderSession& session, const Options& options);
int runTagWrite(CReaderSession& session, const Options& options);

// Requests a stop (state 2 or 3 becomes 1) and, when stopAfterward, clears
// roSpecEnabled as the inventory window does.
void requestStop(CReaderSession& session, bool clearRoSpecEnabled);
// Waits until workerIdle reaches the wanted value, polling every 100 ms at
// most maxPolls times (0: without limit). True when it did.
bool waitForWorkerIdle(CReaderSession& session, int32_t wanted, int maxPolls);

}  // namespace cli
