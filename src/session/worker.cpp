// The inventory worker: sleeps on wakeEvent, enables ROSpec 1 when a start
// was requested, takes reports while running, and runs the stop steps when
// a stopper has set the state back to idle. Also StartInventory.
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
  }
  wakeEvent->set();
  return 0;
}

void CReaderSession::runStopSteps() {
  if (disableROSpec(this) != 0) LogMessage("disableROSpec error\r\n");
  if (accessMode != kPlainInventory) {
    if (deleteAllAccessSpecs(this) != 0) LogMessage("deleteAllAccessSpecs error\r\n");
    accessMode = kPlainInventory;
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
  }

  if (state == kRunning) {
    if (roSpecEnabled == 0) {
      if (enableROSpec(this) != 0) {
        LogMessage("enableROSpec error\r\n");
        resetWakeUnlessStartRequested();
        return;
      }
      roSpecEnabled = 1;
      workerIdle = 0;
    }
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
