// TurnLock with three threads: a release must wake every waiter, since only
// the one whose turn is next may go on. The kernel wakes the waiters of a
// condition one by one in order of priority, so a real-time thread with a
// later turn is woken first: were it the only one woken, it would go back to
// sleep and the thread whose turn is next would never run.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "link/turn_lock.h"

namespace {

using namespace std::chrono_literals;

// The scheduler's state letter of one of this process's threads ('S' while it
// sleeps; the threads below sleep only in TurnLock::lock).
char stateOf(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t nameEnd = line.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? '?' : line[nameEnd + 2];
}

bool eventuallyAsleep(const std::atomic<pid_t>& thread) {
  const auto bound = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < bound) {
    if (thread != 0 && stateOf(thread) == 'S') return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Shared with the threads, and left to them should they hang.
struct Waiters {
  TurnLock lock;
  std::atomic<pid_t> nextTurn{0};
  std::atomic<pid_t> laterTurn{0};
  std::atomic<int> laterTurnPolicy{-1};  // 0 once it runs as a real-time thread
  std::atomic<int> served{0};
};

TEST(TurnLock, AReleaseLetsTheNextTurnRunEvenWhenALaterTurnIsWokenFirst) {
  auto waiters = std::make_shared<Waiters>();
  waiters->lock.lock();
  std::thread next([waiters] {
    waiters->nextTurn = ::gettid();
    waiters->lock.lock();
    waiters->lock.unlock();
    ++waiters->served;
  });
  const bool nextWaits = eventuallyAsleep(waiters->nextTurn);
  std::thread later([waiters] {
    sched_param priority{};
    priority.sched_priority = 1;
    waiters->laterTurnPolicy = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    waiters->laterTurn = ::gettid();
    waiters->lock.lock();
    waiters->lock.unlock();
    ++waiters->served;
  });
  const bool laterWaits = eventuallyAsleep(waiters->laterTurn);
  EXPECT_TRUE(nextWaits && laterWaits) << "both threads wait for their turns";
  const bool realTime = waiters->laterTurnPolicy == 0;

  waiters->lock.unlock();
  const auto bound = std::chrono::steady_clock::now() + 30s;
  while (waiters->served < 2 && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(10ms);
  if (waiters->served < 2) {
    next.detach();
    later.detach();
    FAIL() << "the thread whose turn was next never ran";
  }
  next.join();
  later.join();
  if (!realTime) GTEST_SKIP() << "no real-time priority here: the wake order was not forced";
}

}  // namespace
