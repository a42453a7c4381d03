// A manual-reset event: once set it stays set, waking every waiter, until it
// is reset. The worker sleeps on one between inventories.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class ManualResetEvent {
public:
  void set() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      signalled_ = true;
    }
    changed_.notify_all();
  }

  void reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = false;
  }

  bool isSet() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return signalled_;
  }

  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return signalled_; });
  }

  // True when the event was set within the time.
  bool waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, timeout, [this] { return signalled_; });
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};
