// The stream fixture: the simulator's log read back into the reads it sent,
// the subprocess, the broker and the subscriber, and the bounded waits.
#include "stream_fixture.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "common/portable_copy.h"

namespace streamtest {
namespace {

constexpr double kNearPathLossDb = 10.0;

// The seq of a payload, cheaply, for the waits' predicates; 0 when none.
uint64_t seqOf(const std::string& payload) {
  static const std::string kSeqKey = "\"seq\": ";
  const size_t at = payload.find(kSeqKey);
  // strtoull stops at the first character that is no digit, so "seq": 12, "epc" gives 12. Reads
  // are numbered from 1, which leaves 0 free to mean none.
  return at == std::string::npos ? 0 : std::strtoull(payload.c_str() + at + kSeqKey.size(), nullptr, 10);
}

// "    Name: value" gives value when the line's field is name.
std::optional<std::string> fieldValue(const std::string& line, const std::string& name) {
  // The colon and blank belong to the key, so asking for EPC does not match a line that starts
  // with EPC_96.
  const std::string key = name + ": ";
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || line.compare(start, key.size(), key) != 0) return std::nullopt;
  return line.substr(start + key.size());
}

// Takes a payload apart piece by piece, in the one form a read may have.
class PayloadCursor {
public:
  // Only a view is kept, so the text must outlive the cursor.
  explicit PayloadCursor(std::string_view text) : rest_(text) {}

