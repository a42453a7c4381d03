// veltrane-cli stream into a real Mosquitto broker, read back by a
// persistent subscriber: every read once and in order with its payload, the
// retained state through a run, a reader that drops, a broker that goes away
// for a while, and a read queue that overflows while it is away.
#include <algorithm>
#include <regex>
#include <thread>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "sim/faults.h"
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

// The time the first message with this payload arrived on topic, and the
// last one on another topic before it.
struct Arrivals {
  std::optional<std::chrono::system_clock::time_point> payload;
  std::optional<std::chrono::system_clock::time_point> lastBefore;
};

Arrivals arrivalsOf(const std::vector<mqtttest::ReceivedMessage>& messages, const std::string& topic,
                    const std::string& payload, const std::string& otherTopic) {
  Arrivals arrivals;
  for (const mqtttest::ReceivedMessage& message : messages) {
    if (message.topic == topic && message.payload == payload) {
      arrivals.payload = message.arrived;
      break;
    }
    if (message.topic == otherTopic) arrivals.lastBefore = message.arrived;
  }
  return arrivals;
}

TEST_F(StreamToBroker, AReaderThatHangsIsLostWithinThreeKeepalivesAndAFreshOneContinuesTheSeqs) {
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(8)));
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(simulator->registry(), "freeze-after:2", faults, error)) << error;
  simulator->setFaults(faults);
  startStream({"--keepalive-ms", "500"});
  ASSERT_TRUE(waitForStates({"online", "reader-lost"})) << streamErrors();

  // The hung reader's last read, then at most three keepalive periods of
  // silence (1.5 s) and the stream's look every 100 ms.
  const Arrivals arrivals = arrivalsOf(subscriber->messages(), statusTopic(), "reader-lost", readsTopic());
  ASSERT_TRUE(arrivals.payload && arrivals.lastBefore);
  EXPECT_LT(*arrivals.payload - *arrivals.lastBefore, std::chrono::seconds(3));
  EXPECT_FALSE(simulator->received().ofType(msg::KEEPALIVE_ACK).empty());
  EXPECT_NE(streamLog().find("nothing received for 1500 ms"), std::string::npos) << streamLog();

  simulator.reset();  // a fresh reader on the same address
  ASSERT_NO_FATAL_FAILURE(startSimulator(address));
  ASSERT_TRUE(waitForStates({"online", "reader-lost", "online"})) << streamErrors();
  const size_t beforeReconnect = subscriber->payloadsOn(readsTopic()).size();
  ASSERT_TRUE(waitForReadCount(beforeReconnect + 20)) << streamErrors();

  EXPECT_EQ(stopStream(), 0) << streamErrors();
  const std::optional<Ending> ending = endingOf(streamErrors());
  ASSERT_TRUE(ending) << streamErrors();
  ASSERT_TRUE(waitForSeqs(ending->reads));
  const std::vector<EmittedRead> received = receivedReads();
  ASSERT_EQ(received.size(), ending->reads);
  for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i].seq, i + 1);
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

// The reader's keepalives are what the stream hears from a quiet field: a
// run well past three keepalive periods loses no reader.
TEST_F(StreamToBroker, AQuietFieldPastThreeKeepalivesIsNoLostReader) {
  constexpr int kKeepaliveMs = 200;
  constexpr size_t kKeepalivesPastThreePeriods = 8;
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(12), 0, {}));
  startStream({"--keepalive-ms", std::to_string(kKeepaliveMs)});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  const auto giveUp = std::chrono::steady_clock::now() + kGenerous;
  while (simulator->received().ofType(msg::KEEPALIVE_ACK).size() < kKeepalivesPastThreePeriods &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(simulator->received().ofType(msg::KEEPALIVE_ACK).size(), kKeepalivesPastThreePeriods);

  EXPECT_EQ(streamLog().find("nothing received for"), std::string::npos) << streamLog();
  EXPECT_EQ(stopStream(), 0) << streamErrors();
  EXPECT_TRUE(waitForStates({"online", "offline"})) << streamErrors();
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

TEST_F(StreamToBroker, ABrokerBackWithoutItsRetainedMessagesIsGivenTheStateAgain) {
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(7)));
  startStream({});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  ASSERT_TRUE(waitForReadCount(5)) << streamErrors();

  broker->stop();
  broker->forgetSavedState();
  ASSERT_TRUE(broker->start()) << broker->output();
  // First the state reaches the broker again, then a newcomer finds it retained.
  mqtttest::MqttSubscriber watcher(broker->port(), statusTopic(), "after-the-loss");
  EXPECT_TRUE(watcher.waitUntil(
      [](const std::vector<mqtttest::ReceivedMessage>& messages) { return !messages.empty(); }, kGenerous))
      << streamErrors();
  EXPECT_EQ(retainedState("late-after-the-loss"), "online") << streamErrors();
  EXPECT_EQ(stopStream(), 0) << streamErrors();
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

