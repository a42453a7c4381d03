// The inventory window's figures as numbers: the total as given, the rate
// over the newest span of at least a second, the elapsed time of the run,
// and what start, stop and reset do to them.
#include "dialogs/inventory_figures.h"

#include <gtest/gtest.h>

namespace {

using Clock = InventoryFigures::Clock;
using std::chrono::milliseconds;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

Clock::time_point at(int ms) { return kStart + milliseconds(ms); }

TEST(InventoryFigures, EarlyInARunTheRateCoversTheRunSoFar) {
  InventoryFigures figures;
  figures.start(kStart);
  figures.update(at(500), 100);
  EXPECT_EQ(figures.totalReads(), 100u);
  EXPECT_DOUBLE_EQ(figures.readsPerSecond(), 200.0);
  EXPECT_EQ(figures.rateFrom(), kStart);
  EXPECT_EQ(figures.elapsed(), milliseconds(500));
}

TEST(InventoryFigures, TheRateCoversTheNewestSpanOfAtLeastASecond) {
  InventoryFigures figures;
  figures.start(kStart);
  // 100 reads a second for two seconds, then 400 a second: the rate follows
  // within a second and forgets what came before.
  const struct {
    int ms;
    uint64_t total;
    double rate;
    int from;
  } steps[] = {
      {500, 50, 100.0, 0},     {1000, 100, 100.0, 0},    {1500, 150, 100.0, 500},
      {2000, 200, 100.0, 1000}, {2500, 400, 250.0, 1500}, {3000, 600, 400.0, 2000},
      // A late refresh: the span grows past a second instead of shrinking.
      {4300, 1120, 400.0, 3000},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.ms);
    figures.update(at(step.ms), step.total);
    EXPECT_DOUBLE_EQ(figures.readsPerSecond(), step.rate);
    EXPECT_EQ(figures.rateFrom(), at(step.from));
    EXPECT_EQ(figures.rateTo(), at(step.ms));
  }
}

TEST(InventoryFigures, AStopKeepsTheRunsLengthAndAStartOrResetZeroesEverything) {
  InventoryFigures figures;
  figures.start(kStart);
  figures.update(at(1000), 300);
  figures.stop(at(1200));
  figures.update(at(5000), 310);  // the last rebuild after the stop
  EXPECT_EQ(figures.elapsed(), milliseconds(1200));
  EXPECT_EQ(figures.totalReads(), 310u);
  EXPECT_DOUBLE_EQ(figures.readsPerSecond(), 300.0);

  figures.reset();
  EXPECT_EQ(figures.totalReads(), 0u);
  EXPECT_DOUBLE_EQ(figures.readsPerSecond(), 0.0);
  EXPECT_EQ(figures.elapsed(), Clock::duration::zero());

  figures.start(at(9000));
  EXPECT_EQ(figures.totalReads(), 0u);
  EXPECT_EQ(figures.elapsed(), Clock::duration::zero());
  figures.update(at(9500), 10);
  EXPECT_DOUBLE_EQ(figures.readsPerSecond(), 20.0);
}

}  // namespace
