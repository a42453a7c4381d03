// Stop requests on Windows: Ctrl-C, Ctrl-Break and the console closing reach
// a console control handler, which wakes the waiting main thread. For the
// console closing, a logoff or a shutdown the handler then waits (bounded)
// until the main thread has stopped the simulator and ended, as Windows ends
// the process when the handler returns.
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "console/console_close_windows.h"
#include "sim/stop_request.h"

namespace sim {
namespace {

std::mutex stopLock;
std::condition_variable stopSignalled;
bool stopRequested = false;
HANDLE mainThread = nullptr;

BOOL WINAPI onConsoleControl(DWORD event) {
  {
    const std::lock_guard lock(stopLock);
    stopRequested = true;
  }
  stopSignalled.notify_all();
  if (console::endsTheProcess(event)) console::awaitTeardown(mainThread);
  return TRUE;
}

}  // namespace

void prepareStopRequestWait() {
  mainThread = console::currentThreadHandle();
  ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void waitForStopRequest() {
  std::unique_lock lock(stopLock);
  stopSignalled.wait(lock, [] { return stopRequested; });
}

}  // namespace sim
