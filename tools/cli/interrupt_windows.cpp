// Ctrl-C on Windows: a console control handler that sets the flag the first
// time; later events (a second Ctrl-C, the console closing) go on to the
// default handler, which ends the process.
#include <windows.h>

#include "cli/commands.h"
#include "cli/interrupt.h"

namespace {

BOOL WINAPI onConsoleControl(DWORD) { return cli::interrupted.exchange(true) ? FALSE : TRUE; }

}  // namespace

namespace cli {

void installInterruptHandlers() { ::SetConsoleCtrlHandler(onConsoleControl, TRUE); }

}  // namespace cli
