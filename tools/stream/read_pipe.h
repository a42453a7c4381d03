// The road of the reads from the inventory worker to an output (standard
// output, or an MQTT broker): the worker numbers each read and queues it,
// never waiting for the output; a thread of the pipe's own formats the reads
// in order and hands them to the output, with at most `window` messages
// unacknowledged at a time. A message is one read's JSON object, or with a
// batch above 1 a JSON array of up to `batch` reads, sent once that many
// wait or the first of them has waited `batchWait`. The queue holds at most
// `bound` reads: past it the oldest read is dropped and counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "stream/read_json.h"
#include "stream/tag_read.h"

namespace stream {

class ReadOutput {
public:
  enum class Sent {
    Refused,       // not taken: the pipe offers it again once the output is ready
    Acknowledged,  // taken and done
    Pending,       // taken; the output calls ReadPipe::acknowledged() when it is done
  };
  virtual ~ReadOutput() = default;
  virtual Sent send(std::string_view payload) = 0;
  // The pipe has sent what it had at hand: an output that holds messages
  // back to send them together sends them now.
  virtual void flush() {}
};

// The reads dropped since the last look: how many, the first and last seq.
struct DroppedReads {
  uint64_t count = 0;
  uint64_t firstSeq = 0;
  uint64_t lastSeq = 0;
};

class ReadPipe {
public:
  ReadPipe(std::string_view readerName, size_t bound, size_t window, size_t batch = 1,
           std::chrono::milliseconds batchWait = std::chrono::milliseconds(50));
  ~ReadPipe();
  ReadPipe(const ReadPipe&) = delete;
  ReadPipe& operator=(const ReadPipe&) = delete;

  // Starts the thread that feeds output: false when it cannot be started.
  bool start(ReadOutput& output);
  // Ends the thread; what is still queued stays queued.
  void stop();

  // Numbers the read (1, 2, ...) and queues it; never waits for the output.
  void push(TagRead&& read);
  // One pending message is done (the broker's PUBACK), the oldest.
  void acknowledged();
  // The output takes sends again (a connection was made).
  void outputReady();

  // Waits until every read queued is acknowledged, or until deadline: true
  // when none is left.
  bool waitUntilDelivered(std::chrono::steady_clock::time_point deadline);
  std::optional<DroppedReads> takeDroppedReads();

  uint64_t readCount() const;
  uint64_t droppedCount() const;
  // Reads queued or sent and not yet acknowledged.
  uint64_t undeliveredCount() const;
  // Reads queued, and reads sent and not yet acknowledged.
  uint64_t queuedCount() const;
  uint64_t unacknowledgedCount() const;

private:
  void feed(ReadOutput& output);
  bool hasWork() const;
  // How many queued reads to take now: 0 while a batch still fills.
  size_t readsToTake(std::chrono::steady_clock::time_point now,
                     std::optional<std::chrono::steady_clock::time_point>& wakeAt) const;
  std::string_view payloadOf(const TagRead* reads, size_t count);

  const size_t bound_;
  const size_t window_;
  const size_t batch_;
  const std::chrono::milliseconds batchWait_;
  ReadJson json_;
  std::string arrayText_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TagRead> queue_;
  uint64_t nextSeq_ = 1;
  size_t pending_ = 0;  // messages sent (or being sent), not yet acknowledged
  std::deque<size_t> pendingSizes_;  // their reads, oldest first
  uint64_t pendingReads_ = 0;
  bool outputRefused_ = false;
  bool stopping_ = false;
  uint64_t droppedTotal_ = 0;
  DroppedReads droppedSinceLook_;

  std::thread feeder_;
};

}  // namespace stream
