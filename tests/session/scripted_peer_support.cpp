// The scripted LLRP reader: a loopback listener on port 5084 and one thread
// that serves one client at a time, on the link's own socket calls
// (link/tcp_socket.h), so that it serves the same cases on Linux and Windows.
#include "scripted_peer.h"

#include "llrp/codec.h"
#include "llrp/type_numbers.h"

namespace testpeer {
namespace {

// Plays the reader's side of an LLRP link for the tests. One thread accepts a client, sends the
// greeting, cuts the incoming bytes into messages and answers each through its handler or, without
// one, through cooperativeReply(). Test threads meanwhile send, wait and read copies of what was
// received. lock_ guards the state they share with the serving thread, and writeLock_ keeps whole
// messages apart on the wire. Handlers run on the serving thread with neither lock held, so they
// may call the peer's own methods.
constexpr uint16_t kLlrpPort = 5084;
// The longest single wait for a socket. The loops look at stop_ between waits, so an idle peer
// notices its destruction after about one step.
constexpr int kPollStepMs = 20;

bool writeAll(tcpsocket::Socket socket, const uint8_t* data, size_t length) {
  return tcpsocket::sendAll(socket, data, length);
}

// False means that nothing came within the step or that the wait failed; the callers treat both
// alike and go round their loop again.
bool readable(tcpsocket::Socket socket) {
  bool ready = false;
  return tcpsocket::waitReadable({&socket, 1}, {&ready, 1}, kPollStepMs) == 1 && ready;
}

}  // namespace

// A failed listen does not throw: the listener is set to kNoSocket and serve() returns at once, so
// a test notices it by its client not getting through. The thread starts in the body, when all
// members it uses are already built.
ScriptedPeer::ScriptedPeer(const std::string& address) : registry_(llrp::TypeRegistry::createCore()) {
  uint16_t boundPort = 0;
  std::string error;
  if (tcpsocket::listen(address, kLlrpPort, listener_, boundPort, error) != 0) listener_ = tcpsocket::kNoSocket;
  thread_ = std::thread([this] { serve(); });
}

// The order matters: the flag ends the loops, the join waits for them, and the listener is closed
// only when no thread polls it any more. The lock is released before the join because the serving
// thread needs it to read stop_.
ScriptedPeer::~ScriptedPeer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  thread_.join();
  tcpsocket::close(listener_);
}

// Takes effect for clients that connect afterwards. The separate flag lets an empty list mean no
// greeting at all, instead of falling back to the default event.
void ScriptedPeer::greetWith(std::vector<MessagePtr> greeting) {
  std::lock_guard<std::mutex> hold(lock_);
  greeting_ = std::move(greeting);
  customGreeting_ = true;
}

// Holds from the next request whose handler is looked up; a handler already running is a copy and
// finishes undisturbed.
void ScriptedPeer::on(uint16_t requestType, Handler handler) {
  std::lock_guard<std::mutex> hold(lock_);
  handlers_[requestType] = std::move(handler);
}

// Shares receivedChanged_ with the waits for messages; the predicate sorts out wake-ups meant for
// the others. Returns at once when a client is already connected.
bool ScriptedPeer::waitForClient(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  return receivedChanged_.wait_for(hold, timeout, [&] { return client_ != tcpsocket::kNoSocket; });
}

bool ScriptedPeer::send(const llrp::Message& message) { return sendBytes(llrp::encodeToBytes(message)); }

// The client is closed under the write lock as well, so a send from another
// thread never writes to a descriptor that is being closed (or reused).
bool ScriptedPeer::sendBytes(const std::vector<uint8_t>& bytes) {
  // lock_ is held just long enough to read client_, so a slow send does not keep the other methods
  // waiting; writeLock_ stays held until the bytes are out.
  std::lock_guard<std::mutex> writing(writeLock_);
  tcpsocket::Socket client;
  {
    std::lock_guard<std::mutex> hold(lock_);
    client = client_;
  }
  return client != tcpsocket::kNoSocket && !bytes.empty() && writeAll(client, bytes.data(), bytes.size());
}

// Used by the serving thread for greetings and replies. It takes the same lock as sendBytes(), so
// a message that a test sends cannot land in the middle of a reply.
bool ScriptedPeer::writeMessage(tcpsocket::Socket socket, const llrp::Message& message) {
  std::vector<uint8_t> bytes = llrp::encodeToBytes(message);
  std::lock_guard<std::mutex> writing(writeLock_);
  return !bytes.empty() && writeAll(socket, bytes.data(), bytes.size());
}

