// Ctrl-C and SIGTERM on POSIX: a signal handler that sets the flag and puts
// the default action back for the next one.
#include <csignal>

#include "cli/commands.h"
#include "cli/interrupt.h"

namespace {

extern "C" void onInterrupt(int signalNumber) {
  cli::interrupted = true;
  std::signal(signalNumber, SIG_DFL);
}

}  // namespace

namespace cli {

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace cli
