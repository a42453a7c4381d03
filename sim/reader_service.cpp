// The reader on a link: decoding, recording, faults, engine clock, delivery.
#include "sim/reader_service.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "llrp/codec.h"
#include "llrp/printer.h"
#include "llrp/type_numbers.h"

namespace sim {

namespace msg = llrp::msg;

namespace {

constexpr uint8_t kLlrpVersion = 1;
// The engine looks at the clock this often; rounds keep their own pace.
constexpr std::chrono::milliseconds kEngineTick{10};
constexpr const char* kSimulatedFault = "Simulated fault";

}  // namespace

ReaderService::ReaderService(const llrp::TypeRegistry& registry, std::unique_ptr<Reader> reader, Faults faults,
                             LogSink log)
    : registry_(registry), reader_(std::move(reader)), log_(std::move(log)), faults_(std::move(faults)) {}

// The engine thread uses the members, so it must be joined before they go; destroying a joinable
// std::thread would also terminate the program.
ReaderService::~ReaderService() { stop(); }

int ReaderService::start() {
  try {
    engine_ = std::thread([this] { engineLoop(); });
  } catch (const std::system_error&) {
    // The system could not create the thread. Without it there are no ticks and no delayed
    // responses.
    return -1;
  }
  return 0;
}

// May be called again, or without a successful start, as joinable() then skips the join. The
// caller must not hold serviceMutex_, which the engine may need to finish its pass.
void ReaderService::stop() {
  {
    // Setting the flag under the mutex keeps the wake from falling between the engine's test of
    // the flag and its sleep.
    std::lock_guard lock(engineMutex_);
    stopping_ = true;
  }
  engineWake_.notify_all();
  if (engine_.joinable()) engine_.join();
}

void ReaderService::log(const std::string& text) const {
  if (log_) log_(text);
}

bool ReaderService::clientConnected() const {
  std::lock_guard lock(linkMutex_);
  return current_ != nullptr;
}

void ReaderService::setFaults(Faults faults) {
  std::lock_guard lock(faultsMutex_);
  faults_ = std::move(faults);
}

// Counts on the live faults and not on a copy, so that the count lasts between messages. With
// refusals at 2, a message of triggerType arms the fault, the next two of messageType are refused
// and the third passes.
bool ReaderService::takeArmedRefusal(uint16_t messageType) {
  std::lock_guard lock(faultsMutex_);
  bool refused = false;
  for (MessageFault& fault : faults_.perMessage) {
    if (fault.kind != MessageFault::Kind::RefuseAfter) continue;
    if (fault.messageType == messageType && fault.refusalsLeft > 0) {
      --fault.refusalsLeft;
      refused = true;
    }
    // Armed after the check above, so a message that is both trigger and target is not refused by
    // its own arming.
    if (fault.triggerType == messageType) fault.refusalsLeft = fault.refusals;
  }
  return refused;
}

Faults ReaderService::faults() const {
  std::lock_guard lock(faultsMutex_);
  // Returned as a copy, so callers can read it without holding the lock.
  return faults_;
}

// Gives shared ownership of the link while it is still the current one, and null once it has been
// closed or replaced.
std::shared_ptr<ClientConnection> ReaderService::current(const ClientConnection& connection) const {
  std::lock_guard lock(linkMutex_);
  return current_.get() == &connection ? current_ : nullptr;
}

void ReaderService::sendBytes(const std::shared_ptr<ClientConnection>& connection, std::span<const uint8_t> bytes,
                              const std::string& logText) {
  log(logText);
  connection->send(bytes);
}

void ReaderService::sendNow(const std::shared_ptr<ClientConnection>& connection, const llrp::Message& message) {
  llrp::ErrorDetails error;
  const std::vector<uint8_t> bytes = llrp::encodeToBytes(message, &error);
  // A message that cannot be encoded is logged and dropped; no part of it goes out.
  if (error.resultCode != 0) {
    log("cannot encode " + message.name() + ": " + llrp::formatError(error));
    return;
  }
  sendBytes(connection, bytes, ">>> sent\n" + llrp::formatText(message));
}

// Sends events and reports, or queues them while no client is connected or holding_ is set. The
// link is chosen under linkMutex_, but the send happens outside it, so a slow send does not block
// the other users of that lock.
void ReaderService::deliver(Messages messages) {
  for (auto& message : messages) {
    std::shared_ptr<ClientConnection> connection;
    {
      std::lock_guard lock(linkMutex_);
      // Keepalives are neither events nor reports: never held, and useless later.
      const bool keepalive = message->typeNumber() == msg::KEEPALIVE;
      if (!keepalive && (!current_ || holding_)) {
        held_.push_back(std::move(message));
        // The queue is bounded: beyond the limit, the oldest message is lost first.
        if (held_.size() > kMaxHeldMessages) held_.pop_front();
        continue;
      }
      // Just a keepalive gets here without a client, and it is dropped.
      if (!current_) continue;
      connection = current_;
    }
    sendNow(connection, *message);
  }
}

// Takes the whole queue under the lock and sends it in order outside it. The callers hold
// serviceMutex_, which keeps deliver from slipping newer messages in between.
void ReaderService::releaseHeld(const std::shared_ptr<ClientConnection>& connection) {
  std::deque<std::unique_ptr<llrp::Message>> held;
  {
    std::lock_guard lock(linkMutex_);
    holding_ = false;
    held.swap(held_);
  }
  for (auto& message : held) sendNow(connection, *message);
}

void ReaderService::onConnected(const std::shared_ptr<ClientConnection>& connection) {
  std::lock_guard service(serviceMutex_);
  {
    std::lock_guard lock(linkMutex_);
    current_ = connection;
    messagesOnConnection_ = 0;
    holding_ = false;
  }
  // Sent directly and not through deliver, so it comes before what was queued while no client was
  // connected.
  sendNow(connection, *reader_->connectionAttemptEvent(kConnectionSuccess));
  for (MalformedKind kind : faults().malformedOnConnect) {
    llrp::ErrorDetails error;
    const auto bytes = llrp::encodeToBytes(*reader_->readerExceptionEvent(kSimulatedFault), &error);
    sendBytes(connection, makeMalformed(bytes, kind), ">>> sent a malformed READER_EVENT_NOTIFICATION");
  }
  // With the hold flag, the queue stays and grows until a reply sets releaseHeld.
  if (reader_->holdsEventsAndReportsUponReconnect()) {
    std::lock_guard lock(linkMutex_);
    holding_ = true;
  } else {
    releaseHeld(connection);
  }
}

// Returns the bytes for the caller to send to the second client; the current link and its state
// are untouched.
std::vector<uint8_t> ReaderService::refusal() {
  std::lock_guard service(serviceMutex_);
  auto event = reader_->connectionAttemptEvent(kClientInitiatedConnectionExists);
  log(">>> refused a second client\n" + llrp::formatText(*event));
  return llrp::encodeToBytes(*event);
}

void ReaderService::onClosed(ClientConnection& connection) {
  std::lock_guard lock(linkMutex_);
  // The close of an old link may be reported after a new client has taken over, and must not clear
  // the new one.
  if (current_.get() == &connection) current_.reset();
  log("--- client connection closed");
}

// Applies the faults that spoil an answer, with drop before delay before malformed. The reader has
// already carried out the request by then.
void ReaderService::sendResponse(const std::shared_ptr<ClientConnection>& connection,
                                 std::unique_ptr<llrp::Message> response, const Faults& faults, uint16_t requestType) {
  if (faults.find(requestType, MessageFault::Kind::Drop)) {
    log("--- dropped " + response->name() + " (fault)");
    return;
  }
  if (const MessageFault* delay = faults.find(requestType, MessageFault::Kind::Delay)) {
    log("--- delaying " + response->name() + " by " + std::to_string(delay->delayMs) + " ms (fault)");
    {
      std::lock_guard lock(engineMutex_);
      // The due response goes to the engine loop, so this thread does not wait and other messages
      // may overtake the response.
      delayed_.push_back({Clock::now() + std::chrono::milliseconds(delay->delayMs), connection, std::move(response)});
    }
    engineWake_.notify_all();
    return;
  }
  if (const MessageFault* malformed = faults.find(requestType, MessageFault::Kind::Malformed)) {
    const auto bytes = llrp::encodeToBytes(*response);
    sendBytes(connection, makeMalformed(bytes, malformed->malformed), ">>> sent a malformed " + response->name());
    return;
  }
  sendNow(connection, *response);
}

void ReaderService::onMessage(ClientConnection& link, std::span<const uint8_t> bytes) {
  const std::shared_ptr<ClientConnection> connection = current(link);
  if (!connection) return;
  llrp::MessageHeader header;
  llrp::peekHeader(bytes, header);
  // One snapshot serves the whole message, even if setFaults runs meanwhile. The refusal counters
  // are the exception and are taken from the live faults.
  const Faults faults = this->faults();
  uint32_t count;
  {
    std::lock_guard lock(linkMutex_);
    count = ++messagesOnConnection_;
  }

  llrp::ErrorDetails decodeError;
  std::shared_ptr<const llrp::Message> request;
  // Another version is not decoded, as its layout may differ. The request then stays null, which
  // is why the version is tested before the null check below.
  if (header.version == kLlrpVersion) request = llrp::decodeFromBytes(registry_, bytes, &decodeError);
  // Recorded before the checks that may end the handling, so messages to a hung reader and
  // undecodable ones are kept too.
  received_.add({header.type, header.messageId, request});
  if (request) log("<<< received\n" + llrp::formatText(*request));
  else log("<<< received an undecodable message of type " + std::to_string(header.type) + ", id " +
           std::to_string(header.messageId));

  if (frozen_) return;
  // With closeAfter at 3, the third message on this connection is logged but neither answered nor
  // passed to the reader.
  if (faults.closeAfter != 0 && count == faults.closeAfter) {
    log("--- closing the connection after message " + std::to_string(count) + " (fault)");
    connection->close();
    return;
  }

  // From here on, one message at a time, and not alongside an engine tick: the reader and the
  // order of sending depend on it.
  std::lock_guard service(serviceMutex_);
  auto errorMessage = [&](const Status& status) {
    auto error = llrp::Message::create(registry_, msg::ERROR_MESSAGE, header.messageId);
    addLlrpStatus(*error, status);
    sendNow(connection, *error);
  };
  if (header.version != kLlrpVersion) {
    errorMessage(Status::plain(status::M_UnsupportedVersion,
                               "LLRP version " + std::to_string(header.version) + " is not supported; use 1"));
    return;
  }
  if (!request) {
    errorMessage(statusFromDecodeError(decodeError));
    return;
  }
  // The simulated failures from here to the handle call answer in place of the reader, so its
  // state does not change.
  if (faults.find(header.type, MessageFault::Kind::ErrorMessage)) {
    errorMessage(Status::plain(status::R_DeviceError, kSimulatedFault));
    return;
  }
  // takeArmedRefusal stands first so that it also runs for messages that have no response type:
  // they can still arm a refusal.
  if (takeArmedRefusal(header.type) && request->type().response) {
    auto response = llrp::Message::create(registry_, request->type().response->number, header.messageId);
    addLlrpStatus(*response, Status::plain(status::R_DeviceError, kSimulatedFault));
    log("--- refused " + request->name() + " (fault)");
    sendNow(connection, *response);
    return;
  }
  const MessageFault* statusFault = faults.find(header.type, MessageFault::Kind::Status);
  if (statusFault && request->type().response) {
    auto response = llrp::Message::create(registry_, request->type().response->number, header.messageId);
    addLlrpStatus(*response, Status::plain(statusFault->statusCode, kSimulatedFault));
    sendNow(connection, *response);
    return;
  }

  Reply reply = reader_->handle(*request, Clock::now());
  Messages rest;
  for (auto& message : reply.messages) {
    // The reader puts the answer first: the response, an ERROR_MESSAGE, or
    // the report that GET_REPORT asks for.
    const bool isAnswer = &message == &reply.messages.front();
    // The answer goes out even while events are held; the messages after it pass through deliver
    // and can be held.
    if (isAnswer) sendResponse(connection, std::move(message), faults, header.type);
    else if (reply.closeConnection) sendNow(connection, *message);  // the close event goes before the close
    else rest.push_back(std::move(message));
  }
  // Before the release: if the queue is being held, these messages join its end and then go out
  // after the older ones.
  deliver(std::move(rest));
  if (reply.releaseHeld) releaseHeld(connection);
  if (reply.closeConnection) connection->close();
}

// Runs f with the reader to itself, between client messages and ticks, and delivers what it
// returns under the same lock, which keeps the order.
void ReaderService::withReader(const std::function<Messages(Reader&)>& f) {
  std::lock_guard service(serviceMutex_);
  deliver(f(*reader_));
}

// Bypasses the queue, so it goes out even while events are held; without a client it does nothing.
void ReaderService::sendMalformed(MalformedKind kind) {
  std::lock_guard service(serviceMutex_);
  std::shared_ptr<ClientConnection> connection;
  {
    std::lock_guard lock(linkMutex_);
    connection = current_;
  }
  if (!connection) return;
  const auto bytes = llrp::encodeToBytes(*reader_->readerExceptionEvent(kSimulatedFault));
  sendBytes(connection, makeMalformed(bytes, kind), ">>> sent a malformed READER_EVENT_NOTIFICATION");
}

void ReaderService::dropClient() {
  std::shared_ptr<ClientConnection> connection;
  {
    std::lock_guard lock(linkMutex_);
    connection = current_;
  }
  // Closed outside linkMutex_, because onClosed needs that lock.
  if (connection) connection->close();
}

bool ReaderService::hangsNow(Clock::time_point now) {
  if (frozen_) return true;
  const uint32_t freezeAfter = faults().freezeAfterSeconds;
  if (freezeAfter == 0) return false;
  // Set at the first active inventory seen and not moved by later ones. With a limit of 5 seconds
  // and an inventory first seen at 12, the reader hangs at 17, even if that inventory has ended.
  if (!activeSince_ && reader_->inventoryActive()) activeSince_ = now;
  if (!activeSince_ || now < *activeSince_ + std::chrono::seconds(freezeAfter)) return false;
  frozen_ = true;
  log("--- the reader hangs from now on: nothing is sent or answered (fault)");
  return true;
}

// Sleeps until the next tick or an earlier due response, then sends what is due and ticks the
// reader.
void ReaderService::engineLoop() {
  std::unique_lock lock(engineMutex_);
  while (!stopping_) {
    Clock::time_point wake = Clock::now() + kEngineTick;
    for (const Delayed& d : delayed_) wake = std::min(wake, d.due);
    engineWake_.wait_until(lock, wake, [&] { return stopping_; });
    if (stopping_) break;
    const Clock::time_point now = Clock::now();
    std::vector<Delayed> due;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
      if (it->due <= now) {
        // Moved out of the shared list so that sending needs no engineMutex_. When the reader
        // hangs, these responses are discarded unsent.
        due.push_back(std::move(*it));
        it = delayed_.erase(it);
      } else {
        ++it;
      }
    }
    // Must be released before serviceMutex_ is taken: sendResponse takes engineMutex_ while its
    // caller holds serviceMutex_, so holding both here in the opposite order could deadlock.
    lock.unlock();
    bool closeNow = false;
    {
      std::lock_guard service(serviceMutex_);
      if (!hangsNow(now)) {
        for (Delayed& d : due)
          if (auto connection = d.connection.lock()) sendNow(connection, *d.message);
        deliver(reader_->tick(now));
      }
      // Once per inventory: a client that reconnects while it goes on is let be.
      closeNow = faults().closeDuringInventory && reader_->inventoryActive() &&
                 reader_->activations() != closedInActivation_ && clientConnected();
      // Remembers the activation, so that a new one is needed before the fault closes a connection
      // again.
      if (closeNow) closedInActivation_ = reader_->activations();
    }
    // Done after serviceMutex_ is released, so the close does not run under it.
    if (closeNow) {
      log("--- closing the connection during the inventory (fault)");
      dropClient();
    }
    // Held again before the loop tests stopping_ and reads delayed_.
    lock.lock();
  }
}

}  // namespace sim
