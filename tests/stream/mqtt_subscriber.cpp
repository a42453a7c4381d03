// The test subscriber: libmosquitto's network thread, re-subscribing on every
// connection, and the list of messages under a lock.
#include "mqtt_subscriber.h"

#include <mosquitto.h>

namespace mqtttest {
namespace {

constexpr int kKeepaliveSeconds = 30;
constexpr int kQos1 = 1;
// Brokers stopped in a test come back within seconds: try often.
constexpr unsigned kReconnectDelaySeconds = 1;
// Unacknowledged messages the broker may send at a time (MQTT 5's receive maximum).
constexpr int kReceiveMaximum = 1000;

}  // namespace

MqttSubscriber::MqttSubscriber(int port, std::string topicFilter, std::string clientId, Sink sink,
                               const SubscriberLogin& login)
    : topicFilter_(std::move(topicFilter)), sink_(std::move(sink)) {
  // Pairs with mosquitto_lib_cleanup in the destructor, which runs even when mosquitto_new fails
  // and client_ stays null.
  mosquitto_lib_init();
  // The false keeps the session on the broker between connections. Passing this makes it the self
  // argument of the static callbacks.
  client_ = mosquitto_new(clientId.c_str(), false, this);
  if (!client_) return;
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_int_option(client_, MOSQ_OPT_RECEIVE_MAXIMUM, kReceiveMaximum);
  mosquitto_reconnect_delay_set(client_, kReconnectDelaySeconds, kReconnectDelaySeconds, false);
  // The callbacks are in place before the network thread starts, so the first connection already
  // finds them.
  mosquitto_connect_callback_set(client_, onConnect);
  mosquitto_subscribe_callback_set(client_, onSubscribe);
  mosquitto_message_callback_set(client_, onMessage);
  if (!login.caFile.empty()) mosquitto_tls_set(client_, login.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
  if (!login.user.empty()) mosquitto_username_pw_set(client_, login.user.c_str(), login.password.c_str());
  mosquitto_connect(client_, "127.0.0.1", port, kKeepaliveSeconds);
  // From here the callbacks run on libmosquitto's thread. The constructor does not wait for the
  // subscription; waitUntilSubscribed does.
  mosquitto_loop_start(client_);
}

MqttSubscriber::~MqttSubscriber() {
  if (client_) {
    // The order matters: loop_stop without force joins the network thread, which ends only after a
    // disconnect. Once it is joined, no callback can touch this object and the client can be
    // destroyed.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }
  mosquitto_lib_cleanup();
}

void MqttSubscriber::onConnect(mosquitto* client, void* self, int result) {
  if (result != 0) return;
  // A persistent session may already hold this subscription; asking again also covers a broker
  // that came back without its sessions.
  mosquitto_subscribe(client, nullptr, static_cast<MqttSubscriber*>(self)->topicFilter_.c_str(), kQos1);
}

void MqttSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* subscriber = static_cast<MqttSubscriber*>(self);
  {
    std::lock_guard<std::mutex> hold(subscriber->mutex_);
    // Nothing sets this back to false, so after a reconnect waitUntilSubscribed returns at once.
    subscriber->subscribed_ = true;
  }
  subscriber->changed_.notify_all();
}

void MqttSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* subscriber = static_cast<MqttSubscriber*>(self);
  ReceivedMessage received;
  received.arrived = std::chrono::system_clock::now();
  received.topic = message->topic;
  // The message belongs to libmosquitto and is freed after the callback, hence the copy. The
  // length is taken from payloadlen because a payload need not end in a null.
  received.payload.assign(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen));
  received.retained = message->retain;
  // A sink runs on the network thread without the lock, and messages_ stays empty, so waitUntil
  // and messages() see nothing then.
  if (subscriber->sink_) {
    subscriber->sink_(received);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(subscriber->mutex_);
    subscriber->messages_.push_back(std::move(received));
  }
  subscriber->changed_.notify_all();
}

bool MqttSubscriber::waitUntilSubscribed(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return subscribed_; });
}

bool MqttSubscriber::waitUntil(const std::function<bool(const std::vector<ReceivedMessage>&)>& test,
                               std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The test runs with mutex_ held: it must look only at the vector it is given, since calling
  // messages() or payloadsOn() from it would deadlock. False means the time ran out.
  return changed_.wait_for(lock, timeout, [&] { return test(messages_); });
}

std::vector<ReceivedMessage> MqttSubscriber::messages() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return messages_;
}

std::vector<std::string> MqttSubscriber::payloadsOn(const std::string& topic) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> payloads;
  for (const ReceivedMessage& message : messages_)
    if (message.topic == topic) payloads.push_back(message.payload);
  return payloads;
}

}  // namespace mqtttest
