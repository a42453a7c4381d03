// The stream fixture: the simulator's log read back into the reads it sent,
// the subprocess, the broker and the subscriber, and the bounded waits.
#include "stream_fixture.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <thread>

namespace streamtest {
namespace {

constexpr double kNearPathLossDb = 10.0;

// The seq of a payload, cheaply, for the waits' predicates; 0 when none.
uint64_t seqOf(const std::string& payload) {
  static const std::string kSeqKey = "\"seq\": ";
  const size_t at = payload.find(kSeqKey);
  return at == std::string::npos ? 0 : std::strtoull(payload.c_str() + at + kSeqKey.size(), nullptr, 10);
}

// "    Name: value" gives value when the line's field is name.
std::optional<std::string> fieldValue(const std::string& line, const std::string& name) {
  const std::string key = name + ": ";
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || line.compare(start, key.size(), key) != 0) return std::nullopt;
  return line.substr(start + key.size());
}

}  // namespace

std::optional<EmittedRead> parseRead(const std::string& payload) {
  static const std::regex kRead(
      R"re(\{"reader": "((?:[^"\\]|\\.)*)", "seq": ([0-9]+), "epc": "([0-9A-F]*)", "antenna": ([0-9]+), )re"
      R"re("rssi": (-?[0-9]+), "time": "([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z)"\})re");
  std::smatch match;
  if (!std::regex_match(payload, match, kRead)) return std::nullopt;
  EmittedRead read;
  read.reader = match[1];
  read.seq = std::stoull(match[2]);
  read.epc = match[3];
  read.antenna = std::stoi(match[4]);
  read.rssi = std::stoi(match[5]);
  read.time = match[6];
  return read;
}

std::vector<sim::Tag> tagsInView() {
  std::vector<sim::Tag> tags;
  for (uint16_t serial : {1, 2}) {
    sim::Tag tag({0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0000, serial}, {0xE280, 0x1100, 0x0000, serial},
                 std::vector<uint16_t>(sim::kDefaultUserWords));
    tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
    tags.push_back(std::move(tag));
  }
  return tags;
}

std::set<uint64_t> seqsOf(const std::vector<EmittedRead>& reads) {
  std::set<uint64_t> seqs;
  for (const EmittedRead& read : reads) seqs.insert(read.seq);
  return seqs;
}

StreamFixture::~StreamFixture() {
  stream.reset();
  subscriber.reset();
  broker.reset();
  simulator.reset();
}

// A sent RO_ACCESS_REPORT in text form: each "TagReportData" line starts a read.
void StreamFixture::takeSimulatorLog(const std::string& text) {
  static const std::string kSentReport = ">>> sent\nRO_ACCESS_REPORT";
  if (text.compare(0, kSentReport.size(), kSentReport) != 0) return;
  std::vector<SentRead> reads;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("TagReportData") != std::string::npos) reads.emplace_back();
    if (reads.empty()) continue;
    SentRead& read = reads.back();
    if (auto epc = fieldValue(line, "EPC")) read.epc = *epc;
    else if (auto antenna = fieldValue(line, "AntennaID")) read.antenna = std::stoi(*antenna);
    else if (auto rssi = fieldValue(line, "PeakRSSI")) read.rssi = std::stoi(*rssi);
    else if (auto micros = fieldValue(line, "Microseconds")) {
      const size_t open = micros->find('(');
      read.time = micros->substr(open + 1, micros->find(')') - open - 1);
    }
  }
  {
    std::lock_guard<std::mutex> hold(sentMutex_);
    sent_.insert(sent_.end(), reads.begin(), reads.end());
  }
  sentChanged_.notify_all();
}

void StreamFixture::startSimulator(const std::string& simulatorAddress, double reportRate,
                                   std::vector<sim::Tag> tags) {
  address = simulatorAddress;
  sim::SimulatorOptions options;
  options.bindAddress = address;
  options.tags = std::move(tags);
  options.reportRate = reportRate;
  options.log = [this](const std::string& text) { takeSimulatorLog(text); };
  simulator = std::make_unique<sim::Simulator>(std::move(options));
  ASSERT_EQ(simulator->start(), 0) << simulator->error();
}

void StreamFixture::startBroker() {
  broker = std::make_unique<mqtttest::MqttBroker>(brokerFolder.path());
  ASSERT_TRUE(broker->start()) << broker->output();
}

void StreamFixture::subscribe() {
  const std::string clientId = "veltrane-test-" + std::to_string(::getpid());
  subscriber = std::make_unique<mqtttest::MqttSubscriber>(broker->port(), "veltrane/" + address + "/#", clientId);
  ASSERT_TRUE(subscriber->waitUntilSubscribed(kGenerous));
}

void StreamFixture::startStream(std::vector<std::string> arguments, bool toBroker) {
  std::vector<std::string> words = {"stream", "--host", address};
  if (toBroker) words.insert(words.end(), {"--mqtt", broker->address()});
  words.insert(words.end(), arguments.begin(), arguments.end());
  stream = std::make_unique<testtools::Subprocess>(VELTRANE_CLI_PATH, words, streamFolder.path());
}

int StreamFixture::stopStream() {
  stream->terminate();
  return stream->wait();
}

size_t StreamFixture::sentReadCount() const {
  std::lock_guard<std::mutex> hold(sentMutex_);
  return sent_.size();
}

std::vector<SentRead> StreamFixture::sentReads() const {
  std::lock_guard<std::mutex> hold(sentMutex_);
  return sent_;
}

bool StreamFixture::waitForSentReads(size_t count) const {
  std::unique_lock<std::mutex> lock(sentMutex_);
  return sentChanged_.wait_for(lock, kGenerous, [&] { return sent_.size() >= count; });
}

std::vector<EmittedRead> StreamFixture::receivedReads() const {
  std::vector<EmittedRead> reads;
  for (const std::string& payload : subscriber->payloadsOn(readsTopic())) {
    std::optional<EmittedRead> read = parseRead(payload);
    EXPECT_TRUE(read.has_value()) << payload;
    if (read) reads.push_back(*read);
  }
  return reads;
}

bool StreamFixture::waitForReadCount(size_t count) const {
  const std::string topic = readsTopic();
  return subscriber->waitUntil(
      [&](const std::vector<mqtttest::ReceivedMessage>& messages) {
        return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                                 [&](const auto& message) { return message.topic == topic; })) >=
               count;
      },
      kGenerous);
}

