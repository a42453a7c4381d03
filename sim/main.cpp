// veltrane-sim: the LLRP reader simulator as a program. Parses the command
// line, serves until asked to stop (Ctrl-C; SIGTERM on POSIX), and stops
// cleanly.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/simulator.h"
#include "sim/stop_request.h"

// Builds the type registry, turns the arguments into options, then runs one simulator from start
// to stop while the main thread blocks, exiting with 0 after help or a requested stop, 1 when the
// registry or the start fails, and 2 for a bad command line.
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
      // The static makes every call share one lock, so lines logged by different threads do not
      // mix.
      static std::mutex logLock;
      std::lock_guard lock(logLock);
      std::cerr << text << '\n';
    };
  }

  sim::prepareStopRequestWait();

  // Counted before the options are moved into the simulator, because the tags leave with them.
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

  sim::waitForStopRequest();
  simulator.stop();
  std::cout << "veltrane-sim: stopped" << std::endl;
  return 0;
}
