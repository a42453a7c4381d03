// The road of a read inside the stream: the values taken out of a
// TagReportData, the JSON object made of them, and the read pipe's order,
// bound and window against outputs that take, hold or refuse.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <mutex>

#include "llrp/type_numbers.h"
#include "stream/read_json.h"
#include "stream/read_pipe.h"
#include "stream/tag_read.h"

namespace stream {
namespace {

namespace par = llrp::par;
using namespace std::chrono_literals;

constexpr int64_t kReceipt = 1797350400000000;  // 2026-12-15T16:00:00Z
constexpr auto kGenerous = 30s;

class TagReportData : public ::testing::Test {
protected:
  llrp::Element& add() { return report->add(par::TagReportData); }

  std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  std::unique_ptr<llrp::Message> report = llrp::Message::create(*registry, llrp::msg::RO_ACCESS_REPORT);
};

TEST_F(TagReportData, AFullReportGivesItsEpcAntennaRssiAndFirstSeenTime) {
  llrp::Element& data = add();
  const std::vector<uint8_t> epc = {0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, 0x01};
  data.add(par::EPC_96).setBytes("EPC", epc);
  data.add(par::AntennaID).set("AntennaID", 1);
  data.add(par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(-50));
  data.add(par::FirstSeenTimestampUTC).set("Microseconds", 1797368400123456);

  TagRead read = tagReadOf(data, kReceipt);
  read.seq = 1;
  EXPECT_EQ(ReadJson("dock-1").format(read),
            R"({"reader": "dock-1", "seq": 1, "epc": "300833B2DDD9014000000001", "antenna": 1, "rssi": -50, )"
            R"("time": "2026-12-15T21:00:00.123456Z"})");
}

struct EpcCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint16_t bitCount;  // of an EPCData; 0 for no EPC parameter at all
  const char* hex;
};

void PrintTo(const EpcCase& c, std::ostream* os) { *os << c.name; }

class EpcData : public TagReportData, public ::testing::WithParamInterface<EpcCase> {};

TEST_P(EpcData, IsTheWholeEpcInUpperCaseHexadecimal) {
  llrp::Element& data = add();
  if (GetParam().bitCount != 0) data.add(par::EPCData).setBits("EPC", GetParam().bytes, GetParam().bitCount);
  TagRead read = tagReadOf(data, kReceipt);
  std::string json(ReadJson("r").format(read));
  EXPECT_NE(json.find(std::string("\"epc\": \"") + GetParam().hex + "\""), std::string::npos) << json;
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, EpcData,
    ::testing::Values(EpcCase{"bits128", std::vector<uint8_t>(16, 0xAB), 128, "ABABABABABABABABABABABABABABABAB"},
                      EpcCase{"bits8", {0x0F}, 8, "0F"},
                      EpcCase{"bits12", {0xAB, 0xC0}, 12, "ABC0"},
                      EpcCase{"none", {}, 0, ""}));

TEST_F(TagReportData, MissingValuesAreZeroAndTheTimeIsTheReceipt) {
  TagRead read = tagReadOf(add(), kReceipt);
  read.seq = 7;
  EXPECT_EQ(ReadJson("r").format(read),
            R"({"reader": "r", "seq": 7, "epc": "", "antenna": 0, "rssi": 0, "time": "2026-12-15T16:00:00.000000Z"})");
}

TEST_F(TagReportData, TheLowestRssiAndAnUptimeStampAreKept) {
  llrp::Element& data = add();
  data.add(par::PeakRSSI).set("PeakRSSI", 0x80);
  data.add(par::FirstSeenTimestampUptime).set("Microseconds", 5);
  const TagRead read = tagReadOf(data, kReceipt);
  EXPECT_EQ(read.rssi, -128);
  EXPECT_EQ(read.timeMicros, kReceipt);  // a time since power-up is not a time of day
}

TEST(ReadJsonText, TheReaderNameIsEscapedAndTheTimeCarriesMicroseconds) {
  TagRead read;
  read.seq = 18446744073709551615u;
  read.epc = std::string("\x00\xFF", 2);
  read.antenna = 65535;
  read.rssi = 127;
  read.timeMicros = kReceipt + 999999;
  EXPECT_EQ(ReadJson("a\"b\\c\n").format(read),
            R"({"reader": "a\"b\\c\u000A", "seq": 18446744073709551615, "epc": "00FF", "antenna": 65535, )"
            R"("rssi": 127, "time": "2026-12-15T16:00:00.999999Z"})");
  read.timeMicros = kReceipt + 1000000;  // the next second, after the cached one
  EXPECT_NE(std::string(ReadJson("r").format(read)).find("2026-12-15T16:00:01.000000Z"), std::string::npos);
}

