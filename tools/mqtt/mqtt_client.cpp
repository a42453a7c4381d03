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
// How long the TLS network loop waits for the socket at a time.
constexpr int kTlsLoopWaitMs = 100;

constexpr int kVerifyPeer = 1;  // OpenSSL's SSL_VERIFY_PEER
// CONNACK codes of MQTT 3.1.1 that no retry can mend.
constexpr int kBadUserNameOrPassword = 4;
constexpr int kNotAuthorised = 5;

Client& clientOf(void* userdata) { return *static_cast<Client*>(userdata); }

extern "C" void onConnect(mosquitto*, void* userdata, int result) { clientOf(userdata).handleConnack(result); }

extern "C" void onDisconnect(mosquitto*, void* userdata, int result) { clientOf(userdata).handleDisconnect(result); }

extern "C" void onPublish(mosquitto*, void* userdata, int messageId) {
  clientOf(userdata).handlePublished(messageId);
}

extern "C" void onLog(mosquitto*, void* userdata, int level, const char* text) {
  if (level == MOSQ_LOG_ERR) clientOf(userdata).noteLibraryError(text);
}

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
  client->client_.reset(mosquitto_new(settings.clientId.c_str(), true, client.get()));
  mosquitto* handle = client->client_.get();
  if (!handle) {
    error = "cannot create an MQTT client: " + std::generic_category().message(errno);
    return nullptr;
  }
  mosquitto_connect_callback_set(handle, onConnect);
  mosquitto_disconnect_callback_set(handle, onDisconnect);
  mosquitto_publish_callback_set(handle, onPublish);
  mosquitto_log_callback_set(handle, onLog);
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
  if (!settings.caFile.empty()) {
    const char* certFile = settings.certFile.empty() ? nullptr : settings.certFile.c_str();
    const char* keyFile = settings.keyFile.empty() ? nullptr : settings.keyFile.c_str();
    int tls = mosquitto_tls_set(handle, settings.caFile.c_str(), nullptr, certFile, keyFile, nullptr);
    if (tls == MOSQ_ERR_SUCCESS) tls = mosquitto_tls_opts_set(handle, kVerifyPeer, nullptr, nullptr);
    if (tls == MOSQ_ERR_SUCCESS) tls = mosquitto_tls_insecure_set(handle, false);  // the host name is checked
    if (tls != MOSQ_ERR_SUCCESS) {
      error = "cannot set up TLS with " + settings.caFile + ": " + client->libraryErrorOr(errorText(tls));
      return nullptr;
    }
  }
  if (!settings.user.empty()) {
    const char* password = settings.password.empty() ? nullptr : settings.password.c_str();
    const int credentials = mosquitto_username_pw_set(handle, settings.user.c_str(), password);
    if (credentials != MOSQ_ERR_SUCCESS) {
      error = "cannot set the MQTT user name: " + std::string(errorText(credentials));
      return nullptr;
    }
  }
  return client;
}

void Client::start() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (connector_.joinable() || stopping_) return;
  connector_ = std::thread([this] { connectUntilAnswered(); });
}

void Client::handleConnack(int result) {
  if (result == 0) {
    events_.connected();
    return;
  }
  const bool final = result == kBadUserNameOrPassword || result == kNotAuthorised;
  if (final) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (finalFailure_) return;  // said once; the caller ends the client
    finalFailure_ = true;
  }
  events_.refused(mosquitto_connack_string(result), final);
}

void Client::handleDisconnect(int result) { events_.disconnected(result == 0, errorText(result)); }

// A certificate that does not verify (ours or the broker's, or the broker's
// host name) shows only in libmosquitto's log when the handshake runs on its
// network thread; no retry can mend it. No libmosquitto call here: the log
// callback runs under libmosquitto's log lock.
void Client::noteLibraryError(const char* text) {
  const std::string_view error(text);
  const bool untrusted = (error.starts_with("OpenSSL Error") && (error.find("certificate") != std::string_view::npos ||
                                                                 error.find("unknown ca") != std::string_view::npos)) ||
                         error.find("host name verification failed") != std::string_view::npos;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    lastLibraryError_ = text;
    if (!untrusted || finalFailure_) return;
    finalFailure_ = true;
  }
  events_.untrusted(text);
}

std::string Client::libraryErrorOr(const char* otherwise) {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastLibraryError_.empty() ? otherwise : lastLibraryError_;
}

// Once connect_async has gone through, libmosquitto's network thread owns the
// connection and reconnects it after any loss.
void Client::connectUntilAnswered() {
  unsigned delay = settings_.reconnectDelayFirst;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    // With TLS the first handshake runs here, blocking: on libmosquitto's
    // network thread it now and then stalls until the keepalive ends it, and
    // a certificate that does not verify would go unsaid that long.
    const int result =
        settings_.caFile.empty()
            ? mosquitto_connect_async(client_.get(), settings_.host.c_str(), settings_.port, kKeepaliveSeconds)
            : mosquitto_connect(client_.get(), settings_.host.c_str(), settings_.port, kKeepaliveSeconds);
    const std::string reason = errorText(result);
    if (result == MOSQ_ERR_TLS || result == MOSQ_ERR_TLS_HANDSHAKE) {
      const std::string why = libraryErrorOr(reason.c_str());
      lock.lock();
      if (finalFailure_) return;
      finalFailure_ = true;
      lock.unlock();
      events_.untrusted(why.c_str());
      return;
    }
    lock.lock();
    if (result == MOSQ_ERR_SUCCESS) {
      if (settings_.caFile.empty()) {
        loopRunning_ = mosquitto_loop_start(client_.get()) == MOSQ_ERR_SUCCESS;
      } else {
        mosquitto_threaded_set(client_.get(), true);
        tlsNetwork_ = std::thread([this] { runTlsNetwork(); });
        loopRunning_ = true;
      }
      if (!loopRunning_) events_.unreachable("the MQTT network thread cannot be started");
      return;
    }
    events_.unreachable(reason.c_str());
    changed_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_; });
    delay = std::min(delay * 2, settings_.reconnectDelayLongest);
  }
}

// libmosquitto's own network thread waits only for the socket, and over TLS
// a packet already in OpenSSL's buffer (now and then the CONNACK) would wait
// there until the keepalive. This loop also reads after every wait, and
// reconnects with the same backoff as libmosquitto's.
void Client::runTlsNetwork() {
  unsigned delay = settings_.reconnectDelayFirst;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    int result = mosquitto_loop(client_.get(), kTlsLoopWaitMs, 1);
    if (result == MOSQ_ERR_SUCCESS) result = mosquitto_loop_read(client_.get(), 1);
    lock.lock();
    if (result == MOSQ_ERR_SUCCESS) {
      delay = settings_.reconnectDelayFirst;
      continue;
    }
    if (stopping_ || finalFailure_) break;
    changed_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_; });
    delay = std::min(delay * 2, settings_.reconnectDelayLongest);
    if (stopping_) break;
    lock.unlock();
    mosquitto_reconnect(client_.get());
    lock.lock();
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
    bool final = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      final = finalFailure_;
    }
    mosquitto_disconnect(client_.get());
    if (tlsNetwork_.joinable()) {
      tlsNetwork_.join();
    } else {
      // After a final failure the network thread may sleep out a reconnect delay.
      mosquitto_loop_stop(client_.get(), final);
    }
    loopRunning_ = false;
  }
}

}  // namespace mqtt
