// Test helpers for the simulator: a minimal LLRP client made from the kit and
// a socket of the link's socket calls, builders of the requests the tests send, and a fixture
// with a simulator on an ephemeral loopback port and a connected client.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "llrp/codec.h"
#include "llrp/element.h"
#include "link/tcp_socket.h"
#include "llrp/type_numbers.h"
#include "sim/reader_config.h"
#include "sim/simulator.h"
#include "sim/tag.h"

namespace simtest {

using namespace std::chrono_literals;
namespace msg = llrp::msg;
namespace par = llrp::par;

inline constexpr std::chrono::milliseconds kWait = 5s;

class LlrpClient {
public:
  explicit LlrpClient(const llrp::TypeRegistry& registry) : registry_(registry) {}
  ~LlrpClient();
  LlrpClient(const LlrpClient&) = delete;
  LlrpClient& operator=(const LlrpClient&) = delete;

  bool connect(const std::string& address, uint16_t port);
  void close();
  bool sendBytes(std::span<const uint8_t> bytes);
  bool send(const llrp::Message& message);

  // The next message (queued ones first), or null on time-out, end of stream
  // or a message that cannot be decoded (then decodeError() says why).
  std::unique_ptr<llrp::Message> receive(std::chrono::milliseconds timeout = kWait);
  // The first message of the type; others that arrive meanwhile stay queued.
  std::unique_ptr<llrp::Message> receiveType(uint16_t type, std::chrono::milliseconds timeout = kWait);
  // Sends the request and returns its response (or ERROR_MESSAGE) with its message ID.
  std::unique_ptr<llrp::Message> transact(const llrp::Message& request, std::chrono::milliseconds timeout = kWait);
  // The raw bytes of the next message as the header announces it; empty on failure.
  std::vector<uint8_t> receiveRaw(std::chrono::milliseconds timeout = kWait);
  // True when the peer closes the connection within timeout (messages before are dropped).
  bool waitForClose(std::chrono::milliseconds timeout = kWait);

  std::deque<std::unique_ptr<llrp::Message>>& queue() { return queue_; }
  const llrp::ErrorDetails& decodeError() const { return decodeError_; }
  bool sawEndOfStream() const { return endOfStream_; }

private:
  bool readExactly(uint8_t* into, size_t count, std::chrono::steady_clock::time_point deadline);

  const llrp::TypeRegistry& registry_;
  tcpsocket::Socket socket_ = tcpsocket::kNoSocket;
  std::deque<std::unique_ptr<llrp::Message>> queue_;
  llrp::ErrorDetails decodeError_;
  bool endOfStream_ = false;
};

// Builders of requests, shaped like what the application sends.
std::unique_ptr<llrp::Message> makeMessage(const llrp::TypeRegistry& registry, uint16_t type, uint32_t id);

struct AntennaSettings {
  uint16_t antennaId = 1;
  uint16_t channelIndex = 1;
  uint16_t transmitPower = 81;
};

struct ROSpecParams {
  uint32_t id = 1;
  uint8_t priority = 0;
  uint8_t currentState = 0;
  uint8_t startTrigger = 1;  // Immediate
  uint32_t durationMs = 0;   // ROSpec stop trigger: 0 Null, else Duration
  std::vector<uint32_t> antennaIds = {0};
  std::vector<AntennaSettings> antennas;  // AntennaConfigurations of the InventoryParameterSpec
  bool withReportSpec = true;
  uint8_t reportTrigger = 2;
  uint16_t n = 0;
  sim::ContentSelector selector = defaultSelector();

  static sim::ContentSelector defaultSelector();
};
std::unique_ptr<llrp::Message> makeAddROSpec(const llrp::TypeRegistry& registry, const ROSpecParams& params,
                                             uint32_t messageId = 201);
std::unique_ptr<llrp::Message> makeSpecCommand(const llrp::TypeRegistry& registry, uint16_t type, uint32_t specId,
                                               uint32_t messageId = 202);

struct AccessParams {
  uint32_t id = 1;
  uint16_t antennaId = 0;
  uint32_t roSpecId = 1;
  uint8_t currentState = 0;
  std::vector<uint8_t> epc;  // the target: TagData = PC length bits + EPC, on the EPC bank from bit 16
  uint16_t operationCount = 1;
  uint8_t accessReportTrigger = 1;  // End_Of_AccessSpec
  uint16_t opType = par::C1G2Read;
  uint32_t accessPassword = 0;
  uint8_t memoryBank = 3;
  uint16_t wordPointer = 0;
  uint16_t wordCount = 1;
  std::vector<uint16_t> writeData{};
};
std::unique_ptr<llrp::Message> makeAddAccessSpec(const llrp::TypeRegistry& registry, const AccessParams& params,
                                                 uint32_t messageId = 220);

// Tags at chosen distances: pathLoss[i] for antenna i + 1.
sim::Tag makeTag(std::vector<uint16_t> epc, std::array<double, 4> pathLoss, std::vector<uint16_t> user = {},
                 uint32_t accessPassword = 0);
inline constexpr double kNear = 0.0;
inline constexpr double kFar = 80.0;

// Reading responses.
uint16_t statusCode(const llrp::Message& response);
std::string statusDescription(const llrp::Message& response);
std::vector<const llrp::Element*> childrenOf(const llrp::Element& parent, uint16_t type);
std::string epcHex(const llrp::Element& tagReportData);
std::string hexOf(std::span<const uint8_t> bytes);

// A simulator on 127.0.0.1 with an ephemeral port and a connected client that
// has taken the connection event.
class SimulatorFixture : public testing::Test {
protected:
  void startSimulator(sim::SimulatorOptions options = {});
  // The standard tag set: three tags, one near antenna 1, one near antenna 2,
  // one near antennas 1 and 3, each with 32 user words.
  static std::vector<sim::Tag> standardTags();
  // A new client that has taken its first message, kept in connectionEvent.
  std::unique_ptr<LlrpClient> connectClient();
  // Sends and expects M_Success.
  void expectSuccess(const llrp::Message& request);
  std::unique_ptr<llrp::Message> transact(const llrp::Message& request) { return client->transact(request); }
  // Periodic KEEPALIVEs from the reader serve as a clock that tests can wait
  // on: the same engine that runs the inventory rounds sends them. Waiting
  // counts only keepalives that have not arrived yet.
  void enableKeepalives(uint32_t periodMs);
  void waitForKeepalives(int count);
  // Messages of the type that arrived while waiting for something else.
  size_t queuedOfType(uint16_t type) const;
  // ADD_ROSPEC and ENABLE_ROSPEC, each expecting success.
  void addAndEnable(const ROSpecParams& params);
  const llrp::TypeRegistry& registry() const { return simulator->registry(); }

  std::unique_ptr<sim::Simulator> simulator;
  std::unique_ptr<LlrpClient> client;
  std::unique_ptr<llrp::Message> connectionEvent;
};

}  // namespace simtest
