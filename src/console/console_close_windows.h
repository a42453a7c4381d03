// The end of a console program on Windows when its console is closed, or the
// user logs off or the machine shuts down: Windows ends the process as soon
// as the console control handler returns (and at the latest some 5 s after
// the event), so the handler, having set the program's stop, waits there
// for the main thread to finish its teardown (a session's DELETE_ROSPEC,
// DELETE_ACCESSSPEC and CLOSE_CONNECTION, the link-disconnect command) and
// end the process, for a bounded time. Shared by veltrane-cli and
// veltrane-sim.
#pragma once

#include <windows.h>

namespace console {

// Under the 5 s Windows gives, with room for the process's own end.
inline constexpr DWORD kTeardownBoundMs = 4500;

// Events after which Windows ends the process once the handler returns.
inline bool endsTheProcess(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// A handle of the calling thread that another thread can wait on; null
// when the system gives none.
inline HANDLE currentThreadHandle() {
  HANDLE thread = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE,
                    0);
  return thread;
}

// On the handler's thread, after the stop is set: returns once the main
// thread has ended, or after boundMs. Its end is the program's: returning
// from main ends the process, and this thread with it.
inline void awaitTeardown(HANDLE mainThread, DWORD boundMs = kTeardownBoundMs) {
  if (mainThread) ::WaitForSingleObject(mainThread, boundMs);
}

}  // namespace console
