// The inventory worker: sleeps on wakeEvent, enables ROSpec 1 when a start
// was requested and answers the start, takes reports while running, and runs
// the stop steps when a stopper has set the state back to idle. Also
// StartInventory and the questions callers ask the worker.
#include "eventlog/event_log.h"
#include "session/operations.h"
#include "session/report_monitor.h"
#include "session/session.h"

int32_t CReaderSession::StartInventory() {
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (inventoryState == kNoWorker) return -1;
    if (inventoryState != kIdle) return -2;
    inventoryState = kStartRequested;
    startResult = StartResult{};
    stopFailure.reset();
  }
  wakeEvent->set();
  return 0;
}

StartResult CReaderSession::CurrentStartResult() {
  std::lock_guard<std::mutex> hold(stateLock);
  return startResult;
}

std::optional<OperationFailure> CReaderSession::CurrentStopFailure() {
  std::lock_guard<std::mutex> hold(stateLock);
  return stopFailure;
}

// The worker resets wakeEvent only once it is done with the link (after the
// stop steps, after a failed enable, or finding nothing to do), and every
// start sets it before the worker touches the link again.
bool CReaderSession::WorkerAtRest() const { return !wakeEvent || !wakeEvent->isSet(); }

bool CReaderSession::StopRequested() {
  if (quitRequested) return true;
  std::lock_guard<std::mutex> hold(stateLock);
  return inventoryState != kRunning;
}

// Only the first answer of a start counts: later passes of the same
// inventory leave it alone.
void CReaderSession::answerStart(int32_t outcome, const OperationFailure& failure) {
  std::lock_guard<std::mutex> hold(stateLock);
  if (startResult.outcome != kStartPending) return;
  startResult.outcome = outcome;
  startResult.failure = failure;
}

void CReaderSession::deleteAccessSpecsOfRun() {
  if (deleteAllAccessSpecs(this) != 0) LogMessage("deleteAllAccessSpecs error\r\n");
  accessMode = kPlainInventory;
}

void CReaderSession::runStopSteps() {
  if (disableROSpec(this) != 0) {
    LogMessage("disableROSpec error\r\n");
    std::lock_guard<std::mutex> hold(stateLock);
    stopFailure = lastOperationFailure();
  }
  if (accessMode != kPlainInventory) {
    deleteAccessSpecsOfRun();
  } else if (reportN == 0) {
    // The reader sends the reports of a ROSpec with N 0 when it ends: take
    // them in until a wait passes without one. A session being destroyed
    // takes no more than one.
    while (awaitAndPrintReport(this) == 0 && !quitRequested) {
    }
  }
  workerIdle = 1;
  roSpecEnabled = 0;
  resetWakeUnlessStartRequested();
}

// A start may be requested the moment the worker reports itself idle or logs
// a failed enable; resetting the event then would lose that start's wake. The
// state is read under stateLock, and StartInventory signals only after it has
// set 2 under the same lock, so a start requested later still wakes the worker.
void CReaderSession::resetWakeUnlessStartRequested() {
  std::lock_guard<std::mutex> hold(stateLock);
  if (inventoryState != kStartRequested) wakeEvent->reset();
}

// One turn of the worker: wait for a wake, take a requested start, enable the
// ROSpec and take one report while running, and run the stop steps once a
// stopper has set the state back to idle.
void CReaderSession::runWorkerPass() {
  wakeEvent->wait();

  int32_t state;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (inventoryState == kStartRequested)
      inventoryState = kRunning;
    else if (inventoryState == kStopRequested)
      inventoryState = kIdle;
    state = inventoryState;
    // A start that a stopper took back before this wake never enabled
    // anything; a newer start would have found the state 2.
    if (state == kIdle && startResult.outcome == kStartPending) {
      startResult.outcome = kStartFailed;
      startResult.failure = {"StartInventory", "stopped before the inventory started"};
    }
  }

  if (state == kNoWorker) {
    // The windows are closing and nothing is to be done: sleep rather than
    // spin on the signalled event until the destruction.
    resetWakeUnlessStartRequested();
    return;
  }

  if (state == kRunning) {
    if (roSpecEnabled == 0) {
      // An AccessSpec that a tag access could not delete would be carried
      // out by this inventory: a write shown as NG!!! must never happen
      // later. Without the delete there is no start.
      if (accessMode == kPlainInventory && accessSpecsMayRemain != 0 && deleteAllAccessSpecs(this) != 0) {
        LogMessage("deleteAllAccessSpecs error\r\n");
        answerStart(kStartFailed, lastOperationFailure());
        resetWakeUnlessStartRequested();
        return;
      }
      if (enableROSpec(this) != 0) {
        LogMessage("enableROSpec error\r\n");
        answerStart(kStartFailed, lastOperationFailure());
        // An access run that cannot start must not leave its AccessSpec
        // behind: the next plain inventory would perform it on the tags.
        if (accessMode != kPlainInventory) deleteAccessSpecsOfRun();
        resetWakeUnlessStartRequested();
        return;
      }
      roSpecEnabled = 1;
      workerIdle = 0;
    }
    answerStart(kStartSucceeded);
    if (awaitAndPrintReport(this) != 0) LogMessage("awaitAndPrintReport error\r\n");
  }

  {
    std::lock_guard<std::mutex> hold(stateLock);
    state = inventoryState;
  }
  if (state == kIdle) runStopSteps();
}

void CReaderSession::runWorker() {
  {
    std::lock_guard<std::mutex> hold(stateLock);
    inventoryState = kIdle;
  }
  if (!quitRequested) {
    // Past the first quit test a destruction always finds the worker in its
    // loop, which then makes its pass once more: the session may be handed out.
    workerReady_.set();
    do {
      runWorkerPass();
    } while (!quitRequested);
  }
  {
    std::lock_guard<std::mutex> hold(stateLock);
    inventoryState = kNoWorker;
  }
  workerEnded_.set();
}
