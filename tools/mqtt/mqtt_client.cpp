// The MQTT client: the queue of messages until their PUBACK, the network
// thread's connections (connect, CONNACK, the messages out, the
// acknowledgements in, the keepalive, DISCONNECT) and the backoff between
// them.
#include "mqtt/mqtt_client.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "mqtt/mqtt_channel.h"
#include "mqtt/mqtt_packets.h"

namespace mqtt {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kKeepaliveSeconds = 30;
constexpr int kConnectTimeoutMs = 10000;
constexpr int kHandshakeTimeoutMs = 10000;
// A broker that takes CONNECT and says nothing for this long is given up.
constexpr auto kConnackWait = std::chrono::seconds(10);
// The longest wait of the network thread; it then looks after the keepalive.
constexpr int kLongestWaitMs = 1000;
// The longest wait while acknowledgements are awaited.
constexpr int kShortOfTheMarkWaitMs = 10;
// How long a stop waits for DISCONNECT to leave.
constexpr auto kDisconnectWait = std::chrono::seconds(2);
constexpr size_t kReadChunk = 16384;
constexpr size_t kIdCount = 65536;  // IDs 1 to 65535; 0 is not one
// The network thread wakes for this many acknowledgements at a time, at
// most: each brings at least a PUBACK's four bytes (more over TLS).
constexpr size_t kAcknowledgementsPerWake = 32;
constexpr size_t kPubackBytes = 4;

// Writes what output holds from sent on: false when the connection failed.
bool writeSome(Channel& channel, std::string& output, size_t& sent, std::string& reason) {
  while (sent < output.size()) {
    const long count = channel.write(output.data() + sent, output.size() - sent);
    if (count < 0) {
      reason = channel.failure();
      return false;
    }
    if (count == 0) return true;
    sent += static_cast<size_t>(count);
  }
  output.clear();
  sent = 0;
  return true;
}

}  // namespace

Client::Client(const ClientSettings& settings, ClientEvents& events)
    : settings_(settings), events_(events), idInUse_(kIdCount, false) {}

Client::~Client() {
  disconnect();
  tcpsocket::close(wakeRead_);
  tcpsocket::close(wakeWrite_);
}

std::unique_ptr<Client> Client::create(const ClientSettings& settings, ClientEvents& events, std::string& error) {
  std::unique_ptr<Client> client(new Client(settings, events));
  if (!settings.caFile.empty()) {
    client->tls_ = TlsContext::create(settings.caFile, settings.certFile, settings.keyFile, error);
    if (!client->tls_) return nullptr;
  }
  if (!tcpsocket::makeWakePair(client->wakeRead_, client->wakeWrite_)) {
    error = "cannot make the MQTT network thread's wake: " + std::generic_category().message(errno);
    return nullptr;
  }
  packets::ConnectFields fields;
  fields.clientId = settings.clientId;
  fields.keepaliveSeconds = kKeepaliveSeconds;
  fields.willTopic = settings.willTopic;
  fields.willPayload = settings.willPayload;
  fields.user = settings.user;
  fields.password = settings.password;
  client->connectPacket_ = packets::connect(fields);
  return client;
}

void Client::start() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (network_.joinable() || stopping_) return;
  network_ = std::thread([this] { run(); });
}

int Client::publish(const std::string& topic, std::string_view payload, bool retain, int* messageId) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (messages_.size() >= kIdCount - 1) return -1;  // every ID is taken
  do {
    lastId_ = lastId_ == kIdCount - 1 ? 1 : lastId_ + 1;
  } while (idInUse_[lastId_]);
  Message message;
  message.id = lastId_;
  if (!packets::appendPublish(message.packet, topic, payload, retain, message.id)) return -1;
  idInUse_[message.id] = true;
  messages_.push_back(std::move(message));
  if (messageId) *messageId = lastId_;
  return 0;
}

void Client::flush() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (wakePending_) return;  // a wake is on its way, and the thread takes the messages after it
    wakePending_ = true;
  }
  const uint8_t wake = 0;
  tcpsocket::sendAll(wakeWrite_, &wake, 1);
}

void Client::disconnect() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  flush();
  if (network_.joinable()) network_.join();
}

bool Client::stopRequested() {
  std::lock_guard<std::mutex> hold(mutex_);
  return stopping_;
}

void Client::waitForWake(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stopping_; });
}

