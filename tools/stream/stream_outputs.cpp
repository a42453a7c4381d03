// Standard output and the MQTT broker as outputs of the read pipe.
#include "stream/stream_outputs.h"

#include <unistd.h>

#include <cstdio>

#include "stream/stream_report.h"

namespace stream {
namespace {

// Room in the client's window for the state and stats messages beside the reads.
constexpr unsigned kStateRoom = 8;

}  // namespace

// The return after the switch serves a value outside the enumerators. With no default case, a
// compiler can still warn of a state left out.
const char* stateText(StreamState state) {
  switch (state) {
    case StreamState::Online: return "online";
    case StreamState::ReaderLost: return "reader-lost";
    case StreamState::Offline: return "offline";
  }
  return "offline";
}

// Acknowledged at once, so the pipe takes the line off its window itself and no acknowledged()
// call follows. Refused makes the pipe queue the read again and retry later.
ReadOutput::Sent StdoutOutput::send(std::string_view payload) {
  std::fwrite(payload.data(), 1, payload.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? Sent::Acknowledged : Sent::Refused;
}

MqttOutput::MqttOutput(const MqttTarget& target, ReadPipe& pipe)
    : brokerText_(target.host + ":" + std::to_string(target.port)),
      readsTopic_(target.topicPrefix + "/" + target.readerName + "/reads"),
      statusTopic_(target.topicPrefix + "/" + target.readerName + "/status"),
      statsTopic_(target.topicPrefix + "/" + target.readerName + "/stats"),
      pipe_(pipe) {}

MqttOutput::~MqttOutput() { disconnect(); }

std::unique_ptr<MqttOutput> MqttOutput::create(const MqttTarget& target, ReadPipe& pipe, std::string& error) {
  // The constructor is private, so make_unique cannot reach it. The output exists before the
  // client because the client reports its events to it.
  std::unique_ptr<MqttOutput> output(new MqttOutput(target, pipe));
  mqtt::ClientSettings settings;
  // The process ID keeps two streams of one reader on a host apart: a broker ends the older
  // connection when a client ID appears twice.
  settings.clientId = "veltrane-" + target.readerName + "-" + std::to_string(::getpid());
  settings.host = target.host;
  settings.port = target.port;
  // The will uses the status topic, so after an unclean loss the broker itself replaces "online"
  // with "offline".
  settings.willTopic = output->statusTopic_;
  settings.willPayload = stateText(StreamState::Offline);
  settings.maxInflight = target.window + kStateRoom;
  settings.caFile = target.caFile;
  settings.certFile = target.certFile;
  settings.keyFile = target.keyFile;
  settings.user = target.user;
  settings.password = target.password;
  settings.keepaliveSeconds = target.keepaliveSeconds;
  output->client_ = mqtt::Client::create(settings, *output, error);
  if (!output->client_) return nullptr;
  return output;
}

void MqttOutput::start() { client_->start(); }

ReadOutput::Sent MqttOutput::send(std::string_view payload) {
  // No message ID is asked for here: published() takes an ID it finds in neither pending set for a
  // read's.
  return client_->publish(readsTopic_, payload, false, nullptr) == 0 ? Sent::Pending : Sent::Refused;
}

void MqttOutput::flush() { client_->flush(); }

// The caller holds stateMutex_, which published() also takes, so an acknowledgement coming in on
// another thread waits until the ID is in the set. A refused publish leaves no ID, and connected()
// then sends state_ again.
void MqttOutput::publishStateLocked() {
  int messageId = 0;
  if (client_->publish(statusTopic_, stateText(state_), true, &messageId) == 0) pendingStates_.insert(messageId);
  client_->flush();
}

void MqttOutput::publishState(StreamState state) {
  std::lock_guard<std::mutex> hold(stateMutex_);
  state_ = state;
  stateChosen_ = true;
  publishStateLocked();
}

// Unlike a state, refused stats are not kept for another try.
void MqttOutput::publishStats(std::string_view payload) {
  std::lock_guard<std::mutex> hold(stateMutex_);
  int messageId = 0;
  if (client_->publish(statsTopic_, payload, true, &messageId) == 0) pendingStats_.insert(messageId);
  client_->flush();
}

bool MqttOutput::waitForStates(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(stateMutex_);
  // The wait also ends when the connection is lost, so the set is checked again: a state still
  // pending then gives false.
  return stateAcknowledged_.wait_until(lock, deadline, [this] { return pendingStates_.empty() || !isConnected_; }) &&
         pendingStates_.empty();
}

void MqttOutput::disconnect() {
  // client_ is null when create() failed and the destructor runs.
  if (client_) client_->disconnect();
}

void MqttOutput::connected() {
  report("NOTICE: MQTT broker %s connected", brokerText_.c_str());
  {
    std::lock_guard<std::mutex> hold(stateMutex_);
    isConnected_ = true;
    // A state still in flight goes out again by itself; one that was refused
    // before the first connection, or acknowledged by a broker that may have
    // restarted without it, is published again.
    if (stateChosen_ && pendingStates_.empty()) publishStateLocked();
  }
  // Called after stateMutex_ is released, so the pipe's mutex is never taken while this one is
  // held.
  pipe_.outputReady();
}

void MqttOutput::refused(const char* reason, bool final) {
  report("%s: MQTT broker %s refused the connection: %s", final ? "ERROR" : "WARNING", brokerText_.c_str(),
         reason);
  // Only a final refusal is kept for finalFailure(); others are just reported.
  if (!final) return;
  std::lock_guard<std::mutex> hold(failureMutex_);
  finalFailure_ = std::string("the broker refused the connection: ") + reason;
}

void MqttOutput::untrusted(const char* reason) {
  report("ERROR: MQTT broker %s: TLS failed: %s", brokerText_.c_str(), reason);
  std::lock_guard<std::mutex> hold(failureMutex_);
  finalFailure_ = std::string("TLS failed: ") + reason;
}

std::string MqttOutput::finalFailure() const {
  std::lock_guard<std::mutex> hold(failureMutex_);
  return finalFailure_;
}

void MqttOutput::unreachable(const char* reason) {
  report("WARNING: MQTT broker %s unreachable (%s); trying again", brokerText_.c_str(), reason);
}

void MqttOutput::disconnected(bool expected, const char* reason) {
  {
    std::lock_guard<std::mutex> hold(stateMutex_);
    isConnected_ = false;
  }
  // Wakes waitForStates(), which would otherwise sleep until its deadline. The pending IDs stay.
  stateAcknowledged_.notify_all();
  if (!expected) report("WARNING: MQTT broker %s lost (%s); reconnecting", brokerText_.c_str(), reason);
}

void MqttOutput::ignored(const char* what) {
  report("WARNING: MQTT broker %s %s; ignored", brokerText_.c_str(), what);
}

// States and stats must return before the last line: passing their acknowledgement on would free a
// place in the pipe's window and count a read as delivered while it is still in flight.
void MqttOutput::published(int messageId) {
  {
    std::lock_guard<std::mutex> hold(stateMutex_);
    if (pendingStates_.erase(messageId) != 0) {
      if (pendingStates_.empty()) stateAcknowledged_.notify_all();
      return;
    }
    if (pendingStats_.erase(messageId) != 0) return;
  }
  pipe_.acknowledged();
}

}  // namespace stream
