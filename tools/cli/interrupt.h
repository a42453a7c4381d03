// Ctrl-C for veltrane-cli, one unit per platform (interrupt_posix.cpp,
// interrupt_windows.cpp): the first Ctrl-C (or SIGTERM on POSIX) sets
// cli::interrupted, which ends the command's waits and lets the teardown run;
// a second Ctrl-C ends the program at once.
#pragma once

namespace cli {

void installInterruptHandlers();

}  // namespace cli
