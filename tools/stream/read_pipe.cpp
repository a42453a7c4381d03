// The read pipe: the queue under one mutex, and the feeder thread that takes
// reads out several at a time, formats them outside the lock and sends them.
// The feeder fills the window, then sleeps until half of it is acknowledged,
// so a fast broker costs one wake per half window, not one per message.
#include "stream/read_pipe.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <vector>

namespace stream {
namespace {

// Reads taken out of the queue at one time, at least.
constexpr size_t kTakeSize = 64;
// An output that refused a send is offered it again after this long, or as
// soon as it reports itself ready.
constexpr auto kRetryAfterRefusal = std::chrono::seconds(1);

}  // namespace

ReadPipe::ReadPipe(std::string_view readerName, size_t bound, size_t window, size_t batch,
                   std::chrono::milliseconds batchWait)
    : bound_(std::max<size_t>(bound, 1)),
      window_(std::max<size_t>(window, 1)),
      batch_(std::max<size_t>(batch, 1)),
      batchWait_(batchWait),
      json_(readerName) {}

ReadPipe::~ReadPipe() { stop(); }

bool ReadPipe::start(ReadOutput& output) {
  try {
    feeder_ = std::thread([this, &output] { feed(output); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ReadPipe::stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (feeder_.joinable()) feeder_.join();
}

void ReadPipe::push(TagRead&& read) {
  std::lock_guard<std::mutex> hold(mutex_);
  read.seq = nextSeq_++;
  read.queuedAt = std::chrono::steady_clock::now();
  queue_.push_back(std::move(read));
  if (queue_.size() > bound_) {
    const uint64_t seq = queue_.front().seq;
    queue_.pop_front();
    if (droppedSinceLook_.count++ == 0) droppedSinceLook_.firstSeq = seq;
    droppedSinceLook_.lastSeq = seq;
    ++droppedTotal_;
  }
  if (queue_.size() == 1 || queue_.size() == batch_) changed_.notify_all();
}

void ReadPipe::acknowledged() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (pending_ == 0) return;
  --pending_;
  if (!pendingSizes_.empty()) {
    pendingReads_ -= pendingSizes_.front();
    pendingSizes_.pop_front();
  }
  if (pending_ == window_ / 2 || pending_ == 0) changed_.notify_all();
}

void ReadPipe::outputReady() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    outputRefused_ = false;
  }
  changed_.notify_all();
}

bool ReadPipe::hasWork() const { return !queue_.empty() && pending_ < window_ && !outputRefused_; }

size_t ReadPipe::readsToTake(std::chrono::steady_clock::time_point now,
                             std::optional<std::chrono::steady_clock::time_point>& wakeAt) const {
  const size_t take = std::min({(window_ - pending_) * batch_, queue_.size(), std::max(kTakeSize, batch_)});
  if (batch_ == 1) return take;
  if (take >= batch_) return take - take % batch_;  // whole batches; the rest waits its turn
  const std::chrono::steady_clock::time_point due = queue_.front().queuedAt + batchWait_;
  if (now >= due) return take;
  wakeAt = due;
  return 0;
}

std::string_view ReadPipe::payloadOf(const TagRead* reads, size_t count) {
  if (batch_ == 1) return json_.format(reads[0]);
  arrayText_.assign(1, '[');
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) arrayText_ += ", ";
    arrayText_ += json_.format(reads[i]);
  }
  arrayText_ += ']';
  return arrayText_;
}

void ReadPipe::feed(ReadOutput& output) {
  std::vector<TagRead> taken;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (outputRefused_) {
      changed_.wait_for(lock, kRetryAfterRefusal, [this] { return stopping_ || !outputRefused_; });
      outputRefused_ = false;
      continue;
    }
    if (!hasWork()) {
      changed_.wait(lock);
      continue;
    }
    std::optional<std::chrono::steady_clock::time_point> wakeAt;
    const size_t take = readsToTake(std::chrono::steady_clock::now(), wakeAt);
    if (take == 0) {
      changed_.wait_until(lock, *wakeAt);
      continue;
    }
    std::move(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take), std::back_inserter(taken));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    const size_t messages = (take + batch_ - 1) / batch_;
    pending_ += messages;
    for (size_t first = 0; first < take; first += batch_) pendingSizes_.push_back(std::min(batch_, take - first));
    pendingReads_ += take;
    lock.unlock();

    // Each message's reads, in order; a refused message and those after it
    // go back to the queue.
    size_t sentReads = 0;
    size_t doneMessages = 0;
    size_t doneReads = 0;
    bool refused = false;
    while (sentReads < take) {
      const size_t count = std::min(batch_, take - sentReads);
      const ReadOutput::Sent result = output.send(payloadOf(&taken[sentReads], count));
      if (result == ReadOutput::Sent::Refused) {
        refused = true;
        break;
      }
      if (result == ReadOutput::Sent::Acknowledged) {
        ++doneMessages;
        doneReads += count;
      }
      sentReads += count;
    }
    output.flush();

    lock.lock();
    // An output acknowledges at once or always later, so the messages to take
    // back are the newest: the unsent ones, and those acknowledged at once.
    const size_t unsentMessages = messages - (sentReads + batch_ - 1) / batch_;
    pending_ -= doneMessages + unsentMessages;
    for (size_t i = 0; i < doneMessages + unsentMessages && !pendingSizes_.empty(); ++i) pendingSizes_.pop_back();
    pendingReads_ -= doneReads + (take - sentReads);
    if (refused) {
      // Back to the front, in order, so no read overtakes another.
      queue_.insert(queue_.begin(), std::make_move_iterator(taken.begin() + static_cast<std::ptrdiff_t>(sentReads)),
                    std::make_move_iterator(taken.end()));
      outputRefused_ = true;
    }
    if (queue_.empty() && pending_ == 0) changed_.notify_all();
    taken.clear();
  }
}

bool ReadPipe::waitUntilDelivered(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, deadline, [this] { return queue_.empty() && pending_ == 0; });
}

std::optional<DroppedReads> ReadPipe::takeDroppedReads() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (droppedSinceLook_.count == 0) return std::nullopt;
  const DroppedReads dropped = droppedSinceLook_;
  droppedSinceLook_ = DroppedReads{};
  return dropped;
}

uint64_t ReadPipe::readCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return nextSeq_ - 1;
}

uint64_t ReadPipe::droppedCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return droppedTotal_;
}

uint64_t ReadPipe::undeliveredCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return queue_.size() + pendingReads_;
}

uint64_t ReadPipe::queuedCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return queue_.size();
}

uint64_t ReadPipe::unacknowledgedCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return pendingReads_;
}

}  // namespace stream
