// veltrane-cli stream into a real Mosquitto broker, read back by a
// persistent subscriber: every read once and in order with its payload, the
// retained state through a run, a reader that drops, a broker that goes away
// for a while, and a read queue that overflows while it is away.
#include <regex>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "stream_fixture.h"

namespace streamtest {
namespace {

namespace msg = llrp::msg;

// While the broker is away the simulator's report storm keeps reads coming;
// this many of them are more than the stream keeps in flight (256), so some
// wait in its queue. At the storm's rate that is about three seconds.
constexpr double kStormReadsPerSecond = 200;
constexpr size_t kReadsWhileBrokerAway = 600;

void expectTornDown(const std::vector<uint16_t>& types) {
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(std::vector<uint16_t>(types.end() - 3, types.end()),
            (std::vector<uint16_t>{msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC, msg::CLOSE_CONNECTION}));
}

// Each read received is the one sent with its seq (seq n is the nth read sent).
void expectReadsAsSent(const std::vector<EmittedRead>& received, const std::vector<SentRead>& sent,
                       const std::string& reader) {
  for (const EmittedRead& read : received) {
    ASSERT_GE(read.seq, 1u);
    ASSERT_LE(read.seq, sent.size());
    const SentRead& expected = sent[read.seq - 1];
    EXPECT_EQ(read.reader, reader);
    EXPECT_EQ(read.epc, expected.epc) << "seq " << read.seq;
    EXPECT_EQ(read.antenna, expected.antenna) << "seq " << read.seq;
    EXPECT_EQ(read.rssi, expected.rssi) << "seq " << read.seq;
    EXPECT_EQ(read.time, expected.time) << "seq " << read.seq;
  }
}

// The figures of the stream's closing line.
struct Ending {
  uint64_t reads = 0;
  uint64_t dropped = 0;
  uint64_t undelivered = 0;
};

std::optional<Ending> endingOf(const std::string& errors) {
  static const std::regex kEnding(R"(NOTICE: stream ended: ([0-9]+) reads, ([0-9]+) dropped, ([0-9]+) not delivered)");
  std::smatch match;
  if (!std::regex_search(errors, match, kEnding)) return std::nullopt;
  return Ending{std::stoull(match[1]), std::stoull(match[2]), std::stoull(match[3])};
}

uint64_t droppedInLog(const std::string& log) {
  static const std::regex kDropped(R"(WARNING: read queue full \(100 reads\): dropped ([0-9]+) oldest reads)");
  uint64_t dropped = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), kDropped), end; it != end; ++it)
    dropped += std::stoull((*it)[1]);
  return dropped;
}

using StreamToBroker = StreamFixture;

TEST_F(StreamToBroker, EveryReadOfAShortInventoryArrivesOnceInOrderAndTheStateEndsOffline) {
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(1)));
  startStream({});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  EXPECT_EQ(retainedState("late-while-running"), "online");
  ASSERT_TRUE(waitForReadCount(50)) << streamErrors();

  EXPECT_EQ(stopStream(), 0) << streamErrors();
  const std::vector<SentRead> sent = sentReads();
  ASSERT_TRUE(waitForReadCount(sent.size())) << sent.size() << " sent";
  EXPECT_TRUE(waitForStates({"online", "offline"}));
  EXPECT_EQ(retainedState("late-after-the-end"), "offline");

  const std::vector<EmittedRead> received = receivedReads();
  ASSERT_EQ(received.size(), sent.size());
  for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i].seq, i + 1);
  expectReadsAsSent(received, sent, address);
  expectTornDown(receivedTypes());
}

TEST_F(StreamToBroker, AReaderThatDropsIsConnectedAgainAndSeqGoesOn) {
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(2)));
  startStream({});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  ASSERT_TRUE(waitForReadCount(20)) << streamErrors();

  simulator->dropClient();
  ASSERT_TRUE(waitForStates({"online", "reader-lost", "online"})) << streamErrors();
  const size_t beforeReconnect = subscriber->payloadsOn(readsTopic()).size();
  ASSERT_TRUE(waitForReadCount(beforeReconnect + 20)) << streamErrors();

  EXPECT_EQ(stopStream(), 0) << streamErrors();
  EXPECT_TRUE(waitForStates({"online", "reader-lost", "online", "offline"}));
  const std::optional<Ending> ending = endingOf(streamErrors());
  ASSERT_TRUE(ending) << streamErrors();
  ASSERT_TRUE(waitForSeqs(ending->reads));
  // One numbering across both connections: 1, 2, 3 ... without a gap or a repeat.
  const std::vector<EmittedRead> received = receivedReads();
  ASSERT_EQ(received.size(), ending->reads);
  for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i].seq, i + 1);
  EXPECT_NE(streamLog().find("WARNING: reader connection lost"), std::string::npos) << streamLog();
  expectTornDown(receivedTypes());
}

