// TurnLock: a lock that serves the threads waiting for it in the order they
// came. The reader link is shared by the inventory worker, which takes it over
// and over while it reads reports and events, and the window or command-line
// thread, which needs it now and then: with an ordinary mutex the worker could
// take it back every time before the other thread woke.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TurnLock {
public:
  void lock() {
    std::unique_lock<std::mutex> hold(mutex_);
    const uint64_t myTurn = nextTurn_++;
    turnChanged_.wait(hold, [&] { return servingTurn_ == myTurn; });
  }

  void unlock() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++servingTurn_;
    }
    turnChanged_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable turnChanged_;
  uint64_t nextTurn_ = 0;
  uint64_t servingTurn_ = 0;
};
