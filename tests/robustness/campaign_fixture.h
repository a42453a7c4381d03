// The fault campaign's fixture: the simulator on its own loopback address
// with faults injected, and a session driven the way the application drives
// it: connect, the inventory window's start and stop, the tag memory
// dialog's read. Every wait is bounded by what the operator's windows allow,
// plus slack for slow builds (sanitizers).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/records.h"
#include "session/test_environment.h"
#include "sim/simulator.h"

namespace campaign {

using namespace std::chrono_literals;

// The inventory window's stop wait: 100 polls of 100 ms.
inline constexpr auto kStopWait = 10s;
// The tag memory dialog's wait for the first result.
inline constexpr auto kResultWait = 6000ms;
// The link's response wait: 6 s counted in whole seconds of calendar time.
inline constexpr auto kResponseWait = 7s;
// Room for a sanitizer build on a busy machine.
inline constexpr auto kSlack = 10s;

inline constexpr const char* kTagEpcText = "3000 1111 2222 3333 4444 0001";

std::vector<sim::Tag> tagsInView();

class FaultCampaign : public ::testing::Test {
protected:
  FaultCampaign();
  ~FaultCampaign() override;

  void startSimulator(const std::string& address, sim::Faults faults = {}, double reportRate = 0);
  // CReaderSession::Connect on the simulator's address, with the settings the connection dialog stores.
  int32_t connect(uint16_t reportN = 0);
  // The inventory window's start: records emptied, queued messages discarded, StartInventory.
  void startInventory();
  // The inventory window's stop: state 2 or 3 becomes 1, roSpecEnabled 0, then
  // the wait for workerIdle. False when the worker did not finish in time.
  bool stopInventory();
  // The tag memory dialog's read of six EPC words of the tag in view: the
  // words read, or nothing for NG. The worker has stopped when it returns.
  // Runs an inventory first when none has stopped yet, as the dialog opens
  // only from the list of a stopped inventory.
  std::optional<ReadResult> readTag();
  // An inventory that lists the tag in view, then stops.
  void expectAnInventoryFindsTheTag();
  // The operator's way out of a broken connection: the session destroyed as
  // the connection dialog does, the reader's faults healed, a new session
  // connected, and an inventory that finds the tag in view.
  void expectAFreshSessionWorks();

  bool logContains(const std::string& line) const { return log.contains(line); }
  std::string logText() const;

  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  std::unique_ptr<sim::Simulator> simulator;
  std::unique_ptr<testenv::SessionHolder> session;
  std::string address;
};

}  // namespace campaign
