// A scripted LLRP reader for tests: listens on one loopback address at port
// 5084, answers each request through a handler (by default a cooperative
// reader: success for everything, a four-antenna configuration, the ROSpecs
// it was given), records every message it receives, and sends whatever a
// test asks for, so that a case gets exactly the bytes it needs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/tcp_socket.h"
#include "llrp/element.h"
#include "llrp/types.h"

namespace testpeer {

using MessagePtr = std::unique_ptr<llrp::Message>;
using Replies = std::vector<MessagePtr>;

class ScriptedPeer {
public:
  using Handler = std::function<Replies(const llrp::Message& request)>;

  // Listens on address:5084; greets every client with a successful
  // connection event unless told otherwise.
  explicit ScriptedPeer(const std::string& address);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  const llrp::TypeRegistry& registry() const { return *registry_; }

  // Messages sent to each client as soon as it connects (replaces the default).
  void greetWith(std::vector<MessagePtr> greeting);
  // Replaces the answer to one request type.
  void on(uint16_t requestType, Handler handler);
  // Waits until a client is connected.
  bool waitForClient(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sends to the connected client now; false when there is none.
  bool send(const llrp::Message& message);
  // The same with bytes that need not be a well-formed message.
  bool sendBytes(const std::vector<uint8_t>& bytes);

  // Copies of every message received so far, in order.
  std::vector<MessagePtr> received();
  std::vector<uint16_t> receivedTypes();
  // A copy of the message received at that position, or null.
  MessagePtr receivedMessage(size_t index);
  size_t receivedCount();
  bool waitForReceived(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool waitForType(uint16_t type, std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Builders.
  MessagePtr make(uint16_t messageType, uint32_t messageId = 0) const;
  MessagePtr statusResponse(const llrp::Message& request, uint16_t statusCode = 0,
                            const std::string& description = "") const;
  MessagePtr connectionEvent(uint16_t status = 0) const;
  // The default answer to a request.
  Replies cooperativeReply(const llrp::Message& request);
  // GET_READER_CONFIG_RESPONSE with antennas 1 to antennaCount: power
  // 60 + k, channel 3, mode 1000 + k, Tari 6250, transit time 7, state aware
  // 0; moreConfigurations may add AntennaConfigurations after those.
  MessagePtr readerConfigResponse(const llrp::Message& request, int antennaCount = 4,
                                  const std::function<void(llrp::Message&)>& moreConfigurations = {}) const;

private:
  void serve();
  void serveClient(tcpsocket::Socket client);
  bool writeMessage(tcpsocket::Socket socket, const llrp::Message& message);

  std::unique_ptr<llrp::TypeRegistry> registry_;
  tcpsocket::Socket listener_ = tcpsocket::kNoSocket;
  bool stop_ = false;
  std::mutex lock_;
  std::condition_variable receivedChanged_;
  std::vector<MessagePtr> greeting_;
  bool customGreeting_ = false;
  std::map<uint16_t, Handler> handlers_;
  std::vector<MessagePtr> received_;
  std::vector<MessagePtr> roSpecs_;  // ROSpecs added and not deleted
  tcpsocket::Socket client_ = tcpsocket::kNoSocket;
  std::mutex writeLock_;  // taken before lock_ where both are held
  std::thread thread_;
};

}  // namespace testpeer
