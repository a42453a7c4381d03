// The process-wide session: creation with its worker, destruction, and a
// fresh session afterwards.
#include <gtest/gtest.h>

#include "test_environment.h"

namespace {

using testenv::eventually;
using testenv::inventoryStateOf;

TEST(SessionLifecycle, AFreshSessionStartsWithItsInitialValuesAndAnIdleWorker) {
  testenv::SessionHolder session;
  EXPECT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  EXPECT_NE(session->typeRegistry, nullptr);
  EXPECT_NE(session->connection, nullptr);
  EXPECT_EQ(session->connection->connectionType(), 0);
  EXPECT_EQ(session->opSpecCounter, 1u);
  EXPECT_EQ(session->workerIdle, 0);
  EXPECT_EQ(session->roSpecEnabled, 0);
  EXPECT_EQ(session->accessMode, kPlainInventory);
  for (int k = 0; k < kAntennaCount; ++k) {
    EXPECT_EQ(session->antennaSettings.useAntenna[k], 1);
    EXPECT_EQ(session->antennaSettings.transmitPower[k], 0);
  }
  EXPECT_EQ(session->antennaSettings.channelIndex, 0);
  EXPECT_TRUE(session->readerConfig.antennaConfigs.empty());
}

TEST(SessionLifecycle, GetInstanceReturnsTheSameSessionUntilItIsDestroyed) {
  CReaderSession* first = CReaderSession::GetInstance();
  EXPECT_EQ(CReaderSession::GetInstance(), first);
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*first) == kIdle; }));
  first->opSpecCounter = 99;
  first->reportN = 5;
  testenv::setInventoryState(*first, kNoWorker);
  CReaderSession::DestroyInstance();

  testenv::SessionHolder second;
  EXPECT_EQ(second->opSpecCounter, 1u);
  EXPECT_EQ(second->reportN, 0);
  EXPECT_TRUE(eventually([&] { return inventoryStateOf(*second) == kIdle; }));
  // Its own worker takes the start (and, without a link, stays running after the failed enable).
  EXPECT_EQ(second->StartInventory(), 0);
  EXPECT_TRUE(eventually([&] { return inventoryStateOf(*second) == kRunning; }));
}

// A program that starts an inventory right after connecting must not find
// the worker not yet running (its start would be refused and lost): the
// session is handed out once its worker is idle, however slowly the thread
// comes up.
TEST(SessionLifecycle, ANewSessionsWorkerIsIdleTheMomentItIsHandedOut) {
  for (int round = 0; round < 20; ++round) {
    testenv::SessionHolder session;
    ASSERT_EQ(inventoryStateOf(*session), kIdle) << "round " << round;
  }
}

TEST(SessionLifecycle, StartInventoryRefusesWithoutAWorkerAndWhileNotIdle) {
  testenv::SessionHolder session;
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  testenv::setInventoryState(*session, kNoWorker);
  EXPECT_EQ(session->StartInventory(), -1);
  testenv::setInventoryState(*session, kRunning);
  EXPECT_EQ(session->StartInventory(), -2);
  EXPECT_EQ(inventoryStateOf(*session), kRunning);
}

TEST(SessionLifecycle, DestroyingWhileIdleRunsTheStopStepsOnceMoreAndLogsTheirFailures) {
  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  session.destroy();
  EXPECT_TRUE(log.contains("ERROR: DISABLE_ROSPEC transact failed, no reason given\r\n"));
  EXPECT_TRUE(log.contains("disableROSpec error\r\n"));
}

TEST(SessionLifecycle, DestroyingWithStateZeroEndsTheWorkerWithoutAnyStep) {
  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  testenv::setInventoryState(*session, kNoWorker);
  session.destroy();
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
