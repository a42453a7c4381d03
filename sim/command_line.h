// The command line of veltrane-sim: its flags, their help text, and their
// translation into simulator options.
#pragma once

#include <string>
#include <vector>

#include "llrp/types.h"
#include "sim/simulator.h"

namespace sim {

struct CommandLine {
  SimulatorOptions options;
  bool help = false;
  bool verbose = false;
  std::string error;  // empty when the arguments are good
};

// The arguments after the program name. Tags: --tags N random ones (20 when
// neither --tags nor --tag-file is given), plus those of --tag-file, placed
// with --seed.
CommandLine parseCommandLine(const llrp::TypeRegistry& registry, const std::vector<std::string>& arguments);

std::string helpText();

inline constexpr size_t kDefaultTagCount = 20;

}  // namespace sim
