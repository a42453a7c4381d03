// Where the stream's reads and states go: JSON lines on standard output, or
// an MQTT broker (reads with QoS 1 to PREFIX/NAME/reads, the state retained
// to PREFIX/NAME/status, "offline" as the last will, the counts retained to
// PREFIX/NAME/stats).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <set>
#include <string>

#include "mqtt/mqtt_client.h"
#include "stream/read_pipe.h"

namespace stream {

enum class StreamState { Online, ReaderLost, Offline };
const char* stateText(StreamState state);

// One line per read, flushed, so a reader of the pipe sees each read at once.
class StdoutOutput : public ReadOutput {
public:
  Sent send(std::string_view payload) override;
};

struct MqttTarget {
  std::string host;
  int port = 1883;
  std::string topicPrefix;
  std::string readerName;
  unsigned window = 0;  // reads in flight at most
  std::string caFile;  // TLS when set
  std::string certFile;
  std::string keyFile;
  std::string user;
  std::string password;
  unsigned keepaliveSeconds = 30;
};

class MqttOutput : public ReadOutput, private mqtt::ClientEvents {
public:
  // Null with a reason in error when the client cannot be set up.
  static std::unique_ptr<MqttOutput> create(const MqttTarget& target, ReadPipe& pipe, std::string& error);
  ~MqttOutput() override;

  // Starts connecting to the broker.
  void start();
  // A read's message is queued; flush() sends those queued.
  Sent send(std::string_view payload) override;
  void flush() override;

  // Publishes the state, retained. On every connection the state is
  // published again unless it is still in flight, so a broker that lost it
  // (restarted without persistence) has it back.
  void publishState(StreamState state);
  // Publishes the stream's counts, retained, to PREFIX/NAME/stats; while no
  // broker is connected it waits in the client like a read.
  void publishStats(std::string_view payload);
  // Waits until every state published has been acknowledged, or until
  // deadline; true when none is left. Returns at once while no broker is
  // connected.
  bool waitForStates(std::chrono::steady_clock::time_point deadline);
  // Ends the connection cleanly (no will).
  void disconnect();
  // Why the broker can never be used (it refused who we are, or its
  // certificate does not verify); empty while it still can.
  std::string finalFailure() const;

  const std::string& readsTopic() const { return readsTopic_; }
  const std::string& statusTopic() const { return statusTopic_; }

private:
  MqttOutput(const MqttTarget& target, ReadPipe& pipe);
  void publishStateLocked();

  void connected() override;
  void refused(const char* reason, bool final) override;
  void untrusted(const char* reason) override;
  void unreachable(const char* reason) override;
  void disconnected(bool expected, const char* reason) override;
  void published(int messageId) override;
  void ignored(const char* what) override;

  const std::string brokerText_;
  const std::string readsTopic_;
  const std::string statusTopic_;
  const std::string statsTopic_;
  ReadPipe& pipe_;
  std::unique_ptr<mqtt::Client> client_;

  // States: the one to show, and the message IDs of those not yet
  // acknowledged. Held while a state is published, so that its PUBACK is
  // never taken for a read's.
  std::mutex stateMutex_;
  std::condition_variable stateAcknowledged_;
  StreamState state_ = StreamState::Offline;
  bool stateChosen_ = false;
  bool isConnected_ = false;
  std::set<int> pendingStates_;
  std::set<int> pendingStats_;  // under stateMutex_ too

  mutable std::mutex failureMutex_;
  std::string finalFailure_;
};

}  // namespace stream
