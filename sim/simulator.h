// The LLRP reader simulator as a library: a Reader served over TCP, started
// and stopped in-process, with what it received on record and control calls
// for tests (faults, tags, antennas, reader events, dropping the client).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "llrp/types.h"
#include "sim/faults.h"
#include "sim/message_record.h"
#include "sim/reader_service.h"
#include "sim/tag.h"

namespace sim {

inline constexpr uint16_t kLlrpPort = 5084;

struct SimulatorOptions {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = kLlrpPort;  // 0: an ephemeral port, see boundPort()
  std::vector<Tag> tags;      // used as given, with their path losses
  uint64_t seed = 1;          // RSSI jitter
  std::vector<uint16_t> disconnectedAntennas;
  Faults faults;
  double reportRate = 0;  // report storm: new distinct tags per second while a ROSpec is active
  LogSink log;            // every message received and sent, in LLRP text form
};

class TcpServer;

class Simulator {
public:
  explicit Simulator(SimulatorOptions options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Listens and starts the engine: 0, or -1 with error() saying why.
  int start();
  void stop();
  uint16_t boundPort() const;
  const std::string& error() const { return error_; }
  const llrp::TypeRegistry& registry() const { return *registry_; }

  const MessageRecord& received() const;
  bool clientConnected() const;

  void setFaults(Faults faults);
  Faults faults() const;
  void setTags(std::vector<Tag> tags);
  std::vector<Tag> tags() const;
  void setReportRate(double tagsPerSecond);
  void sendReaderException(const std::string& text);
  void setAntennaConnected(uint16_t antennaId, bool connected);
  void sendMalformed(MalformedKind kind);
  void dropClient();

private:
  SimulatorOptions options_;
  std::unique_ptr<llrp::TypeRegistry> registry_;
  std::unique_ptr<ReaderService> service_;
  std::unique_ptr<TcpServer> server_;
  std::string error_;
};

}  // namespace sim