bool StreamFixture::waitForSeqs(uint64_t last, size_t skipped) const {
  const std::string topic = readsTopic();
  return subscriber->waitUntil(
      [&](const std::vector<mqtttest::ReceivedMessage>& messages) {
        std::vector<bool> seen(last + 1);
        size_t distinct = 0;
        for (const auto& message : messages) {
          const uint64_t seq = message.topic == topic ? seqOf(message.payload) : 0;
          if (seq >= 1 && seq <= last && !seen[seq]) {
            seen[seq] = true;
            ++distinct;
          }
        }
        return distinct + skipped >= last;
      },
      kGenerous);
}

bool StreamFixture::waitForSeqAtLeast(uint64_t seq) const {
  const std::string topic = readsTopic();
  return subscriber->waitUntil(
      [&](const std::vector<mqtttest::ReceivedMessage>& messages) {
        return std::any_of(messages.begin(), messages.end(), [&](const auto& message) {
          return message.topic == topic && seqOf(message.payload) >= seq;
        });
      },
      kGenerous);
}

bool StreamFixture::waitForStates(const std::vector<std::string>& expected) const {
  const std::string topic = statusTopic();
  return subscriber->waitUntil(
      [&](const std::vector<mqtttest::ReceivedMessage>& messages) {
        std::vector<std::string> states;
        for (const auto& message : messages)
          if (message.topic == topic) states.push_back(message.payload);
        return states == expected;
      },
      kGenerous);
}

std::string StreamFixture::retainedState(const std::string& clientId) const {
  mqtttest::MqttSubscriber late(broker->port(), statusTopic(), clientId);
  const bool arrived = late.waitUntil(
      [](const std::vector<mqtttest::ReceivedMessage>& messages) { return !messages.empty(); }, kGenerous);
  if (!arrived) return "(none)";
  const mqtttest::ReceivedMessage first = late.messages().front();
  return first.retained ? first.payload : "(not retained) " + first.payload;
}

bool StreamFixture::waitForLog(const std::string& text, size_t count) const {
  const auto occurrences = [&] {
    const std::string log = streamLog();
    size_t found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++found;
    return found;
  };
  const auto giveUp = std::chrono::steady_clock::now() + kGenerous;
  while (occurrences() < count) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::vector<uint16_t> StreamFixture::receivedTypes() const {
  std::vector<uint16_t> types;
  for (const sim::ReceivedMessage& message : simulator->received().all()) types.push_back(message.type);
  return types;
}

}  // namespace streamtest
