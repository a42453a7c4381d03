// transact, the response wait and receiveMessage over a transport's three
// primitives, with the time limits counted in whole seconds of calendar time.
#include "link/link_message_layer.h"

#include <cstdint>

#include "link/link_result.h"
#include "llrp/type_numbers.h"

namespace {

constexpr std::time_t kResponseLimitSeconds = 6;
// The TCP transport's longest wait for the socket in one input read of a
// response wait.
constexpr int kResponseReadWaitMs = 5000;

// receiveMessage's limit: 0 gives now + 1, a positive wait now plus its
// seconds rounded up plus one, a negative wait none.
std::time_t receiveTimeLimit(int timeoutMs) {
  const std::time_t now = std::time(nullptr);
  if (timeoutMs == 0) return now + 1;
  if (timeoutMs > 0) return now + (static_cast<int64_t>(timeoutMs) + 1999) / 1000;
  return 0;
}

}  // namespace

std::unique_ptr<llrp::Message> CLinkMessageLayer::transact(const llrp::Message& request) {
  const llrp::TypeDesc* responseType = request.type().response;
  if (responseType == nullptr) {
    sendError_.clear();
    linkresult::recordFailure(sendError_, linkresult::kNoResponseType, linkresult::kTextNoResponseType);
    return nullptr;
  }
  if (sendMessage(request) != 0) return nullptr;
  return awaitResponse(*responseType, request.messageId());
}

std::unique_ptr<llrp::Message> CLinkMessageLayer::awaitResponse(const llrp::TypeDesc& responseType,
                                                                uint32_t messageId) {
  const std::time_t timeLimit = std::time(nullptr) + kResponseLimitSeconds;
  if (!isOpen()) {
    linkresult::recordFailure(receiveError_, linkresult::kMiscFailure, linkresult::kTextNotConnected);
    return nullptr;
  }
  for (;;) {
    if (std::unique_ptr<llrp::Message> match = takeMatch(responseType.number, messageId)) return match;
    if (readInput(kResponseReadWaitMs, timeLimit) != 0) return nullptr;
  }
}

std::unique_ptr<llrp::Message> CLinkMessageLayer::takeMatch(uint16_t responseType, uint32_t messageId) {
  for (auto it = inputQueue_.begin(); it != inputQueue_.end(); ++it) {
    const llrp::Message& candidate = **it;
    const bool typeMatches =
        candidate.typeNumber() == responseType || candidate.typeNumber() == llrp::msg::ERROR_MESSAGE;
    if (typeMatches && (messageId == 0 || candidate.messageId() == messageId)) {
      std::unique_ptr<llrp::Message> match = std::move(*it);
      inputQueue_.erase(it);
      return match;
    }
  }
  return nullptr;
}

std::unique_ptr<llrp::Message> CLinkMessageLayer::receiveMessage(int timeoutMs) {
  const std::time_t timeLimit = receiveTimeLimit(timeoutMs);
  if (!isOpen()) {
    linkresult::recordFailure(receiveError_, linkresult::kMiscFailure, linkresult::kTextNotConnected);
    return nullptr;
  }
  if (!inputQueue_.empty()) return takeOldest();
  if (timeoutMs <= 0 && !readsWithoutWait()) return nullptr;
  while (inputQueue_.empty()) {
    if (readInput(timeoutMs, timeLimit) != 0) return nullptr;
  }
  return takeOldest();
}

std::unique_ptr<llrp::Message> CLinkMessageLayer::takeOldest() {
  std::unique_ptr<llrp::Message> oldest = std::move(inputQueue_.front());
  inputQueue_.pop_front();
  return oldest;
}
