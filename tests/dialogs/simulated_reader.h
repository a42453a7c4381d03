// Test fixture for the dialogs that talk to a reader: the event log in a
// temporary current directory, a temporary settings file, the LLRP reader
// simulator on a loopback address of the test's own, and the process-wide
// session connected to it (destroyed at the end of the test).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/temporary_folder.h"
#include "session/session.h"
#include "sim/simulator.h"

namespace dlgtest {

// Polls the condition (processing Qt events) until it holds or time is up.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A tag near all four antennas with this EPC, a TID and 32 words of user
// memory, and an access password (0: none).
sim::Tag nearTag(std::vector<uint16_t> epc, uint32_t accessPassword = 0);

class SimulatedReader {
 public:
  SimulatedReader();
  ~SimulatedReader();
  SimulatedReader(const SimulatedReader&) = delete;
  SimulatedReader& operator=(const SimulatedReader&) = delete;

  // Starts the simulator on address (port 5084) with these tags; true when it listens.
  bool start(const std::string& address, std::vector<sim::Tag> tags);
  // Connects the session as the connection dialog does; true on success.
  bool connect();
  // One plain inventory, started and stopped as the inventory window does,
  // so that the worker is idle afterwards (the tag dialog's gate).
  bool runInventory();

  CReaderSession& session() const { return *session_; }
  sim::Simulator& simulator() const { return *simulator_; }

  // The event log's lines without their time prefix, each with "\r\n".
  std::vector<std::string> logLines() const;
  bool logged(const std::string& line) const;
  // The settings file's text; empty when it was never written.
  std::string settingsText() const;
  void writeSettings(const std::string& text) const;

 private:
  TemporaryFolder logFolder_;
  TemporaryFolder settingsFolder_;
  std::string previousDirectory_;
  std::string address_;
  std::unique_ptr<sim::Simulator> simulator_;
  CReaderSession* session_;
};

}  // namespace dlgtest
