// The read pipe: the queue under one mutex, and the feeder thread that takes
// reads out in batches, formats them outside the lock and sends them. The
// feeder fills the window, then sleeps until half of it is acknowledged, so
// a fast broker costs one wake per half window, not one per read.
#include "stream/read_pipe.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <vector>

namespace stream {
namespace {

// Reads taken out of the queue at one time.
constexpr size_t kBatchSize = 64;
// An output that refused a send is offered it again after this long, or as
// soon as it reports itself ready.
constexpr auto kRetryAfterRefusal = std::chrono::seconds(1);

}  // namespace

ReadPipe::ReadPipe(std::string_view readerName, size_t bound, size_t window)
    : bound_(std::max<size_t>(bound, 1)), window_(std::max<size_t>(window, 1)), json_(readerName) {}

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
  queue_.push_back(std::move(read));
  if (queue_.size() > bound_) {
    const uint64_t seq = queue_.front().seq;
    queue_.pop_front();
    if (droppedSinceLook_.count++ == 0) droppedSinceLook_.firstSeq = seq;
    droppedSinceLook_.lastSeq = seq;
    ++droppedTotal_;
  }
  if (queue_.size() == 1) changed_.notify_all();
}

void ReadPipe::acknowledged() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (pending_ == 0) return;
  --pending_;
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

void ReadPipe::feed(ReadOutput& output) {
  std::vector<TagRead> batch;
  batch.reserve(kBatchSize);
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
    const size_t take = std::min({window_ - pending_, queue_.size(), kBatchSize});
    std::move(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take), std::back_inserter(batch));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    pending_ += take;
    lock.unlock();

    size_t sent = 0;
    size_t done = 0;
    bool refused = false;
    for (; sent < batch.size(); ++sent) {
      const ReadOutput::Sent result = output.send(json_.format(batch[sent]));
      if (result == ReadOutput::Sent::Refused) {
        refused = true;
        break;
      }
      if (result == ReadOutput::Sent::Acknowledged) ++done;
    }

    lock.lock();
    pending_ -= done + (batch.size() - sent);
    if (refused) {
      // Back to the front, in order, so no read overtakes another.
      queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(sent)),
                    std::make_move_iterator(batch.end()));
      outputRefused_ = true;
    }
    if (queue_.empty() && pending_ == 0) changed_.notify_all();
    batch.clear();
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
  return queue_.size() + pending_;
}

}  // namespace stream
