// The stop request and the polling waits for the worker, as the inventory
// window and the tag memory dialog perform them.
#include <chrono>
#include <thread>

#include "cli/commands.h"

namespace cli {

std::atomic<bool> interrupted{false};

void requestStop(CReaderSession& session, bool clearRoSpecEnabled) {
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    if (session.inventoryState == kStartRequested || session.inventoryState == kRunning)
      session.inventoryState = kIdle;
  }
  if (clearRoSpecEnabled) session.roSpecEnabled = 0;
}

bool waitForWorkerIdle(CReaderSession& session, int32_t wanted, int maxPolls) {
  constexpr auto kPollStep = std::chrono::milliseconds(100);
  for (int polls = 0; session.workerIdle != wanted; ++polls) {
    if (maxPolls > 0 && polls >= maxPolls) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

}  // namespace cli
