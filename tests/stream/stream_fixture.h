// The fixture of the stream's end-to-end tests: the LLRP reader simulator on
// a loopback address of the test's own, a real Mosquitto broker on a free
// port, a persistent subscriber, and `veltrane-cli stream` run as a
// subprocess. What the simulator sent is kept read by read (from its message
// log), so a test can compare every published read with the one sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/temporary_folder.h"
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "sim/simulator.h"
#include "subprocess.h"

namespace streamtest {

// Loaded machines and sanitizer builds: every wait is bounded, generously.
inline constexpr auto kGenerous = std::chrono::milliseconds(60000);

// One TagReportData the simulator sent, as the stream is to emit it.
struct SentRead {
  std::string epc;  // upper-case hexadecimal, no blanks
  int antenna = 0;
  int rssi = 0;
  std::string time;  // FirstSeenTimestampUTC as ISO 8601 with microseconds
};

// One read as the stream emitted it, parsed from the exact payload form.
struct EmittedRead {
  std::string reader;
  uint64_t seq = 0;
  std::string epc;
  int antenna = 0;
  int rssi = 0;
  std::string time;
};
std::optional<EmittedRead> parseRead(const std::string& payload);

// Two tags in reach of all four antennas.
std::vector<sim::Tag> tagsInView();

class StreamFixture : public ::testing::Test {
protected:
  ~StreamFixture() override;

  void startSimulator(const std::string& address, double reportRate = 0,
                      std::vector<sim::Tag> tags = tagsInView());
  void startBroker();
  // A persistent subscriber to everything under veltrane/ADDRESS/.
  void subscribe();
  // The three above; a test asserts that none failed.
  void startReaderBrokerAndSubscriber(const std::string& address, double reportRate = 0,
                                      std::vector<sim::Tag> tags = tagsInView());
  // veltrane-cli stream --host ADDRESS [--mqtt BROKER] and more arguments.
  void startStream(std::vector<std::string> arguments, bool toBroker = true);
  // SIGTERM, then the exit status.
  int stopStream();

  std::string readsTopic() const { return "veltrane/" + address + "/reads"; }
  std::string statusTopic() const { return "veltrane/" + address + "/status"; }

  size_t sentReadCount() const;
  std::vector<SentRead> sentReads() const;
  // Waits until the simulator has sent at least count reads.
  bool waitForSentReads(size_t count) const;

  // The reads the subscriber received, in order of arrival (with any
  // duplicate QoS 1 brings).
  std::vector<EmittedRead> receivedReads() const;
  std::vector<std::string> states() const { return subscriber->payloadsOn(statusTopic()); }
  bool waitForReadCount(size_t count) const;
  // Waits until the subscriber holds every seq from 1 to last, but those in skipped.
  bool waitForSeqs(uint64_t last, size_t skipped = 0) const;
  // Waits until a read with this seq or a later one has arrived.
  bool waitForSeqAtLeast(uint64_t seq) const;
  bool waitForStates(const std::vector<std::string>& expected) const;
  // The state a subscriber that comes now finds: the retained message.
  std::string retainedState(const std::string& clientId) const;

  // The stream's event log and standard error.
  std::string streamLog() const { return streamFolder.read("log.txt"); }
  std::string streamErrors() const { return stream ? stream->errors() : std::string(); }
  // Waits until the stream's log holds text at least count times.
  bool waitForLog(const std::string& text, size_t count = 1) const;
  // The message types the simulator received, in order.
  std::vector<uint16_t> receivedTypes() const;

  std::string address;
  TemporaryFolder streamFolder;
  TemporaryFolder brokerFolder;
  std::unique_ptr<sim::Simulator> simulator;
  std::unique_ptr<mqtttest::MqttBroker> broker;
  std::unique_ptr<mqtttest::MqttSubscriber> subscriber;
  std::unique_ptr<testtools::Subprocess> stream;

private:
  void takeSimulatorLog(const std::string& text);

  mutable std::mutex sentMutex_;
  mutable std::condition_variable sentChanged_;
  std::vector<SentRead> sent_;
};

// The seqs of reads, without duplicates.
std::set<uint64_t> seqsOf(const std::vector<EmittedRead>& reads);

}  // namespace streamtest
