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

constexpr int kConnectTimeoutMs = 10000;
constexpr int kHandshakeTimeoutMs = 10000;
// A broker that takes CONNECT and says nothing for this long is given up.
constexpr auto kConnackWait = std::chrono::seconds(10);
// The longest wait of the network thread; it then looks after the
// keepalive, at least four times an interval.
constexpr int kLongestWaitMs = 1000;
constexpr unsigned kLongestKeepaliveSeconds = 65535;
// The longest wait while acknowledgements are awaited.
constexpr int kShortOfTheMarkWaitMs = 10;
// How long a stop waits for DISCONNECT to leave.
constexpr auto kDisconnectWait = std::chrono::seconds(2);
constexpr size_t kReadChunk = 16384;
// Reads a turn at most, so that a broker that floods the client cannot hold
// its thread (each read's packets are handled before the next).
constexpr int kReadsPerTurn = 16;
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
  for (const auto& [text, name] : {std::pair{&settings.clientId, "client ID"}, {&settings.willTopic, "will topic"},
                                   {&settings.willPayload, "will"}, {&settings.user, "user name"},
                                   {&settings.password, "password"}}) {
    if (!packets::fitsString(*text)) {
      error = std::string("the MQTT ") + name + " is " + std::to_string(text->size()) +
              " bytes long; MQTT carries at most 65535";
      return nullptr;
    }
  }
  if (settings.keepaliveSeconds == 0 || settings.keepaliveSeconds > kLongestKeepaliveSeconds) {
    error = "the MQTT keepalive must be 1 to 65535 seconds";
    return nullptr;
  }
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
  fields.keepaliveSeconds = static_cast<uint16_t>(settings.keepaliveSeconds);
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
      Link link;
      const Session end = serve(*channel, reason, link);
      if (link.accepted) answeredOnce = true;
      if (end == Session::Stopped) {
        events_.disconnected(true, "");
        return;
      }
      if (end == Session::Final) return;  // said as the broker's refusal
      if (link.accepted || end == Session::Broken) {
        events_.disconnected(false, reason.c_str());
        if (link.accepted) delay = settings_.reconnectDelayFirst;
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
  if (settings_.openChannel) return settings_.openChannel(failure, final);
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

bool Client::acknowledge(uint16_t id) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The broker acknowledges in order, so the message is nearly always the first.
  const auto found = std::find_if(messages_.begin(), messages_.begin() + static_cast<std::ptrdiff_t>(sentPrefix_),
                                  [id](const Message& message) { return message.id == id; });
  if (found == messages_.begin() + static_cast<std::ptrdiff_t>(sentPrefix_) || found->acknowledged)
    return false;  // not one of ours in flight: a duplicate
  found->acknowledged = true;
  --inFlight_;
  idInUse_[id] = false;
  acknowledgedIds_.push_back(id);
  while (!messages_.empty() && messages_.front().acknowledged) {
    messages_.pop_front();
    --sentPrefix_;
  }
  return true;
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

std::optional<Client::Session> Client::takeInput(Channel& channel, std::string& reason, Link& link) {
  // What came before the end still counts: a broker that refuses CONNECT
  // closes the connection right after its CONNACK.
  char chunk[kReadChunk];
  bool ended = false;
  std::optional<Session> end;
  link.heard = false;
  for (int reads = 0; reads < kReadsPerTurn && !end; ++reads) {
    const long count = channel.read(chunk, sizeof chunk);
    if (count < 0) ended = true;
    if (count <= 0) break;
    link.heard = true;
    input_.append(chunk, static_cast<size_t>(count));
    end = takePackets(reason, link);
  }
  for (const int id : acknowledgedIds_) events_.published(id);
  acknowledgedIds_.clear();
  if (!end && ended) {
    reason = channel.failure();
    if (channel.refusedUs()) {
      events_.untrusted(reason.c_str());
      return Session::Final;
    }
    end = Session::Lost;
  }
  return end;
}

std::optional<Client::Session> Client::takePackets(std::string& reason, Link& link) {
  size_t at = 0;
  std::optional<Session> end;
  while (!end && at < input_.size()) {
    const std::string_view rest = std::string_view(input_).substr(at);
    // The first byte tells the type: one never taken is refused before its
    // body is waited for, however long it says it is.
    const uint8_t type = static_cast<uint8_t>(rest[0]) >> 4;
    const bool expected = link.accepted ? type == packets::kPuback || type == packets::kPingresp
                                        : type == packets::kConnack;
    if (!expected) {
      reason = "protocol error: the broker sent a ";
      reason += packets::typeName(type);
      if (!link.accepted) reason += " before CONNACK";
      else if (type == packets::kConnack) reason = "protocol error: the broker sent a second CONNACK";
      else if (type == packets::kPublish) reason += ", though this client subscribes to nothing";
      else if (type == packets::kSuback) reason += ", though this client never subscribed";
      else reason += ", which a broker never sends to a publisher";
      end = Session::Broken;
      break;
    }
    const long long declared = packets::declaredRemainder(rest);
    if (declared == -1) break;  // the length's bytes are still to come
    const size_t fits = type == packets::kPingresp ? 0 : packets::kLongestIncomingRemainder;
    if (declared == -2 || static_cast<size_t>(declared) != fits || (static_cast<uint8_t>(rest[0]) & 0x0F) != 0) {
      reason = std::string("protocol error: the broker sent a malformed ") + packets::typeName(type);
      if (declared >= 0 && static_cast<size_t>(declared) != fits)
        reason += " (" + std::to_string(declared) + " bytes long, not " + std::to_string(fits) + ")";
      end = Session::Broken;
      break;
    }
    packets::Incoming packet;
    const long size = packets::nextPacket(rest, packet);
    if (size == 0) break;
    at += static_cast<size_t>(size);
    end = handle(packet.type, packet.body, reason, link);
  }
  input_.erase(0, at);
  return end;
}

std::optional<Client::Session> Client::handle(uint8_t type, std::string_view body, std::string& reason, Link& link) {
  switch (type) {
    case packets::kConnack: {
      const int code = packets::connackCode(body);
      if ((static_cast<uint8_t>(body[0]) & 0xFE) != 0) {
        reason = "protocol error: the broker sent a malformed CONNACK";
        return Session::Broken;
      }
      if (code == 0) {
        link.accepted = true;
        resendUnacknowledged();
        events_.connected();
        return std::nullopt;
      }
      reason = packets::connackText(code);
      // Refusals of who we are, which no retry mends.
      const bool final = code == packets::kIdentifierRejected || code == packets::kBadUserNameOrPassword ||
                         code == packets::kNotAuthorised;
      events_.refused(reason.c_str(), final);
      return final ? Session::Final : Session::Refused;
    }
    case packets::kPuback: {
      const long id = packets::pubackId(body);
      if (id == 0) {
        reason = "protocol error: the broker sent a PUBACK for packet identifier 0";
        return Session::Broken;
      }
      if (!acknowledge(static_cast<uint16_t>(id)) && !link.oddityTold) {
        link.oddityTold = true;
        const std::string what = "acknowledged message ID " + std::to_string(id) + ", which was not in flight";
        events_.ignored(what.c_str());
      }
      return std::nullopt;
    }
    default:  // PINGRESP
      link.pingOutstanding = false;
      return std::nullopt;
  }
}

Client::Session Client::serve(Channel& channel, std::string& reason, Link& link) {
  input_.clear();
  std::string output = connectPacket_;
  size_t sent = 0;
  const Clock::time_point connectSent = Clock::now();
  Clock::time_point lastOutput = connectSent;
  Clock::time_point lastInput = connectSent;
  Clock::time_point pingSent = connectSent;
  const auto keepalive = std::chrono::milliseconds(settings_.keepaliveSeconds * 1000LL);
  const auto silenceLimit = keepalive * 3 / 2;
  const int longestWaitMs = std::min<int>(kLongestWaitMs, static_cast<int>(settings_.keepaliveSeconds) * 250);
  int inputThreshold = 1;
  for (;;) {
    bool stop = false;
    size_t awaited = 0;  // acknowledgements
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop = stopping_;
      if (link.accepted && !stop) takeMessages(output);
      awaited = inFlight_;
    }
    if (stop) {
      if (link.accepted) {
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
    const size_t pendingBefore = output.size() - sent;
    if (!writeSome(channel, output, sent, reason)) {
      // A broker that refuses us may reset the connection before a send of
      // ours: its reason (a CONNACK, a TLS alert) may still wait unread.
      std::string readReason;
      const std::optional<Session> end = takeInput(channel, readReason, link);
      if (end && *end != Session::Lost) reason = readReason;
      return end ? *end : Session::Lost;
    }
    if (output.size() - sent != pendingBefore) lastOutput = Clock::now();

    // A wait returns for a run of acknowledgements rather than for each; for
    // anything else only the first byte is sure to come. A run that stops
    // short of the mark (the tail of a TLS record may be all that is left)
    // is taken after a short wait.
    const int threshold =
        link.accepted && !link.pingOutstanding && awaited > 0
            ? static_cast<int>(std::min(awaited, kAcknowledgementsPerWake) * kPubackBytes)
            : 1;
    if (threshold != inputThreshold) {
      tcpsocket::setInputThreshold(channel.socket(), threshold);
      inputThreshold = threshold;
    }
    if (!channel.holdsInput()) {
      tcpsocket::Traffic traffic;
      if (tcpsocket::waitForTraffic(channel.socket(), channel.wantsRoom(!output.empty()), wakeRead_, traffic,
                                    threshold > 1 ? kShortOfTheMarkWaitMs : longestWaitMs) < 0) {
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
    if (const std::optional<Session> end = takeInput(channel, reason, link)) return *end;

    const Clock::time_point now = Clock::now();
    if (link.heard) lastInput = now;
    if (!link.accepted) {
      if (now - connectSent > kConnackWait) {
        reason = "the broker did not answer CONNECT";
        return Session::Lost;
      }
      continue;
    }
    // Two-sided: the broker must be heard from, not only written to.
    const std::string seconds = std::to_string(settings_.keepaliveSeconds);
    if (now - lastInput > silenceLimit) {
      reason = "nothing came from the broker for 1.5 times the keepalive of " + seconds + " s";
      if (link.pingOutstanding) reason += ", not even PINGRESP";
      return Session::Lost;
    }
    if (link.pingOutstanding && now - pingSent > keepalive) {
      reason = "the broker did not answer PINGREQ within the keepalive of " + seconds + " s";
      return Session::Lost;
    }
    if (!link.pingOutstanding && (now - lastOutput >= keepalive || now - lastInput >= keepalive)) {
      output.append(packets::pingRequest());
      link.pingOutstanding = true;
      pingSent = now;
    }
  }
}

}  // namespace mqtt
