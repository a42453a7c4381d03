// The reader as a service on a link, whatever the transport: it decodes and
// records what the client sends, applies the injected faults, lets the Reader
// answer, runs the inventory engine's clock on a thread of its own, and sends
// (or holds, while no client may have them) what the reader produces.
//
// Locks: serviceMutex_ serialises the Reader and every send, as a real reader
// handles one thing at a time; linkMutex_ guards the current client and the
// held messages; engineMutex_ the engine's stop flag and delayed responses.
// A send blocked by a client that does not read is released by closing the
// connection, which needs only linkMutex_.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "llrp/element.h"
#include "sim/connection.h"
#include "sim/faults.h"
#include "sim/message_record.h"
#include "sim/reader.h"

namespace sim {

using LogSink = std::function<void(const std::string&)>;

// Held while no client may receive them; the oldest go first beyond this.
inline constexpr size_t kMaxHeldMessages = 10000;

class ReaderService : public LinkHandler {
public:
  // log, when set, receives every message received and sent in LLRP text form.
  ReaderService(const llrp::TypeRegistry& registry, std::unique_ptr<Reader> reader, Faults faults, LogSink log);
  ~ReaderService() override;
  ReaderService(const ReaderService&) = delete;
  ReaderService& operator=(const ReaderService&) = delete;

  // Starts the engine thread: 0, or -1 when the thread cannot be started.
  int start();
  void stop();

  void onConnected(const std::shared_ptr<ClientConnection>& connection) override;
  std::vector<uint8_t> refusal() override;
  void onMessage(ClientConnection& connection, std::span<const uint8_t> message) override;
  void onClosed(ClientConnection& connection) override;

  const MessageRecord& received() const { return received_; }
  MessageRecord& received() { return received_; }
  bool clientConnected() const;
  void setFaults(Faults faults);
  Faults faults() const;

  // Runs f on the reader while nothing else uses it; what f returns is sent.
  void withReader(const std::function<Messages(Reader&)>& f);
  // Sends an encoded message that is malformed on purpose.
  void sendMalformed(MalformedKind kind);
  // Closes the current client's connection, if any.
  void dropClient();

private:
  void engineLoop();
  // Under serviceMutex_: whether the freeze-after fault has set in by now.
  bool hangsNow(Clock::time_point now);
  void deliver(Messages messages);
  void sendNow(const std::shared_ptr<ClientConnection>& connection, const llrp::Message& message);
  void sendBytes(const std::shared_ptr<ClientConnection>& connection, std::span<const uint8_t> bytes,
                 const std::string& logText);
  void sendResponse(const std::shared_ptr<ClientConnection>& connection, std::unique_ptr<llrp::Message> response,
                    const Faults& faults, uint16_t requestType);
  void releaseHeld(const std::shared_ptr<ClientConnection>& connection);
  std::shared_ptr<ClientConnection> current(const ClientConnection& connection) const;
  void log(const std::string& text) const;

  const llrp::TypeRegistry& registry_;
  std::unique_ptr<Reader> reader_;
  LogSink log_;
  MessageRecord received_;

  // The refuse-after faults: arms them on their trigger and takes one refusal
  // of a request of this type; true when it is to be refused.
  bool takeArmedRefusal(uint16_t messageType);

  mutable std::mutex faultsMutex_;
  Faults faults_;

  std::mutex serviceMutex_;

  mutable std::mutex linkMutex_;
  std::shared_ptr<ClientConnection> current_;
  bool holding_ = false;
  std::deque<std::unique_ptr<llrp::Message>> held_;
  uint32_t messagesOnConnection_ = 0;
  uint64_t closedInActivation_ = 0;  // engine thread only: the inventory close-during-inventory ended
  // freeze-after: when the first ROSpec became active, and whether the
  // reader hangs now (then nothing is sent or answered any more).
  std::optional<Clock::time_point> activeSince_;  // serviceMutex_
  std::atomic<bool> frozen_{false};

  struct Delayed {
    Clock::time_point due;
    std::weak_ptr<ClientConnection> connection;
    std::unique_ptr<llrp::Message> message;
  };
  std::mutex engineMutex_;
  std::condition_variable engineWake_;
  bool stopping_ = false;
  std::vector<Delayed> delayed_;
  std::thread engine_;
};

}  // namespace sim
