// Stop requests on POSIX: SIGINT and SIGTERM, blocked in every thread (the
// mask is inherited by threads started afterwards) and taken by sigwait.
#include <pthread.h>
#include <signal.h>

#include "sim/stop_request.h"

namespace sim {
namespace {

sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

void prepareStopRequestWait() {
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void waitForStopRequest() {
  const sigset_t signals = stopSignals();
  int signal = 0;
  sigwait(&signals, &signal);
}

}  // namespace sim