// The reads of one --batch message: a JSON array of read objects.
std::vector<EmittedRead> readsOfArray(const std::string& payload) {
  std::vector<EmittedRead> reads;
  if (payload.size() < 2 || payload.front() != '[' || payload.back() != ']') return reads;
  size_t start = 1;
  while (start < payload.size() - 1) {
    const size_t end = payload.find('}', start);
    if (const std::optional<EmittedRead> read = parseRead(payload.substr(start, end + 1 - start)))
      reads.push_back(*read);
    else
      return {};
    start = payload.compare(end + 1, 2, ", ") == 0 ? end + 3 : end + 1;
  }
  return reads;
}

TEST_F(StreamToBroker, BatchesAreArraysOfReadsInSeqOrderAndTheCountsAreRetainedInStats) {
  constexpr size_t kBatch = 50;
  ASSERT_NO_FATAL_FAILURE(startReaderBrokerAndSubscriber(loopback::address(9), kStormReadsPerSecond));
  startStream({"--batch", std::to_string(kBatch), "--batch-ms", "200"});
  ASSERT_TRUE(waitForStates({"online"})) << streamErrors();
  const std::string statsTopic = "veltrane/" + address + "/stats";
  ASSERT_TRUE(subscriber->waitUntil(
      [&](const std::vector<mqtttest::ReceivedMessage>& messages) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const mqtttest::ReceivedMessage& message) { return message.topic == statsTopic; });
      },
      kGenerous))
      << streamErrors();

  EXPECT_EQ(stopStream(), 0) << streamErrors();
  const std::optional<Ending> ending = endingOf(streamErrors());
  ASSERT_TRUE(ending) << streamErrors();
  ASSERT_TRUE(subscriber->waitUntil(
      [&](const std::vector<mqtttest::ReceivedMessage>& messages) {
        size_t reads = 0;
        for (const mqtttest::ReceivedMessage& message : messages)
          if (message.topic == readsTopic()) reads += readsOfArray(message.payload).size();
        return reads >= ending->reads;
      },
      kGenerous));
  std::vector<EmittedRead> received;
  size_t largest = 0;
  for (const std::string& payload : subscriber->payloadsOn(readsTopic())) {
    const std::vector<EmittedRead> reads = readsOfArray(payload);
    ASSERT_FALSE(reads.empty()) << payload;
    largest = std::max(largest, reads.size());
    received.insert(received.end(), reads.begin(), reads.end());
  }
  EXPECT_GT(largest, 1u);
  EXPECT_LE(largest, kBatch);
  ASSERT_EQ(received.size(), ending->reads);
  for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i].seq, i + 1);
  expectReadsAsSent(received, sentReads(), address);

  // The last counts stay with the broker for a dashboard that comes later.
  mqtttest::MqttSubscriber late(broker->port(), statsTopic, "late-for-stats");
  ASSERT_TRUE(late.waitUntil(
      [](const std::vector<mqtttest::ReceivedMessage>& messages) { return !messages.empty(); }, kGenerous));
  const mqtttest::ReceivedMessage stats = late.messages().front();
  EXPECT_TRUE(stats.retained);
  static const std::regex kStats(
      R"(\{"reader": "[0-9.]+", "state": "online", "reads": [0-9]+, "reads_per_s": [0-9.]+, "dropped": 0, )"
      R"("queued": [0-9]+, "unacked": [0-9]+, "time": "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"\})");
  EXPECT_TRUE(std::regex_match(stats.payload, kStats)) << stats.payload;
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
