// veltrane-cli inventory --port DEVICE against veltrane-sim --serial, both
// run as programs: the simulator prints its pseudo-terminal and the command
// line program runs a whole inventory over it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/temporary_folder.h"
#include "subprocess.h"

namespace {

using testtools::Subprocess;

constexpr char kDevicePrefix[] = "serial: ";

// The device the simulator printed, once it has printed it.
std::string printedDevice(const Subprocess& simulator) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string output = simulator.output();
    const size_t at = output.find(kDevicePrefix);
    const size_t end = output.find('\n', at);
    if (at != std::string::npos && end != std::string::npos)
      return output.substr(at + sizeof kDevicePrefix - 1, end - at - (sizeof kDevicePrefix - 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(VeltraneCliSerial, InventoryOverThePseudoTerminalOfTheSimulatorProgram) {
  TemporaryFolder simulatorFolder;
  TemporaryFolder cliFolder;
  Subprocess simulator(VELTRANE_SIM_PATH, {"--serial", "--tags", "3"}, simulatorFolder.path());
  const std::string device = printedDevice(simulator);
  ASSERT_FALSE(device.empty()) << simulator.errors();
  Subprocess cli(VELTRANE_CLI_PATH, {"inventory", "--port", device, "--seconds", "1"}, cliFolder.path());
  EXPECT_EQ(cli.wait(), 0) << cli.errors();
  const std::string listing = cli.output();
  EXPECT_NE(listing.find("003 "), std::string::npos) << listing;
  simulator.interrupt();
  EXPECT_EQ(simulator.wait(), 0);
}

}  // namespace
