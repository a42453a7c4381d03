// The figures' arithmetic: a short history of (time, total) samples whose
// oldest kept entry is the newest one at least a second old.
#include "dialogs/inventory_figures.h"

namespace {

constexpr auto kRateSpan = std::chrono::seconds(1);

}  // namespace

void InventoryFigures::start(Clock::time_point now) {
  reset();
  running_ = true;
  started_ = latest_ = rateFrom_ = rateTo_ = now;
  samples_.push_back({now, 0});
}

void InventoryFigures::stop(Clock::time_point now) {
  // A second stop must not lengthen the elapsed time.
  if (!running_) return;
  running_ = false;
  latest_ = now;
  samples_.clear();
}

void InventoryFigures::reset() {
  running_ = false;
  started_ = latest_ = rateFrom_ = rateTo_ = Clock::time_point{};
  samples_.clear();
  totalReads_ = 0;
  readsPerSecond_ = 0;
}

// With updates every 0.5 s, the one at 1.5 s drops the sample at 0 and measures from 0.5 s: totals
// of 40 and then 100 give 60 reads per second.
void InventoryFigures::update(Clock::time_point now, uint64_t totalReads) {
  totalReads_ = totalReads;
  if (!running_) return;
  latest_ = now;
  samples_.push_back({now, totalReads});
  while (samples_.size() > 2 && now - samples_[1].at >= kRateSpan) samples_.pop_front();
  const Sample& base = samples_.front();
  const std::chrono::duration<double> span = now - base.at;
  rateFrom_ = base.at;
  rateTo_ = now;
  // A zero span would divide by zero and a smaller total would wrap the unsigned difference; in
  // both cases the previous rate stays.
  if (span.count() > 0 && totalReads >= base.totalReads)
    readsPerSecond_ = double(totalReads - base.totalReads) / span.count();
}

InventoryFigures::Clock::duration InventoryFigures::elapsed() const { return latest_ - started_; }
