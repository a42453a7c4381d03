// The simulator's two clocks: a steady one for scheduling (rounds, triggers,
// delays) and the UTC clock of timestamps in reports and events.
#pragma once

#include <chrono>
#include <cstdint>

namespace sim {

using Clock = std::chrono::steady_clock;

inline uint64_t utcMicrosNow() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

}  // namespace sim
