// A subscriber for tests and benchmarks, over libmosquitto: a persistent
// session (clean session off) subscribed with QoS 1, so that what the
// broker queued for it while it was away still arrives. Keeps every message
// with the time it arrived; tests wait on it with bounds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace mqtttest {

struct ReceivedMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
  std::chrono::system_clock::time_point arrived;
};

// How a subscriber reaches a secured broker: TLS with this CA (none: plain)
// and a user name and password (none: anonymous).
struct SubscriberLogin {
  std::string caFile;
  std::string user;
  std::string password;
};

class MqttSubscriber {
public:
  // Takes each message instead of keeping it (a benchmark's counting).
  using Sink = std::function<void(const ReceivedMessage&)>;

  // Connects to 127.0.0.1:port as clientId and subscribes to topicFilter.
  MqttSubscriber(int port, std::string topicFilter, std::string clientId, Sink sink = {},
                 const SubscriberLogin& login = {});
  ~MqttSubscriber();
  MqttSubscriber(const MqttSubscriber&) = delete;
  MqttSubscriber& operator=(const MqttSubscriber&) = delete;

  // Waits until the broker has confirmed the subscription.
  bool waitUntilSubscribed(std::chrono::milliseconds timeout);
  // Waits until test holds for the messages received so far.
  bool waitUntil(const std::function<bool(const std::vector<ReceivedMessage>&)>& test,
                 std::chrono::milliseconds timeout);
  std::vector<ReceivedMessage> messages() const;
  // The payloads received on one topic, in order.
  std::vector<std::string> payloadsOn(const std::string& topic) const;

private:
  static void onConnect(mosquitto* client, void* self, int result);
  static void onSubscribe(mosquitto* client, void* self, int messageId, int count, const int* grantedQos);
  static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);

  std::string topicFilter_;
  Sink sink_;
  mosquitto* client_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool subscribed_ = false;
  std::vector<ReceivedMessage> messages_;
};

}  // namespace mqtttest
