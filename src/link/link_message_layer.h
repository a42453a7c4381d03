// The message layer that the TCP and the serial transport share: the queue of
// received messages, the send and receive error records, transact with its
// response wait, and receiveMessage. Each transport supplies three
// primitives: whether it is open, how one message is sent, and how one input
// read is done. No lock: one thread at a time uses a transport.
#pragma once

#include <ctime>
#include <deque>
#include <memory>

#include "llrp/codec.h"
#include "llrp/element.h"
#include "llrp/types.h"

class CLinkMessageLayer {
public:
  // The registry stays the caller's and must outlive the transport.
  explicit CLinkMessageLayer(const llrp::TypeRegistry* registry) : registry_(registry) {}
  virtual ~CLinkMessageLayer() = default;
  CLinkMessageLayer(const CLinkMessageLayer&) = delete;
  CLinkMessageLayer& operator=(const CLinkMessageLayer&) = delete;

  virtual bool isOpen() const = 0;
  // Encodes and writes one message. Returns the result code in sendError().
  virtual int sendMessage(const llrp::Message& message) = 0;

  // Sends request and waits up to 6 s for its response type or ERROR_MESSAGE
  // with its message ID (any ID when it is 0). Returns the response or null;
  // every other message received meanwhile stays queued.
  std::unique_ptr<llrp::Message> transact(const llrp::Message& request);
  // The oldest queued message, else reads for up to about timeoutMs (no limit
  // when negative; 0 polls what has already arrived). Null on failure.
  std::unique_ptr<llrp::Message> receiveMessage(int timeoutMs);

  const llrp::ErrorDetails& sendError() const { return sendError_; }
  const llrp::ErrorDetails& receiveError() const { return receiveError_; }
  size_t queuedMessageCount() const { return inputQueue_.size(); }

protected:
  // One input read: reads and decodes until at least one message has been
  // appended to inputQueue_, or fails. waitMs bounds each wait for input where
  // the transport waits (negative: no bound); timeLimit is in whole calendar
  // seconds, 0 for none. Returns the result code in receiveError().
  virtual int readInput(int waitMs, std::time_t timeLimit) = 0;
  // Whether receiveMessage with a wait of 0 or less still reads input.
  virtual bool readsWithoutWait() const = 0;

  // A limit counts as passed once the calendar time in whole seconds is
  // strictly greater than it.
  static bool timeLimitPassed(std::time_t timeLimit) {
    return timeLimit != 0 && std::time(nullptr) > timeLimit;
  }

  const llrp::TypeRegistry* registry_;
  std::deque<std::unique_ptr<llrp::Message>> inputQueue_;
  llrp::ErrorDetails sendError_;
  llrp::ErrorDetails receiveError_;

private:
  std::unique_ptr<llrp::Message> awaitResponse(const llrp::TypeDesc& responseType, uint32_t messageId);
  std::unique_ptr<llrp::Message> takeMatch(uint16_t responseType, uint32_t messageId);
  std::unique_ptr<llrp::Message> takeOldest();
};