  // Moves on only when the whole piece matches; on a mismatch nothing is consumed. A rest shorter
  // than the piece simply compares unequal.
  bool literal(std::string_view piece) {
    if (rest_.substr(0, piece.size()) != piece) return false;
    rest_.remove_prefix(piece.size());
    return true;
  }
  // The inside of a JSON string as it stands, escapes included.
  bool stringBody(std::string& body) {
    // A backslash skips the character after it, so in dock \"7\" neither inner quote ends the
    // string. The closing quote is left for the next literal.
    size_t end = 0;
    while (end < rest_.size() && rest_[end] != '"') end += rest_[end] == '\\' ? 2 : 1;
    // A text that ends in a backslash takes end one past the size, hence >= rather than ==.
    if (end >= rest_.size()) return false;
    body.assign(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return true;
  }
  // The characters that follow shape, where '9' stands for any digit.
  std::string run(std::string_view shape) {
    // Stops at the first character that does not fit and returns what did, so the caller has to
    // compare the length with the shape's.
    size_t length = 0;
    for (; length < rest_.size() && length < shape.size(); ++length) {
      const char c = rest_[length];
      const bool fits = shape[length] == '9' ? (c >= '0' && c <= '9') : c == shape[length];
      if (!fits) break;
    }
    std::string taken(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return taken;
  }
  std::string digits(bool signAllowed) {
    // May return nothing, or just "-", when no digit follows; the caller rejects both.
    size_t length = signAllowed && !rest_.empty() && rest_[0] == '-' ? 1 : 0;
    while (length < rest_.size() && rest_[length] >= '0' && rest_[length] <= '9') ++length;
    std::string taken(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return taken;
  }
  std::string upperHex() {
    size_t length = 0;
    while (length < rest_.size() && std::string_view("0123456789ABCDEF").find(rest_[length]) != std::string_view::npos)
      ++length;
    std::string taken(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return taken;
  }
  bool atEnd() const { return rest_.empty(); }

private:
  std::string_view rest_;
};

}  // namespace

// Accepts one exact form, with fixed key order and spacing, so a change in the stream's JSON
// layout fails the tests even if it is still valid JSON.
std::optional<EmittedRead> parseRead(const std::string& payload) {
  constexpr std::string_view kTimeShape = "9999-99-99T99:99:99.999999Z";
  PayloadCursor cursor(payload);
  EmittedRead read;
  if (!cursor.literal("{\"reader\": \"") || !cursor.stringBody(read.reader) || !cursor.literal("\", \"seq\": "))
    return std::nullopt;
  const std::string seq = cursor.digits(false);
  if (seq.empty() || !cursor.literal(", \"epc\": \"")) return std::nullopt;
  // An empty EPC passes, as the stream writes one for a tag report without an EPC.
  read.epc = cursor.upperHex();
  if (!cursor.literal("\", \"antenna\": ")) return std::nullopt;
  const std::string antenna = cursor.digits(false);
  if (antenna.empty() || !cursor.literal(", \"rssi\": ")) return std::nullopt;
  const std::string rssi = cursor.digits(true);
  // A lone minus has to be caught here, because std::stoi would throw on it.
  if (rssi.empty() || rssi == "-" || !cursor.literal(", \"time\": \"")) return std::nullopt;
  read.time = cursor.run(kTimeShape);
  // run gives a shorter text when the time does not fit the shape. The atEnd check refuses
  // anything after the object, such as a second read.
  if (read.time.size() != kTimeShape.size() || !cursor.literal("\"}") || !cursor.atEnd()) return std::nullopt;
  // Converted only now that each text is known to hold at least one digit.
  read.seq = std::stoull(seq);
  read.antenna = std::stoi(antenna);
  read.rssi = std::stoi(rssi);
  return read;
}

std::vector<sim::Tag> tagsInView() {
  std::vector<sim::Tag> tags;
  for (uint16_t serial : {1, 2}) {
    // The first list is the EPC in 16-bit words: serial 1 reads 300833B2DDD9014000000001 in
    // hexadecimal. Only the last word tells the two tags apart.
    sim::Tag tag({0x3008, 0x33B2, 0xDDD9, 0x0140, 0x0000, serial}, {0xE280, 0x1100, 0x0000, serial},
                 std::vector<uint16_t>(sim::kDefaultUserWords));
    tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
    tags.push_back(std::move(tag));
  }
  return tags;
}

// QoS 1 may deliver a read twice: seqs 1, 2, 2, 3 give a set of three.
std::set<uint64_t> seqsOf(const std::vector<EmittedRead>& reads) {
  std::set<uint64_t> seqs;
  for (const EmittedRead& read : reads) seqs.insert(read.seq);
  return seqs;
}

// The stream goes first, while its reader and broker still exist. The simulator has to be gone
// before the members are destroyed: its log callback writes to sent_ under sentMutex_, and both
// are declared after it, so they would be destroyed before it.
StreamFixture::~StreamFixture() {
  stream.reset();
  subscriber.reset();
  broker.reset();
  simulator.reset();
}

// A sent RO_ACCESS_REPORT in text form: each "TagReportData" line starts a read.
void StreamFixture::takeSimulatorLog(const std::string& text) {
  static const std::string kSentReport = ">>> sent\nRO_ACCESS_REPORT";
  // The log holds every kind of message in both directions; only reports that were sent count as
  // reads.
  if (text.compare(0, kSentReport.size(), kSentReport) != 0) return;
  std::vector<SentRead> reads;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("TagReportData") != std::string::npos) reads.emplace_back();
    // Lines before the first TagReportData belong to the message itself, not to a read.
    if (reads.empty()) continue;
    SentRead& read = reads.back();
    // A line holds one field, so the first match settles it. A field the report lacks keeps its
    // default of zero or empty.
    if (auto epc = fieldValue(line, "EPC")) read.epc = *epc;
    else if (auto antenna = fieldValue(line, "AntennaID")) read.antenna = std::stoi(*antenna);
    else if (auto rssi = fieldValue(line, "PeakRSSI")) read.rssi = std::stoi(*rssi);
    else if (auto micros = fieldValue(line, "Microseconds")) {
      // The value is the number followed by its date in parentheses, and the date is what the
      // stream emits. For "17 (2026Z)" open is 3 and the closing one is at 9, so five characters
      // from 4 on give 2026Z.
      const size_t open = micros->find('(');
      read.time = micros->substr(open + 1, micros->find(')') - open - 1);
    }
  }
  {
    // Parsing is done before the lock is taken, and a report's reads are added in one step, so a
    // waiting test never sees half a report.
    std::lock_guard<std::mutex> hold(sentMutex_);
    sent_.insert(sent_.end(), reads.begin(), reads.end());
  }
  sentChanged_.notify_all();
}

void StreamFixture::startSimulator(const std::string& simulatorAddress, double reportRate,
                                   std::vector<sim::Tag> tags) {
  // Set before anything else because the topics, the subscription and the stream's --host are all
  // made from it.
  address = simulatorAddress;
  sim::SimulatorOptions options;
  options.bindAddress = address;
  options.tags = std::move(tags);
  options.reportRate = reportRate;
  // Hooked in before start(), so that no report is missed.
  options.log = [this](const std::string& text) { takeSimulatorLog(text); };
  simulator = std::make_unique<sim::Simulator>(std::move(options));
  ASSERT_EQ(simulator->start(), 0) << simulator->error();
}

void StreamFixture::startBroker() {
  broker = std::make_unique<mqtttest::MqttBroker>(brokerFolder.path());
  ASSERT_TRUE(broker->start()) << broker->output();
}

void StreamFixture::subscribe() {
  // The process id keeps test programs that run side by side from sharing a session. Within one
  // process the id stays the same, so subscribing again to the same broker resumes the session.
  const std::string clientId = "veltrane-test-" + std::to_string(::getpid());
  subscriber = std::make_unique<mqtttest::MqttSubscriber>(broker->port(), "veltrane/" + address + "/#", clientId);
  // Waiting here means that a stream started afterwards cannot publish before the broker knows the
  // subscription.
  ASSERT_TRUE(subscriber->waitUntilSubscribed(kGenerous));
}

void StreamFixture::startReaderBrokerAndSubscriber(const std::string& simulatorAddress, double reportRate,
                                                   std::vector<sim::Tag> tags) {
  // The order is fixed: subscribing needs the address from the first step and the port from the
  // second. Each step is wrapped so that a failure stops the ones after it.
  ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorAddress, reportRate, std::move(tags)));
  ASSERT_NO_FATAL_FAILURE(startBroker());
  ASSERT_NO_FATAL_FAILURE(subscribe());
}