// Clones under the lock, because the serving thread may append at any time and move the vector's
// storage; the caller owns the copies and can read them without a lock.
std::vector<MessagePtr> ScriptedPeer::received() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<MessagePtr> copies;
  for (const MessagePtr& message : received_) copies.push_back(llrp::Message::clone(*message));
  return copies;
}

MessagePtr ScriptedPeer::receivedMessage(size_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  return index < received_.size() ? llrp::Message::clone(*received_[index]) : nullptr;
}

std::vector<uint16_t> ScriptedPeer::receivedTypes() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<uint16_t> types;
  for (const MessagePtr& message : received_) types.push_back(message->typeNumber());
  return types;
}

size_t ScriptedPeer::receivedCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return received_.size();
}

// Satisfied by count or more messages since the peer was made, not by count new ones; a test
// waiting for further traffic must add to the earlier receivedCount().
bool ScriptedPeer::waitForReceived(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  return receivedChanged_.wait_for(hold, timeout, [&] { return received_.size() >= count; });
}

// Searches all that was received so far, so a message of this type from earlier in the test ends
// the wait immediately.
bool ScriptedPeer::waitForType(uint16_t type, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  return receivedChanged_.wait_for(hold, timeout, [&] {
    for (const MessagePtr& message : received_)
      if (message->typeNumber() == type) return true;
    return false;
  });
}

MessagePtr ScriptedPeer::make(uint16_t messageType, uint32_t messageId) const {
  return llrp::Message::create(*registry_, messageType, messageId);
}

// The request's type must have a response type, since the pointer is followed unchecked;
// cooperativeReply() tests that first. The request's message ID is carried over so that the client
// can match the answer to it.
MessagePtr ScriptedPeer::statusResponse(const llrp::Message& request, uint16_t statusCode,
                                        const std::string& description) const {
  MessagePtr response = make(request.type().response->number, request.messageId());
  llrp::Element& status = response->add(llrp::par::LLRPStatus);
  status.set("StatusCode", statusCode);
  status.setText("ErrorDescription", description);
  return response;
}

MessagePtr ScriptedPeer::connectionEvent(uint16_t status) const {
  MessagePtr event = make(llrp::msg::READER_EVENT_NOTIFICATION);
  llrp::Element& data = event->add(llrp::par::ReaderEventNotificationData);
  data.add(llrp::par::UTCTimestamp).set("Microseconds", 1);
  data.add(llrp::par::ConnectionAttemptEvent).set("Status", status);
  return event;
}

// A loop of its own puts all AntennaProperties ahead of the first AntennaConfiguration. With an
// antennaCount of 0 both loops add nothing and the status and report spec remain.
MessagePtr ScriptedPeer::readerConfigResponse(const llrp::Message& request, int antennaCount,
                                              const std::function<void(llrp::Message&)>& moreConfigurations) const {
  MessagePtr response = statusResponse(request);
  for (int k = 1; k <= antennaCount; ++k)
    response->add(llrp::par::AntennaProperties).set("AntennaConnected", 1).set("AntennaID", k);
  for (int k = 1; k <= antennaCount; ++k) {
    llrp::Element& configuration = response->add(llrp::par::AntennaConfiguration);
    configuration.set("AntennaID", k);
    configuration.add(llrp::par::RFTransmitter).set("HopTableID", 0).set("ChannelIndex", 3).set("TransmitPower",
                                                                                                    60 + k);
    llrp::Element& command = configuration.add(llrp::par::C1G2InventoryCommand);
    command.set("TagInventoryStateAware", 0);
    command.add(llrp::par::C1G2RFControl).set("ModeIndex", 1000 + k).set("Tari", 6250);
    command.add(llrp::par::C1G2SingulationControl).set("Session", 1).set("TagPopulation", 16).set("TagTransitTime", 7);
  }
  // Called before the report spec is added, so extra configurations follow directly on the regular
  // ones; giving an antenna number again makes a duplicate record.
  if (moreConfigurations) moreConfigurations(*response);
  response->add(llrp::par::ROReportSpec).set("ROReportTrigger", 2).set("N", 0).add(
      llrp::par::TagReportContentSelector);
  return response;
}

