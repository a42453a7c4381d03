// A report storm: thousands of new, distinct tags per second for a few
// seconds while the inventory window copies the records every 500 ms. Every
// tag is listed once, no refresh loses a tag an earlier one showed, and the
// read counts add up to the tag reports the reader sent.
#include <set>
#include <thread>

#include "campaign_fixture.h"
#include "common/loopback_block.h"

namespace campaign {
namespace {

constexpr double kStormTagsPerSecond = 5000;
constexpr auto kStormLength = 3s;
constexpr auto kRefreshPeriod = 500ms;
constexpr uint16_t kReportEvery = 100;
// The simulator's storm EPCs: a fixed prefix, then a 64-bit serial counted from 0.
constexpr const char* kStormPrefix = "DEAD 570E ";

uint64_t serialOf(const std::string& epcText) {
  std::string digits;
  for (char c : epcText.substr(std::string(kStormPrefix).size()))
    if (c != ' ') digits.push_back(c);
  return std::stoull(digits, nullptr, 16);
}

TEST_F(FaultCampaign, AReportStormListsEveryTagOnceAndLosesNoRead) {
  startSimulator(loopback::address(50), {}, kStormTagsPerSecond);
  ASSERT_EQ(connect(kReportEvery), 0);
  startInventory();

  std::set<std::string> shown;
  const auto end = std::chrono::steady_clock::now() + kStormLength;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(kRefreshPeriod);
    std::set<std::string> now;
    for (const TagRecord& record : (*session)->CopyTagRecords()) now.insert(record.epcText);
    for (const std::string& epc : shown) ASSERT_TRUE(now.count(epc)) << epc << " vanished between refreshes";
    shown = std::move(now);
  }
  ASSERT_TRUE(stopInventory());

  const std::vector<TagRecord> records = (*session)->CopyTagRecords();
  std::set<uint64_t> serials;
  int64_t reads = 0;
  for (const TagRecord& record : records) {
    ASSERT_EQ(record.epcText.rfind(kStormPrefix, 0), 0u) << record.epcText;
    EXPECT_TRUE(serials.insert(serialOf(record.epcText)).second) << record.epcText << " listed twice";
    reads += record.readCount;
  }
  ASSERT_FALSE(serials.empty());
  // Every storm tag is reported once, in serial order, in reports of a
  // hundred: the serials received have no gap, and each was read once.
  EXPECT_EQ(*serials.begin(), 0u);
  EXPECT_EQ(*serials.rbegin() + 1, serials.size());
  EXPECT_EQ(reads, static_cast<int64_t>(records.size()));
  EXPECT_GE(records.size(), static_cast<size_t>(kStormTagsPerSecond));  // at least a second's worth arrived
}

}  // namespace
}  // namespace campaign