void Client::run() {
  unsigned delay = settings_.reconnectDelayFirst;
  bool answeredOnce = false;  // a broker took CONNECT once: later failures are retried silently
  while (!stopRequested()) {
    std::string reason;
    bool final = false;
    if (std::unique_ptr<Channel> channel = open(reason, final)) {
      bool accepted = false;
      const Session end = serve(*channel, reason, accepted);
      if (accepted) answeredOnce = true;
      if (end == Session::Stopped) {
        events_.disconnected(true, "");
        return;
      }
      if (end == Session::Final) return;  // said as the broker's refusal
      if (accepted) {
        events_.disconnected(false, reason.c_str());
        delay = settings_.reconnectDelayFirst;
      } else if (end == Session::Lost && !answeredOnce) {
        events_.unreachable(reason.c_str());
      }
    } else if (final) {
      events_.untrusted(reason.c_str());
      return;
    } else if (!answeredOnce) {
      events_.unreachable(reason.c_str());
    }
    waitForWake(static_cast<int>(delay) * 1000);
    delay = std::min(delay * 2, settings_.reconnectDelayLongest);
  }
}

std::unique_ptr<Channel> Client::open(std::string& failure, bool& final) {
  tcpsocket::Socket socket = tcpsocket::kNoSocket;
  if (tcpsocket::connect(settings_.host, static_cast<uint16_t>(settings_.port), kConnectTimeoutMs, socket,
                         failure) != 0)
    return nullptr;
  if (!tcpsocket::setNonBlocking(socket)) {
    failure = "cannot make the socket non-blocking: " + std::generic_category().message(errno);
    tcpsocket::close(socket);
    return nullptr;
  }
  if (!tls_) return std::make_unique<Channel>(socket);
  std::unique_ptr<Channel> channel;
  const TlsContext::Handshake handshake =
      tls_->open(socket, settings_.host, kHandshakeTimeoutMs, [this] { return stopRequested(); }, channel, failure);
  if (handshake == TlsContext::Handshake::Done) return channel;
  final = handshake == TlsContext::Handshake::Untrusted;
  tcpsocket::close(socket);
  return nullptr;
}

void Client::takeMessages(std::string& output) {
  while (sentPrefix_ < messages_.size() && (settings_.maxInflight == 0 || inFlight_ < settings_.maxInflight)) {
    Message& message = messages_[sentPrefix_++];
    if (message.acknowledged) continue;
    output += message.packet;
    ++inFlight_;
  }
}

void Client::acknowledge(uint16_t id) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The broker acknowledges in order, so the message is nearly always the first.
  const auto found = std::find_if(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(sentPrefix_),
                                  [id](const Message& message) { return message.id == id; });
  if (found == messages_.begin() + static_cast<std::ptrdiff_t>(sentPrefix_) || found->acknowledged)
    return;  // not one of ours in flight: a late duplicate
  found->acknowledged = true;
  --inFlight_;
  idInUse_[id] = false;
  acknowledgedIds_.push_back(id);
  while (!messages_.empty() && messages_.front().acknowledged) {
    messages_.pop_front();
    --sentPrefix_;
  }
}

// A new connection sends again, in order, every message the last one left
// unacknowledged; those it had sent are marked as duplicates.
void Client::resendUnacknowledged() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (size_t i = 0; i < sentPrefix_; ++i)
    if (!messages_[i].acknowledged) packets::markDuplicate(messages_[i].packet);
  sentPrefix_ = 0;
  inFlight_ = 0;
}