// Must be called without lock_, which it takes itself. ADD_ROSPEC and DELETE_ROSPEC change the
// stored list and then share the plain status answer at the end, the lock being released when
// their block is left.
Replies ScriptedPeer::cooperativeReply(const llrp::Message& request) {
  Replies replies;
  switch (request.typeNumber()) {
    case llrp::msg::GET_READER_CONFIG:
      replies.push_back(readerConfigResponse(request));
      return replies;
    case llrp::msg::ADD_ROSPEC: {
      std::lock_guard<std::mutex> hold(lock_);
      roSpecs_.push_back(llrp::Message::clone(request));
      break;
    }
    case llrp::msg::DELETE_ROSPEC: {
      std::lock_guard<std::mutex> hold(lock_);
      // Empties the list whatever ROSpec ID the request names.
      roSpecs_.clear();
      break;
    }
    case llrp::msg::GET_ROSPECS: {
      MessagePtr response = statusResponse(request);
      std::lock_guard<std::mutex> hold(lock_);
      // The stored items are whole ADD_ROSPEC messages, so just the ROSpec inside each is copied
      // into the answer.
      for (const MessagePtr& added : roSpecs_)
        if (const llrp::Element* roSpec = added->child(llrp::par::ROSpec)) response->addCopy(*roSpec);
      replies.push_back(std::move(response));
      return replies;
    }
    default:
      break;
  }
  // A request type without a response gets an empty list, and nothing is sent.
  if (request.type().response) replies.push_back(statusResponse(request));
  return replies;
}

// Runs until stop_ is set. The next client is accepted only after serveClient() has returned, so
// there is at most one client at a time and client_ can be a single socket.
void ScriptedPeer::serve() {
  if (listener_ == tcpsocket::kNoSocket) return;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) return;
    }
    if (!readable(listener_)) continue;
    const tcpsocket::Socket client = tcpsocket::accept(listener_);
    if (client == tcpsocket::kNoSocket) continue;
    serveClient(client);
  }
}

// Publishes the client and clones the greeting under one lock, so the greeting can be sent without
// it while greetWith() may already be replacing the original.
void ScriptedPeer::serveClient(tcpsocket::Socket client) {
  std::vector<MessagePtr> greeting;
  {
    std::lock_guard<std::mutex> hold(lock_);
    client_ = client;
    if (customGreeting_) {
      for (const MessagePtr& message : greeting_) greeting.push_back(llrp::Message::clone(*message));
    } else {
      greeting.push_back(connectionEvent());
    }
  }
  // Waiters wake before the greeting is written, so waitForClient() tells that the client is
  // connected, not that it has been greeted.
  receivedChanged_.notify_all();
  for (const MessagePtr& message : greeting) writeMessage(client, *message);

  // Keeps bytes between reads, as TCP may split a message or join several.
  std::vector<uint8_t> pending;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) break;
    }
    if (!readable(client)) continue;
    uint8_t chunk[4096];
    const long got = tcpsocket::receive(client, chunk, sizeof chunk);
    if (got <= 0) break;
    pending.insert(pending.end(), chunk, chunk + got);

    llrp::MessageHeader header;
    // Takes out each complete message: with 30 bytes pending and a length of 20, one is decoded
    // and 10 stay for the next read. The lower limit of 10 is the size of the LLRP header; without
    // it a length of 0 would erase nothing and loop forever.
    while (llrp::peekHeader(pending, header) && pending.size() >= header.length && header.length >= 10) {
      MessagePtr request = llrp::decodeFromBytes(*registry_, std::span<const uint8_t>(pending.data(), header.length));
      pending.erase(pending.begin(), pending.begin() + header.length);
      // Bytes that do not decode are already erased here, so they are neither recorded nor
      // answered, and the next message follows on.
      if (!request) continue;
      // The handler is copied out under the lock and called after its release; calling it with
      // lock_ held would deadlock as soon as it used on(), received() or cooperativeReply().
      Handler handler;
      {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = handlers_.find(request->typeNumber());
        if (found != handlers_.end()) handler = found->second;
      }
      Replies replies = handler ? handler(*request) : cooperativeReply(*request);
      {
        std::lock_guard<std::mutex> hold(lock_);
        // Recorded after the handler has read the request, since the move empties it, and before
        // the replies go out. A client that has its reply can therefore rely on finding the
        // request in received().
        received_.push_back(std::move(request));
      }
      receivedChanged_.notify_all();
      for (const MessagePtr& reply : replies) writeMessage(client, *reply);
    }
  }
  // Waits for a send in progress to finish. Later sends find kNoSocket and return false.
  std::lock_guard<std::mutex> writing(writeLock_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    client_ = tcpsocket::kNoSocket;
  }
  tcpsocket::close(client);
}

}  // namespace testpeer
