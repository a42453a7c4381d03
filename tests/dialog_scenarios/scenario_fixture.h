// The dialog scenarios' fixture: a fresh application folder (the current
// directory, with its Veltrane.ini and log.txt) whose settings ask for a
// report each round, and a simulated reader on a loopback address of the
// test's own.
#pragma once

#include "common/temporary_folder.h"
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace scenario {

class DialogScenario : public ::testing::Test {
 protected:
  DialogScenario();
  ~DialogScenario() override;

  // A reader on loopback::address(host) with `count` tags in reach of its
  // four antennas.
  void startReader(int host, size_t count);
  // The EPCs of the reader's tags, as the inventory list shows them.
  std::set<std::string> readerEpcTexts() const;
  // How many messages of an LLRP type the reader has received.
  size_t receivedCount(uint16_t type) const;
  // The settings file's lines, without line endings.
  std::vector<std::string> settingsLines() const;

  std::string readerAddress_;
  std::unique_ptr<sim::Simulator> reader_;
  TemporaryFolder folder_;

 private:
  std::filesystem::path previous_;
};

}  // namespace scenario
