// The LLRP reader simulator as a library: a Reader served over TCP (or over a
// pseudo-terminal with the serial frame format), started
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
#include "sim/serial_faults.h"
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
  // Serial mode: a pseudo-terminal instead of TCP, see slavePath().
  bool serial = false;
  std::string serialLink;                // when not empty, made a symlink to the slave
  std::vector<SerialFault> serialFaults;  // spoil the first frames sent, one each, in order
  uint32_t pullAdapterAfter = 0;         // serial: the adapter is pulled on the Nth LLRP message received; 0 never
};

class TcpServer;
class SerialServer;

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
  // Serial mode: the device the client opens, such as /dev/pts/7.
  std::string slavePath() const;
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
  // Serial mode: spoils the next frame sent as fault says.
  void injectSerialFault(SerialFault fault);
  // Serial mode: closes the master side, as pulling out a USB adapter does.
  void pullAdapter();

private:
  SimulatorOptions options_;
  std::unique_ptr<llrp::TypeRegistry> registry_;
  std::unique_ptr<ReaderService> service_;
  std::unique_ptr<TcpServer> server_;
  std::unique_ptr<SerialServer> serialServer_;
  std::string error_;
};

}  // namespace sim