// An output that records what it was sent and answers as told.
class ScriptedOutput : public ReadOutput {
public:
  explicit ScriptedOutput(Sent answer) : answer_(answer) {}
  Sent send(std::string_view payload) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (answer_ != Sent::Refused) payloads_.emplace_back(payload);
    changed_.notify_all();
    return answer_;
  }
  void answerWith(Sent answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = answer;
  }
  bool waitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerous, [&] { return payloads_.size() >= count; });
  }
  // Every read's seq, in order, of every payload (one read or an array).
  std::vector<uint64_t> seqs() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<uint64_t> seqs;
    for (const std::string& payload : payloads_)
      for (size_t at = payload.find("\"seq\": "); at != std::string::npos; at = payload.find("\"seq\": ", at + 1))
        seqs.push_back(std::stoull(payload.substr(at + 7)));
    return seqs;
  }
  std::vector<std::string> payloads() {
    std::lock_guard<std::mutex> hold(mutex_);
    return payloads_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Sent answer_;
  std::vector<std::string> payloads_;
};

// Acknowledges sends one by one, each only once the output has seen it, as a
// broker does, until `count` sends are acknowledged in all.
void acknowledgeUpTo(ReadPipe& pipe, ScriptedOutput& output, size_t& acknowledged, size_t count) {
  for (; acknowledged < count; ++acknowledged) {
    ASSERT_TRUE(output.waitForCount(acknowledged + 1));
    pipe.acknowledged();
  }
}

std::vector<uint64_t> oneTo(uint64_t last) {
  std::vector<uint64_t> seqs;
  for (uint64_t seq = 1; seq <= last; ++seq) seqs.push_back(seq);
  return seqs;
}

TEST(ReadPipeOrder, ReadsGoOutNumberedInOrder) {
  ScriptedOutput output(ReadOutput::Sent::Acknowledged);
  ReadPipe pipe("r", 1000, 8);
  ASSERT_TRUE(pipe.start(output));
  for (int i = 0; i < 500; ++i) pipe.push(TagRead{});
  ASSERT_TRUE(output.waitForCount(500));
  EXPECT_TRUE(pipe.waitUntilDelivered(std::chrono::steady_clock::now() + kGenerous));
  EXPECT_EQ(output.seqs(), oneTo(500));
  EXPECT_EQ(pipe.readCount(), 500u);
  EXPECT_EQ(pipe.undeliveredCount(), 0u);
}

TEST(ReadPipeWindow, NoMoreThanTheWindowIsUnacknowledgedAndAcknowledgementsLetTheRestGo) {
  ScriptedOutput output(ReadOutput::Sent::Pending);
  ReadPipe pipe("r", 1000, 8);
  ASSERT_TRUE(pipe.start(output));
  for (int i = 0; i < 20; ++i) pipe.push(TagRead{});
  ASSERT_TRUE(output.waitForCount(8));
  EXPECT_FALSE(pipe.waitUntilDelivered(std::chrono::steady_clock::now() + 100ms));
  EXPECT_EQ(output.seqs().size(), 8u);
  EXPECT_EQ(pipe.undeliveredCount(), 20u);

  // Half a window acknowledged lets the next reads go.
  size_t acknowledged = 0;
  acknowledgeUpTo(pipe, output, acknowledged, 4);
  ASSERT_TRUE(output.waitForCount(12));
  acknowledgeUpTo(pipe, output, acknowledged, 20);
  EXPECT_TRUE(pipe.waitUntilDelivered(std::chrono::steady_clock::now() + kGenerous));
  EXPECT_EQ(output.seqs(), oneTo(20));
}

