// How a window (or veltrane-cli) asks the inventory worker to stop, and its
// 100 ms polling waits for the worker: for the answer to a start, and for
// the worker to be at rest (its stop steps done) before the caller goes on or
// uses the link itself.
#pragma once

#include <cstdint>
#include <functional>

#include "session/session.h"

// Holding stateLock: a start requested or a running inventory (state 2 or 3)
// becomes idle (1); any other state stays. The worker sees it at its next
// turn and runs its stop steps; wakeEvent is not signalled.
void requestInventoryStop(CReaderSession& session);

// Waits, checking every 100 ms for at most maxPolls sleeps or until
// cancelled() says so, for the worker's answer to the latest accepted start.
// The result is still pending when the worker did not answer in time.
StartResult waitForStartResult(CReaderSession& session, int maxPolls, const std::function<bool()>& cancelled = {});

// Waits, checking every 100 ms for at most maxPolls sleeps, until the worker
// is at rest. True when it is.
bool waitForWorkerAtRest(CReaderSession& session, int maxPolls);