std::optional<Client::Session> Client::takeInput(Channel& channel, std::string& reason, bool& accepted,
                                                  bool& pingOutstanding) {
  // What came before the end still counts: a broker that refuses CONNECT
  // closes the connection right after its CONNACK.
  char chunk[kReadChunk];
  bool ended = false;
  for (;;) {
    const long count = channel.read(chunk, sizeof chunk);
    if (count < 0) ended = true;
    if (count <= 0) break;
    input_.append(chunk, static_cast<size_t>(count));
  }
  size_t at = 0;
  std::optional<Session> end;
  while (!end) {
    packets::Incoming packet;
    const long size = packets::nextPacket(std::string_view(input_).substr(at), packet);
    if (size == 0) break;
    if (size < 0) {
      reason = "the broker sent a malformed packet";
      end = Session::Lost;
      break;
    }
    at += static_cast<size_t>(size);
    switch (packet.type) {
      case packets::kConnack: {
        const int code = packets::connackCode(packet.body);
        if (code == 0 && !accepted) {
          accepted = true;
          resendUnacknowledged();
          events_.connected();
          break;
        }
        reason = code < 0 ? "the broker sent a malformed CONNACK" : packets::connackText(code);
        if (code <= 0) {
          end = Session::Lost;
          break;
        }
        const bool final = code == packets::kBadUserNameOrPassword || code == packets::kNotAuthorised;
        events_.refused(reason.c_str(), final);
        end = final ? Session::Final : Session::Refused;
        break;
      }
      case packets::kPuback: {
        const long id = packets::pubackId(packet.body);
        if (id > 0) acknowledge(static_cast<uint16_t>(id));
        break;
      }
      case packets::kPingresp:
        pingOutstanding = false;
        break;
      default:  // nothing else is ours to handle
        break;
    }
  }
  input_.erase(0, at);
  for (const int id : acknowledgedIds_) events_.published(id);
  acknowledgedIds_.clear();
  if (!end && ended) {
    reason = channel.failure();
    end = Session::Lost;
  }
  return end;
}

Client::Session Client::serve(Channel& channel, std::string& reason, bool& accepted) {
  input_.clear();
  std::string output = connectPacket_;
  size_t sent = 0;
  bool pingOutstanding = false;
  const Clock::time_point connectSent = Clock::now();
  Clock::time_point lastOutput = connectSent;
  Clock::time_point pingSent = connectSent;
  const auto keepalive = std::chrono::seconds(kKeepaliveSeconds);
  int inputThreshold = 1;
  for (;;) {
    bool stop = false;
    size_t awaited = 0;  // acknowledgements
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop = stopping_;
      if (accepted && !stop) takeMessages(output);
      awaited = inFlight_;
    }
    if (stop) {
      if (accepted) {
        // DISCONNECT has the broker drop the will.
        output.append(packets::disconnect());
        const Clock::time_point giveUp = Clock::now() + kDisconnectWait;
        while (writeSome(channel, output, sent, reason) && !output.empty() && Clock::now() < giveUp) {
          tcpsocket::Traffic traffic;
          tcpsocket::waitForTraffic(channel.socket(), true, tcpsocket::kNoSocket, traffic, kLongestWaitMs / 10);
        }
      }
      return Session::Stopped;
    }
    const bool hadOutput = !output.empty();
    if (!writeSome(channel, output, sent, reason)) return Session::Lost;
    if (hadOutput && output.empty()) lastOutput = Clock::now();

    // A wait returns for a run of acknowledgements rather than for each; for
    // anything else only the first byte is sure to come. A run that stops
    // short of the mark (the tail of a TLS record may be all that is left)
    // is taken after a short wait.
    const int threshold =
        accepted && !pingOutstanding && awaited > 0
            ? static_cast<int>(std::min(awaited, kAcknowledgementsPerWake) * kPubackBytes)
            : 1;
    if (threshold != inputThreshold) {
      tcpsocket::setInputThreshold(channel.socket(), threshold);
      inputThreshold = threshold;
    }
    if (!channel.holdsInput()) {
      tcpsocket::Traffic traffic;
      if (tcpsocket::waitForTraffic(channel.socket(), channel.wantsRoom(!output.empty()), wakeRead_, traffic,
                                    threshold > 1 ? kShortOfTheMarkWaitMs : kLongestWaitMs) < 0) {
        reason = "cannot wait for the broker: " + std::generic_category().message(errno);
        return Session::Lost;
      }
      if (traffic.woken) {
        uint8_t wakes[64];
        tcpsocket::receive(wakeRead_, wakes, sizeof wakes);
        std::lock_guard<std::mutex> hold(mutex_);
        wakePending_ = false;
      }
    }
    if (const std::optional<Session> end = takeInput(channel, reason, accepted, pingOutstanding)) return *end;

    const Clock::time_point now = Clock::now();
    if (!accepted && now - connectSent > kConnackWait) {
      reason = "the broker did not answer CONNECT";
      return Session::Lost;
    }
    if (pingOutstanding && now - pingSent > keepalive) {
      reason = "the broker did not answer PINGREQ";
      return Session::Lost;
    }
    if (accepted && !pingOutstanding && output.empty() && now - lastOutput >= keepalive) {
      output.append(packets::pingRequest());
      pingOutstanding = true;
      pingSent = now;
    }
  }
}

}  // namespace mqtt
