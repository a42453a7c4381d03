// Ctrl-C on Windows: a console control handler that sets the flag the first
// time; a second Ctrl-C or Ctrl-Break goes on to the default handler, which
// ends the process. The console closing, a logoff or a shutdown set the flag
// and hold the handler until the main thread's teardown is done (bounded),
// as Windows ends the process when the handler returns.
#include <windows.h>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "console/console_close_windows.h"

namespace {

HANDLE mainThread = nullptr;

BOOL WINAPI onConsoleControl(DWORD event) {
  if (console::endsTheProcess(event)) {
    cli::interrupted = true;
    console::awaitTeardown(mainThread);
    return TRUE;
  }
  return cli::interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

namespace cli {

void installInterruptHandlers() {
  mainThread = console::currentThreadHandle();
  ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

}  // namespace cli
