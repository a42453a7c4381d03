// The record of received messages.
#include "sim/message_record.h"

#include <algorithm>

namespace sim {

// Keeps received messages in one vector under a mutex: add appends and wakes the waiters, while
// the queries copy out under the same lock, so callers hold no reference into the vector.
void MessageRecord::add(ReceivedMessage message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  // Notified after the lock is released, so a woken waiter does not immediately block on it.
  changed_.notify_all();
}

std::vector<ReceivedMessage> MessageRecord::all() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

size_t MessageRecord::count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

std::vector<ReceivedMessage> MessageRecord::ofType(uint16_t type) const {
  std::lock_guard lock(mutex_);
  std::vector<ReceivedMessage> result;
  std::copy_if(messages_.begin(), messages_.end(), std::back_inserter(result),
               [&](const ReceivedMessage& m) { return m.type == type; });
  return result;
}

bool MessageRecord::waitForCount(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so a count already reached returns at once.
  return changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
}

bool MessageRecord::waitForType(uint16_t type, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::any_of(messages_.begin(), messages_.end(), [&](const ReceivedMessage& m) { return m.type == type; });
  });
}

}  // namespace sim