TEST_F(StreamToBroker, AFieldWithoutTagsIsNoLostReader) {
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(6), 0, {}));
  startStream({});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  // Two report waits of the worker pass without a message.
  ASSERT_TRUE(waitForLog("awaitAndPrintReport error\r\n", 2)) << streamLog();

  EXPECT_EQ(stopStream(), 0) << streamErrors();
  EXPECT_TRUE(waitForStates({"online", "offline"}));
  EXPECT_TRUE(receivedReads().empty());
}

TEST_F(StreamToBroker, ABrokerAwayForAWhileLosesNoRead) {
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(3), kStormReadsPerSecond));
  startStream({});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  ASSERT_TRUE(waitForReadCount(50)) << streamErrors();

  broker->stop();
  ASSERT_TRUE(waitForSentReads(sentReadCount() + kReadsWhileBrokerAway));
  ASSERT_TRUE(broker->start()) << broker->output();
  const uint64_t sentWhileAway = sentReadCount();
  ASSERT_TRUE(waitForSeqs(sentWhileAway)) << streamErrors();

  EXPECT_EQ(stopStream(), 0) << streamErrors();
  const std::vector<SentRead> sent = sentReads();
  ASSERT_TRUE(waitForSeqs(sent.size())) << streamErrors();
  const std::vector<EmittedRead> received = receivedReads();
  EXPECT_EQ(seqsOf(received).size(), sent.size());
  expectReadsAsSent(received, sent, address);
}

TEST_F(StreamToBroker, PastTheQueueBoundTheOldestReadsAreDroppedAndLoggedAndTheNewestArrive) {
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(4), kStormReadsPerSecond));
  startStream({"--queue", "100"});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  ASSERT_TRUE(waitForReadCount(20)) << streamErrors();

  broker->stop();
  ASSERT_TRUE(waitForSentReads(sentReadCount() + kReadsWhileBrokerAway));
  ASSERT_TRUE(waitForLog("WARNING: read queue full (100 reads): dropped")) << streamLog();
  ASSERT_TRUE(broker->start()) << broker->output();
  const uint64_t sentWhileAway = sentReadCount();
  ASSERT_TRUE(waitForSeqAtLeast(sentWhileAway)) << streamErrors();

  // Reads were dropped: the stream says so in its exit status.
  EXPECT_EQ(stopStream(), 1) << streamErrors();
  const std::optional<Ending> ending = endingOf(streamErrors());
  ASSERT_TRUE(ending) << streamErrors();
  EXPECT_EQ(ending->reads, sentReadCount());
  EXPECT_GT(ending->dropped, 0u);
  EXPECT_EQ(ending->undelivered, 0u);
  EXPECT_EQ(droppedInLog(streamLog()), ending->dropped) << streamLog();
  ASSERT_TRUE(waitForSeqs(ending->reads, ending->dropped));

  // What is missing is exactly what was dropped: one run of the oldest reads
  // queued while the broker was away; the reads in flight before them and
  // every read after them arrived, the newest included.
  const std::set<uint64_t> seqs = seqsOf(receivedReads());
  std::vector<uint64_t> missing;
  for (uint64_t seq = 1; seq <= ending->reads; ++seq)
    if (!seqs.count(seq)) missing.push_back(seq);
  ASSERT_EQ(missing.size(), ending->dropped);
  EXPECT_EQ(missing.back() - missing.front() + 1, missing.size());
  EXPECT_TRUE(seqs.count(missing.front() - 1));
  EXPECT_TRUE(seqs.count(ending->reads));
}

TEST_F(StreamToBroker, AReaderThatIsNotThereShowsReaderLostAndTheRunFails) {
  address = loopback::address(99);  // nothing listens there
  ASSERT_NO_FATAL_FAILURE(startBroker());
  ASSERT_NO_FATAL_FAILURE(subscribe());
  startStream({"--seconds", "2"});
  EXPECT_EQ(stream->wait(), 1) << streamErrors();
  EXPECT_NE(streamErrors().find("Connect to RFID reader error"), std::string::npos) << streamErrors();
  EXPECT_TRUE(waitForStates({"reader-lost", "offline"}));
}

}  // namespace
}  // namespace streamtest
