// veltrane-sim: the LLRP reader simulator as a program. Parses the command
// line, serves until SIGINT or SIGTERM, and stops cleanly.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/simulator.h"

int main(int argc, char** argv) {
  auto registry = llrp::TypeRegistry::createCore();
  if (!registry) {
    std::cerr << "veltrane-sim: the LLRP type registry is unavailable\n";
    return 1;
  }
  sim::CommandLine commandLine =
      sim::parseCommandLine(*registry, std::vector<std::string>(argv + 1, argv + argc));
  if (commandLine.help) {
    std::cout << sim::helpText();
    return 0;
  }
  if (!commandLine.error.empty()) {
    std::cerr << "veltrane-sim: " << commandLine.error << "\n(see veltrane-sim --help)\n";
    return 2;
  }
  if (commandLine.verbose) {
    commandLine.options.log = [](const std::string& text) {
      static std::mutex logLock;
      std::lock_guard lock(logLock);
      std::cerr << text << '\n';
    };
  }

  // Block the stop signals before any thread starts, so that every thread
  // inherits the mask and only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const size_t tagCount = commandLine.options.tags.size();
  sim::Simulator simulator(std::move(commandLine.options));
  if (simulator.start() != 0) {
    std::cerr << "veltrane-sim: " << simulator.error() << '\n';
    return 1;
  }
  if (simulator.slavePath().empty()) {
    std::cout << "veltrane-sim: listening on port " << simulator.boundPort() << " with " << tagCount << " tags"
              << std::endl;
  } else {
    std::cout << "serial: " << simulator.slavePath() << std::endl;
    std::cout << "veltrane-sim: serving " << tagCount << " tags on the pseudo-terminal" << std::endl;
  }

  int signal = 0;
  sigwait(&stopSignals, &signal);
  simulator.stop();
  std::cout << "veltrane-sim: stopped" << std::endl;
  return 0;
}