TEST(ReadPipeBound, PastTheBoundTheOldestQueuedReadsAreDroppedAndCounted) {
  ScriptedOutput output(ReadOutput::Sent::Pending);
  ReadPipe pipe("r", 10, 4);
  ASSERT_TRUE(pipe.start(output));
  for (int i = 0; i < 4; ++i) pipe.push(TagRead{});
  ASSERT_TRUE(output.waitForCount(4));  // 1 to 4 in flight
  for (int i = 0; i < 20; ++i) pipe.push(TagRead{});  // 5 to 24: ten fit

  const std::optional<DroppedReads> dropped = pipe.takeDroppedReads();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->count, 10u);
  EXPECT_EQ(dropped->firstSeq, 5u);
  EXPECT_EQ(dropped->lastSeq, 14u);
  EXPECT_FALSE(pipe.takeDroppedReads());
  EXPECT_EQ(pipe.droppedCount(), 10u);

  size_t acknowledged = 0;
  acknowledgeUpTo(pipe, output, acknowledged, 14);
  EXPECT_TRUE(pipe.waitUntilDelivered(std::chrono::steady_clock::now() + kGenerous));
  std::vector<uint64_t> expected = oneTo(4);
  for (uint64_t seq = 15; seq <= 24; ++seq) expected.push_back(seq);
  EXPECT_EQ(output.seqs(), expected);
}

TEST(ReadPipeBatch, ReadsGoOutAsArraysOfAtMostTheBatchInOrderAndTheRestAfterTheWait) {
  ScriptedOutput output(ReadOutput::Sent::Pending);
  ReadPipe pipe("r", 1000, 8, 4, 20ms);
  for (int i = 0; i < 10; ++i) pipe.push(TagRead{});
  ASSERT_TRUE(pipe.start(output));
  // Two full batches, then the two reads left once the first has waited.
  size_t acknowledged = 0;
  acknowledgeUpTo(pipe, output, acknowledged, 3);
  EXPECT_TRUE(pipe.waitUntilDelivered(std::chrono::steady_clock::now() + kGenerous));
  EXPECT_EQ(output.seqs(), oneTo(10));
  const std::vector<std::string> payloads = output.payloads();
  ASSERT_EQ(payloads.size(), 3u);
  for (const std::string& payload : payloads) {
    EXPECT_EQ(payload.front(), '[');
    EXPECT_EQ(payload.back(), ']');
  }
  EXPECT_EQ(pipe.undeliveredCount(), 0u);
}

// A partial batch left behind whole ones waits for --batch-ms, so reads that
// come meanwhile join its array rather than follow in one of their own.
TEST(ReadPipeBatch, APartialBatchBehindWholeOnesWaitsAndReadsPushedMeanwhileJoinIt) {
  ScriptedOutput output(ReadOutput::Sent::Pending);
  ReadPipe pipe("r", 1000, 8, 4, 60000ms);
  for (int i = 0; i < 6; ++i) pipe.push(TagRead{});
  ASSERT_TRUE(pipe.start(output));
  ASSERT_TRUE(output.waitForCount(1));
  pipe.push(TagRead{});
  pipe.push(TagRead{});
  ASSERT_TRUE(output.waitForCount(2)) << "reads 5 to 8 make a whole batch, which goes at once";
  const std::vector<std::string> payloads = output.payloads();
  ASSERT_EQ(payloads.size(), 2u);
  for (const std::string& payload : payloads) EXPECT_EQ(std::count(payload.begin(), payload.end(), '{'), 4) << payload;
  EXPECT_EQ(output.seqs(), oneTo(8));
}

// Fewer reads than the window are all refused together; more than the window
// leave some queued behind the refused ones, so only going back to the
// front keeps the order.
class ReadPipeRefusal : public ::testing::TestWithParam<int> {};

TEST_P(ReadPipeRefusal, ARefusedReadIsOfferedAgainFirstOnceTheOutputIsReady) {
  const int reads = GetParam();
  ScriptedOutput output(ReadOutput::Sent::Refused);
  ReadPipe pipe("r", 1000, 8);
  ASSERT_TRUE(pipe.start(output));
  for (int i = 0; i < reads; ++i) pipe.push(TagRead{});
  EXPECT_FALSE(pipe.waitUntilDelivered(std::chrono::steady_clock::now() + 100ms));

  output.answerWith(ReadOutput::Sent::Acknowledged);
  pipe.outputReady();
  ASSERT_TRUE(output.waitForCount(static_cast<size_t>(reads)));
  EXPECT_TRUE(pipe.waitUntilDelivered(std::chrono::steady_clock::now() + kGenerous));
  EXPECT_EQ(output.seqs(), oneTo(static_cast<uint64_t>(reads)));
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ReadPipeRefusal, ::testing::Values(5, 30));

}  // namespace
}  // namespace stream
