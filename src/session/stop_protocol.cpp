// The stop request and the polling waits for the worker.
#include "session/stop_protocol.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr auto kWorkerPollStep = std::chrono::milliseconds(100);

// Checks done() before each of at most maxPolls sleeps of 100 ms (no limit
// when maxPolls is 0) and once more after the last.
template <class Done>
bool pollUntil(int maxPolls, Done done) {
  for (int polls = 0; !done(); ++polls) {
    if (maxPolls > 0 && polls >= maxPolls) return false;
    std::this_thread::sleep_for(kWorkerPollStep);
  }
  return true;
}

}  // namespace

void requestInventoryStop(CReaderSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  if (session.inventoryState == kStartRequested || session.inventoryState == kRunning)
    session.inventoryState = kIdle;
}

StartResult waitForStartResult(CReaderSession& session, int maxPolls, const std::function<bool()>& cancelled) {
  StartResult result;
  pollUntil(maxPolls, [&] {
    result = session.CurrentStartResult();
    return result.outcome != kStartPending || (cancelled && cancelled());
  });
  return result;
}

bool waitForWorkerAtRest(CReaderSession& session, int maxPolls) {
  return pollUntil(maxPolls, [&] { return session.WorkerAtRest(); });
}
