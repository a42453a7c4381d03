// The live figures of the inventory window beside the count of distinct
// tags: the total of reads, the reads per second over the last second and
// the elapsed time of the run. Fed with the total at each rebuild of the
// list, so the figures move with the list. Times come from the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

class InventoryFigures {
 public:
  using Clock = std::chrono::steady_clock;

  // A new run from `now`: every figure 0.
  void start(Clock::time_point now);
  // The run ended at `now`: the elapsed time stays at its length, the rate
  // at its last value.
  void stop(Clock::time_point now);
  // Every figure 0, no run.
  void reset();
  // The total of reads as the list shows it at `now`.
  void update(Clock::time_point now, uint64_t totalReads);

  uint64_t totalReads() const { return totalReads_; }
  double readsPerSecond() const { return readsPerSecond_; }
  Clock::duration elapsed() const;
  // The span the rate covers: from the newest sample that is at least a
  // second old (or the start, early in a run) to the latest update.
  Clock::time_point rateFrom() const { return rateFrom_; }
  Clock::time_point rateTo() const { return rateTo_; }

 private:
  struct Sample {
    Clock::time_point at;
    uint64_t totalReads;
  };

  bool running_ = false;
  Clock::time_point started_{};
  Clock::time_point latest_{};
  std::deque<Sample> samples_;
  uint64_t totalReads_ = 0;
  double readsPerSecond_ = 0;
  Clock::time_point rateFrom_{};
  Clock::time_point rateTo_{};
};
