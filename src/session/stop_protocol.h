// How a window (or veltrane-cli) asks the inventory worker to stop and waits
// for it: the stop request under stateLock and the 100 ms polls of
// workerIdle.
#pragma once

#include <cstdint>

#include "session/session.h"

// Holding stateLock: a start requested or a running inventory (state 2 or 3)
// becomes idle (1); any other state stays. The worker sees it at its next
// turn and runs its stop steps; wakeEvent is not signalled.
void requestInventoryStop(CReaderSession& session);

// Waits until workerIdle holds the wanted value, checking it every 100 ms,
// at most maxPolls sleeps (0: without limit). True when it did.
bool waitForWorkerIdle(CReaderSession& session, int32_t wanted, int maxPolls);
