// The libmosquitto client: set-up, the connect attempts before the first
// answer, publishing, and the callbacks that hand libmosquitto's events on.
#include "mqtt/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace mqtt {
namespace {

constexpr int kQos1 = 1;
constexpr int kKeepaliveSeconds = 30;

ClientEvents& eventsOf(void* userdata) { return *static_cast<ClientEvents*>(userdata); }

extern "C" void onConnect(mosquitto*, void* userdata, int result) {
  if (result == 0) eventsOf(userdata).connected();
  else eventsOf(userdata).refused(mosquitto_connack_string(result));
}

extern "C" void onDisconnect(mosquitto*, void* userdata, int result) {
  eventsOf(userdata).disconnected(result == 0, Client::errorText(result));
}

extern "C" void onPublish(mosquitto*, void* userdata, int messageId) { eventsOf(userdata).published(messageId); }

}  // namespace

bool clientAvailable() { return true; }

void Client::Destroy::operator()(mosquitto* client) const { mosquitto_destroy(client); }

const char* Client::errorText(int code) {
  if (code == MOSQ_ERR_ERRNO) {
    // The text of errno as it is now, kept per thread.
    thread_local std::string text;
    text = std::generic_category().message(errno);
    return text.c_str();
  }
  return mosquitto_strerror(code);
}

Client::Client(const ClientSettings& settings, ClientEvents& events) : settings_(settings), events_(events) {
  mosquitto_lib_init();
}

Client::~Client() {
  disconnect();
  client_.reset();
  mosquitto_lib_cleanup();
}

std::unique_ptr<Client> Client::create(const ClientSettings& settings, ClientEvents& events, std::string& error) {
  std::unique_ptr<Client> client(new Client(settings, events));
  client->client_.reset(mosquitto_new(settings.clientId.c_str(), true, &events));
  mosquitto* handle = client->client_.get();
  if (!handle) {
    error = "cannot create an MQTT client: " + std::generic_category().message(errno);
    return nullptr;
  }
  mosquitto_connect_callback_set(handle, onConnect);
  mosquitto_disconnect_callback_set(handle, onDisconnect);
  mosquitto_publish_callback_set(handle, onPublish);
  mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_int_option(handle, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_int_option(handle, MOSQ_OPT_SEND_MAXIMUM, static_cast<int>(settings.maxInflight));
  mosquitto_reconnect_delay_set(handle, settings.reconnectDelayFirst, settings.reconnectDelayLongest, true);
  const int will = mosquitto_will_set(handle, settings.willTopic.c_str(), static_cast<int>(settings.willPayload.size()),
                                      settings.willPayload.data(), kQos1, true);
  if (will != MOSQ_ERR_SUCCESS) {
    error = "cannot set the MQTT will on " + settings.willTopic + ": " + errorText(will);
    return nullptr;
  }
  return client;
}

void Client::start() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (connector_.joinable() || stopping_) return;
  connector_ = std::thread([this] { connectUntilAnswered(); });
}

// Once connect_async has gone through, libmosquitto's network thread owns the
// connection and reconnects it after any loss.
void Client::connectUntilAnswered() {
  unsigned delay = settings_.reconnectDelayFirst;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const int result =
        mosquitto_connect_async(client_.get(), settings_.host.c_str(), settings_.port, kKeepaliveSeconds);
    const char* reason = errorText(result);
    lock.lock();
    if (result == MOSQ_ERR_SUCCESS) {
      loopRunning_ = mosquitto_loop_start(client_.get()) == MOSQ_ERR_SUCCESS;
      if (!loopRunning_) events_.unreachable("the MQTT network thread cannot be started");
      return;
    }
    events_.unreachable(reason);
    changed_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_; });
    delay = std::min(delay * 2, settings_.reconnectDelayLongest);
  }
}

// libmosquitto queues a QoS 1 message before it tries to send it; without a
// connection the send fails with MOSQ_ERR_NO_CONN, yet the message stays
// queued and goes out once connected. Only the other failures mean that
// libmosquitto did not take it.
int Client::publish(const std::string& topic, std::string_view payload, bool retain, int* messageId) {
  const int result = mosquitto_publish(client_.get(), messageId, topic.c_str(), static_cast<int>(payload.size()),
                                       payload.data(), kQos1, retain);
  return result == MOSQ_ERR_NO_CONN ? MOSQ_ERR_SUCCESS : result;
}

void Client::disconnect() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (connector_.joinable()) connector_.join();
  if (loopRunning_) {
    mosquitto_disconnect(client_.get());
    mosquitto_loop_stop(client_.get(), false);
    loopRunning_ = false;
  }
}

}  // namespace mqtt
