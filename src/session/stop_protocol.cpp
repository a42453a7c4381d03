// The stop request and the polling wait for the worker.
#include "session/stop_protocol.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {
constexpr auto kWorkerPollStep = std::chrono::milliseconds(100);
}  // namespace

void requestInventoryStop(CReaderSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  if (session.inventoryState == kStartRequested || session.inventoryState == kRunning)
    session.inventoryState = kIdle;
}

bool waitForWorkerIdle(CReaderSession& session, int32_t wanted, int maxPolls) {
  for (int polls = 0; session.workerIdle != wanted; ++polls) {
    if (maxPolls > 0 && polls >= maxPolls) return false;
    std::this_thread::sleep_for(kWorkerPollStep);
  }
  return true;
}