void StreamFixture::startStream(std::vector<std::string> arguments, bool toBroker) {
  std::vector<std::string> words = {"stream", "--host", address};
  // Needs startBroker to have run; pass toBroker as false for a test without a broker.
  if (toBroker) words.insert(words.end(), {"--mqtt", broker->address()});
  words.insert(words.end(), arguments.begin(), arguments.end());
  // A copy in the stream's folder keeps its log.txt there.
  const std::string cli = portableCopy(VELTRANE_CLI_PATH, streamFolder.path());
  stream = std::make_unique<testtools::Subprocess>(cli, words, streamFolder.path());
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
    // A malformed payload fails the test but is left out, so the remaining reads can still be
    // compared.
    EXPECT_TRUE(read.has_value()) << payload;
    if (read) reads.push_back(*read);
  }
  return reads;
}

bool StreamFixture::waitForReadCount(size_t count) const {
  const std::string topic = readsTopic();
  // The test passed in runs under the subscriber's lock, so here and in the waits below it works
  // on the messages it is handed and calls nothing on the subscriber. Duplicates count too;
  // waitForSeqs counts distinct reads.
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
        // One place more than last lets a seq be its own index; place 0 stays unused.
        std::vector<bool> seen(last + 1);
        size_t distinct = 0;
        for (const auto& message : messages) {
          // Messages on other topics get 0, which the range check below drops.
          const uint64_t seq = message.topic == topic ? seqOf(message.payload) : 0;
          if (seq >= 1 && seq <= last && !seen[seq]) {
            seen[seq] = true;
            ++distinct;
          }
        }
        // With last 24 and skipped 10, fourteen distinct seqs are enough. Only their number is
        // checked, not which ones are absent.
        return distinct + skipped >= last;
      },
      kGenerous);
}

bool StreamFixture::waitForSeqAtLeast(uint64_t seq) const {
  const std::string topic = readsTopic();
  return subscriber->waitUntil(
      [&](const std::vector<mqtttest::ReceivedMessage>& messages) {
        // Earlier seqs may still be absent; this tells only that the stream has got this far.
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
        // The whole history has to match, in order. One state too many never goes away, so the
        // wait then runs to its end and gives false.
        return states == expected;
      },
      kGenerous);
}

std::string StreamFixture::retainedState(const std::string& clientId) const {
  // Needs a clientId not used before on this broker: a kept session could deliver queued states
  // first, and a broker disconnects a client whose id connects again.
  mqtttest::MqttSubscriber late(broker->port(), statusTopic(), clientId);
  const bool arrived = late.waitUntil(
      [](const std::vector<mqtttest::ReceivedMessage>& messages) { return !messages.empty(); }, kGenerous);
  if (!arrived) return "(none)";
  const mqtttest::ReceivedMessage first = late.messages().front();
  // A state that arrived live is marked, so comparing it with the plain state fails and shows why.
  return first.retained ? first.payload : "(not retained) " + first.payload;
}

bool StreamFixture::waitForLog(const std::string& text, size_t count) const {
  const auto occurrences = [&] {
    const std::string log = streamLog();
    size_t found = 0;
    // Goes on after each match, so matches do not overlap. The text must not be empty, or the
    // search would never advance.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++found;
    return found;
  };
  const auto giveUp = std::chrono::steady_clock::now() + kGenerous;
  // The log is a file written by another process, with nothing to signal a change, so it is read
  // again every 50 ms. The count is checked before the deadline, so text already there succeeds at
  // once.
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
