// LLRP over a serial line, the reader's side: the simulator holds the master
// of a pseudo-terminal pair and the client opens the slave as its serial port.
// Bytes are cut into frames (start byte, type, length, payload, FCC); a
// link-connect command starts an LLRP connection, a link-disconnect ends it,
// LLRP data frames carry one or more messages in, exactly one out. When the
// client closes the device the server waits for the next open.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/connection.h"
#include "sim/reader_service.h"
#include "sim/serial_faults.h"

namespace sim {

class SerialConnection;

class SerialServer {
public:
  SerialServer(LinkHandler& handler, LogSink log);
  ~SerialServer();
  SerialServer(const SerialServer&) = delete;
  SerialServer& operator=(const SerialServer&) = delete;

  // Opens the pseudo-terminal pair, makes linkName (when not empty) a symlink
  // to its slave and starts serving: 0, or -1 with error() saying why.
  int start(const std::string& linkName);
  void stop();
  const std::string& slavePath() const { return slavePath_; }
  const std::string& error() const { return error_; }

  // Spoils the next LLRP data frame sent as fault says.
  void injectFault(SerialFault fault);
  // Closes the master side, as pulling the adapter out does: the client's
  // port fails from then on and the server serves no more.
  void pullAdapter();
  // Pulls the adapter on receiving the count-th LLRP message; 0 never.
  void setPullAfter(uint32_t count) { pullAfter_ = count; }

private:
  friend class SerialConnection;
  void serve();
  // Writes one LLRP message as one frame, with the pending fault, if any; a
  // write held up by a client that does not read gives up once abandon is set.
  bool sendFrame(std::span<const uint8_t> message, const std::atomic<bool>& abandon);
  bool writeAll(std::span<const uint8_t> bytes, const std::atomic<bool>& abandon);
  void handleFrame(uint8_t type, std::span<const uint8_t> payload);
  void endConnection();

  LinkHandler& handler_;
  LogSink log_;
  std::atomic<int> master_{-1};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> pulled_{false};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::string slavePath_;
  std::string linkName_;
  std::string error_;
  std::mutex writeMutex_;  // one frame at a time on the line
  std::vector<SerialFault> pendingFaults_;
  std::shared_ptr<SerialConnection> connection_;  // serve thread only
  uint32_t pullAfter_ = 0;
  uint32_t messagesReceived_ = 0;  // serve thread only
  std::thread thread_;
};

}  // namespace sim
