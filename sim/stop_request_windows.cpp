// Stop requests on Windows: Ctrl-C, Ctrl-Break and the console closing reach
// a console control handler, which wakes the waiting main thread.
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "sim/stop_request.h"

namespace sim {
namespace {

std::mutex stopLock;
std::condition_variable stopSignalled;
bool stopRequested = false;

BOOL WINAPI onConsoleControl(DWORD) {
  {
    const std::lock_guard lock(stopLock);
    stopRequested = true;
  }
  stopSignalled.notify_all();
  return TRUE;
}

}  // namespace

void prepareStopRequestWait() { ::SetConsoleCtrlHandler(onConsoleControl, TRUE); }

void waitForStopRequest() {
  std::unique_lock lock(stopLock);
  stopSignalled.wait(lock, [] { return stopRequested; });
}

}  // namespace sim
