// A thread-safe record of every message the simulator received, in order,
// with bounded waits, so that tests can see what a client sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "llrp/element.h"

namespace sim {

struct ReceivedMessage {
  uint16_t type = 0;
  uint32_t messageId = 0;
  std::shared_ptr<const llrp::Message> message;  // null when it could not be decoded
};

class MessageRecord {
public:
  void add(ReceivedMessage message);
  std::vector<ReceivedMessage> all() const;
  size_t count() const;
  // The messages of one type, in order.
  std::vector<ReceivedMessage> ofType(uint16_t type) const;

  // Wait until at least count messages, or one of the type, have been
  // received in all; false when timeout passes first.
  bool waitForCount(size_t count, std::chrono::milliseconds timeout) const;
  bool waitForType(uint16_t type, std::chrono::milliseconds timeout) const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedMessage> messages_;
};

}  // namespace sim
