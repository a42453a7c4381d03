// The session's record lists: merging by EPC text, copies, clears.
#include <gtest/gtest.h>

#include "session/tag_record_table.h"
#include "test_environment.h"

namespace {

// Checks how tag records are merged, first on a bare table and then through a session, whose
// copies must stay apart from its live list. Where a test touches the session's table directly it
// holds tagListLock, in a block that ends before the session's own methods are called.
TagRecord recordOf(const std::string& epc, int32_t rssi, int32_t antenna) {
  TagRecord record;
  record.epcText = epc;
  record.peakRssi = rssi;
  record.antennaId = antenna;
  return record;
}

// B is merged three times, at -40, -60 and -45: the last value stays, not the strongest, and
// readCount becomes 3. B remains ahead of A although A came in between.
TEST(TagRecordTable, KeepsOneRecordPerEpcInFirstSeenOrderWithTheLatestValues) {
  TagRecordTable table;
  table.merge(recordOf("B", -40, 1));
  table.merge(recordOf("A", -50, 1));
  table.merge(recordOf("B", -60, 2));
  table.merge(recordOf("B", -45, 3));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.records()[0].epcText, "B");
  EXPECT_EQ(table.records()[0].peakRssi, -45);
  EXPECT_EQ(table.records()[0].antennaId, 3);
  EXPECT_EQ(table.records()[0].readCount, 3);
  EXPECT_EQ(table.records()[1].readCount, 1);
}

// The count restarts at 1, so nothing of the earlier A is carried over.
TEST(TagRecordTable, ForgetsEverythingOnClear) {
  TagRecordTable table;
  table.merge(recordOf("A", -50, 1));
  table.clear();
  table.merge(recordOf("A", -55, 2));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.records()[0].readCount, 1);
}

TEST(SessionRecords, ACopyIsIndependentOfLaterChanges) {
  testenv::SessionHolder session;
  EXPECT_TRUE(session->CopyTagRecords().empty());
  {
    std::lock_guard<std::mutex> hold(session->tagListLock);
    session->tagRecords.merge(recordOf("A", -50, 1));
  }
  std::vector<TagRecord> copy = session->CopyTagRecords();
  {
    std::lock_guard<std::mutex> hold(session->tagListLock);
    session->tagRecords.merge(recordOf("A", -70, 4));
  }
  // By now the live A has been changed to -70 and then removed; the copy must still show -50 and
  // one read.
  session->ClearTagRecords();
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].peakRssi, -50);
  EXPECT_EQ(copy[0].readCount, 1);
  EXPECT_TRUE(session->CopyTagRecords().empty());
}

// Each clear runs while both lists hold an entry, so one that emptied both would be caught.
TEST(SessionRecords, ClearingReadResultsLeavesWriteResultsAndTheOtherWayRound) {
  testenv::SessionHolder session;
  session->readResults.push_back({0, {1, 2}});
  session->writeResults.push_back({0});
  session->ClearReadResults();
  EXPECT_TRUE(session->readResults.empty());
  EXPECT_EQ(session->writeResults.size(), 1u);
  session->readResults.push_back({0, {}});
  session->ClearWriteResults();
  EXPECT_EQ(session->readResults.size(), 1u);
  EXPECT_TRUE(session->writeResults.empty());
}

}  // namespace
