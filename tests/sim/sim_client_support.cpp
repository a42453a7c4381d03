// The minimal LLRP client and request builders of the simulator tests. The
// client goes through the link's own socket calls (link/tcp_socket.h), so
// that it serves the same cases on Linux and on Windows.
#include "sim_client_support.h"

#include <algorithm>
#include <cstdio>

#include "link/tcp_socket.h"

namespace simtest {

// Gives the simulator tests a blocking LLRP client, builders that turn parameter structs into
// messages, and the fixture that starts a simulator and connects to it. Incoming bytes pass
// through readExactly and receiveRaw and are then decoded; a message that receiveType or transact
// was not waiting for is parked in queue_, where receive and receiveType look before they read the
// socket. The fixture's helpers use simulator and client, so startSimulator has to run before
// them.
LlrpClient::~LlrpClient() { close(); }

namespace {
// Bounds connecting only; each receiving call has a timeout of its own.
constexpr int kConnectWaitMs = 5000;

// Waits up to timeoutMs for input (or the end) on the socket.
bool waitReadable(tcpsocket::Socket socket, long timeoutMs) {
  bool ready = false;
  // The socket and its flag go in as spans of one element. A timeout or a failure gives a count
  // other than 1 and so reads as not ready.
  return tcpsocket::waitReadable({&socket, 1}, {&ready, 1}, static_cast<int>(timeoutMs)) == 1 && ready;
}
}  // namespace

// Drops a connection that is still open first, so one client can connect several times.
// endOfStream_ is cleared only on success.
bool LlrpClient::connect(const std::string& address, uint16_t port) {
  close();
  std::string failure;
  if (tcpsocket::connect(address, port, kConnectWaitMs, socket_, failure) != 0) {
    // Set again here so that the other methods see no connection, whatever the failed call left in
    // socket_.
    socket_ = tcpsocket::kNoSocket;
    return false;
  }
  endOfStream_ = false;
  return true;
}

// Leaves kNoSocket behind, so that sendBytes and receiveRaw fail at once and a second close cannot
// hit a socket number that has since been given to another connection.
void LlrpClient::close() {
  tcpsocket::close(socket_);
  socket_ = tcpsocket::kNoSocket;
}

bool LlrpClient::sendBytes(std::span<const uint8_t> bytes) {
  return socket_ != tcpsocket::kNoSocket && tcpsocket::sendAll(socket_, bytes.data(), bytes.size());
}

// A message that cannot be encoded is not sent, not even in part; the caller only sees false.
bool LlrpClient::send(const llrp::Message& message) {
  llrp::ErrorDetails error;
  const std::vector<uint8_t> bytes = llrp::encodeToBytes(message, &error);
  return error.resultCode == 0 && sendBytes(bytes);
}

// Fills the buffer completely or returns false. endOfStream_ tells an ended connection from a
// timeout. Bytes read before a failure are gone from the stream, so the caller cannot simply try
// again.
bool LlrpClient::readExactly(uint8_t* into, size_t count, std::chrono::steady_clock::time_point deadline) {
  size_t got = 0;
  while (got < count) {
    // Worked out anew in each round, so a peer that sends byte by byte cannot stretch the wait.
    // The cast cuts off fractions, so less than 1 ms left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!waitReadable(socket_, left.count())) return false;
    // TCP may deliver fewer bytes than asked for. Only the missing ones are requested, so nothing
    // of the next message is consumed.
    const long n = tcpsocket::receive(socket_, into + got, count - got);
    if (n <= 0) {
      endOfStream_ = true;
      return false;
    }
    got += size_t(n);
  }
  return true;
}

// Reads one whole message without decoding it, which lets tests look at malformed ones. An empty
// result means no connection, a timeout or the end of the stream. Header and body share one
// deadline.
std::vector<uint8_t> LlrpClient::receiveRaw(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<uint8_t> bytes(llrp::kMessageHeaderSize);
  if (socket_ == tcpsocket::kNoSocket || !readExactly(bytes.data(), bytes.size(), deadline)) return {};
  llrp::MessageHeader header;
  llrp::peekHeader(bytes, header);
  // The lower limit also protects the subtraction below: a length of 9 minus the 10 header bytes
  // would wrap around to a huge unsigned count. The upper limit, 1048576 bytes, bounds the
  // allocation.
  if (header.length < llrp::kMessageHeaderSize || header.length > (1u << 20)) return bytes;  // framing error: header only
  bytes.resize(header.length);
  // The length includes the header, so a length of 18 leaves 8 bytes to read; a message of a
  // header alone reads nothing more and succeeds.
  if (!readExactly(bytes.data() + llrp::kMessageHeaderSize, header.length - llrp::kMessageHeaderSize, deadline))
    return {};
  return bytes;
}

// Parked messages come first, in the order of their arrival. Null means that nothing came or that
// the message could not be decoded.
std::unique_ptr<llrp::Message> LlrpClient::receive(std::chrono::milliseconds timeout) {
  if (!queue_.empty()) {
    auto message = std::move(queue_.front());
    queue_.pop_front();
    return message;
  }
  const std::vector<uint8_t> bytes = receiveRaw(timeout);
  if (bytes.empty()) return nullptr;
  // Cleared before decoding, so that an error found afterwards belongs to this message.
  decodeError_.clear();
  return llrp::decodeFromBytes(registry_, bytes, &decodeError_);
}

// Searches the queue from its oldest message, then reads on until the type turns up. Null stands
// for a timeout, the end of the stream or a message that fails to decode.
std::unique_ptr<llrp::Message> LlrpClient::receiveType(uint16_t type, std::chrono::milliseconds timeout) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if ((*it)->typeNumber() == type) {
      // Moved out before the erase, which destroys the queue's element and makes the iterator
      // invalid.
      auto message = std::move(*it);
      queue_.erase(it);
      return message;
    }
  }
  // One deadline for the whole search, so that a steady flow of other messages, such as
  // keepalives, cannot prolong it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    const std::vector<uint8_t> bytes = receiveRaw(left);
    if (bytes.empty()) return nullptr;
    auto message = llrp::decodeFromBytes(registry_, bytes, &decodeError_);
    if (!message) return nullptr;
    if (message->typeNumber() == type) return message;
    // Kept, not dropped: later calls and queuedOfType rely on finding what was passed over here.
    queue_.push_back(std::move(message));
  }
}

// Sends the request and reads until its answer comes. It does not search the queue, since the
// answer cannot have been read before the request went out.
std::unique_ptr<llrp::Message> LlrpClient::transact(const llrp::Message& request, std::chrono::milliseconds timeout) {
  if (!send(request)) return nullptr;
  // A request type with no response linked to it gives 0, and then an ERROR_MESSAGE is the only
  // answer that can match.
  const uint16_t responseType = request.type().response ? request.type().response->number : 0;
  // The ID alone is not enough, because a message the simulator sends by itself might carry the
  // same one; the type has to fit as well.
  auto matches = [&](const llrp::Message& m) {
    return m.messageId() == request.messageId() &&
           (m.typeNumber() == responseType || m.typeNumber() == msg::ERROR_MESSAGE);
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    const std::vector<uint8_t> bytes = receiveRaw(left);
    if (bytes.empty()) return nullptr;
    auto message = llrp::decodeFromBytes(registry_, bytes, &decodeError_);
    if (!message) return nullptr;
    if (matches(*message)) return message;
    queue_.push_back(std::move(message));
  }
}

// Discards whatever still arrives, so messages read here never reach the queue. An error on the
// socket counts as closed, just like a regular end.
bool LlrpClient::waitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  uint8_t sink[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Within the last millisecond the cast gives 0, so at least 1 ms is asked for; after a
    // fruitless wait the loop condition checks the deadline again.
    if (!waitReadable(socket_, std::max<long>(1, left.count()))) continue;
    const long n = tcpsocket::receive(socket_, sink, sizeof sink);
    if (n <= 0) return true;
  }
  return false;
}

std::unique_ptr<llrp::Message> makeMessage(const llrp::TypeRegistry& registry, uint16_t type, uint32_t id) {
  return llrp::Message::create(registry, type, id);
}

// Switches on five of the ten flags; tests that need the seen count or the last timestamp add them
// to this selection.
sim::ContentSelector ROSpecParams::defaultSelector() {
  sim::ContentSelector selector;
  selector.antennaId = true;
  selector.channelIndex = true;
  selector.peakRssi = true;
  selector.firstSeenTimestamp = true;
  selector.accessSpecId = true;
  return selector;
}

// Builds a ROSpec with a single AISpec and a single InventoryParameterSpec. Each add returns the
// new child inside the message, and set returns the element again, so calls can be chained.
std::unique_ptr<llrp::Message> makeAddROSpec(const llrp::TypeRegistry& registry, const ROSpecParams& p,
                                             uint32_t messageId) {
  auto message = makeMessage(registry, msg::ADD_ROSPEC, messageId);
  llrp::Element& roSpec = message->add(par::ROSpec);
  roSpec.set("ROSpecID", p.id).set("Priority", p.priority).set("CurrentState", p.currentState);
  llrp::Element& boundary = roSpec.add(par::ROBoundarySpec);
  boundary.add(par::ROSpecStartTrigger).set("ROSpecStartTriggerType", p.startTrigger);
  // A duration of 0 means no stop trigger; 300 gives type 1 with the value 300.
  boundary.add(par::ROSpecStopTrigger)
      .set("ROSpecStopTriggerType", p.durationMs ? 1 : 0)
      .set("DurationTriggerValue", p.durationMs);
  llrp::Element& ai = roSpec.add(par::AISpec);
  // These are the antennas that take part; p.antennas only configures them. With IDs 1 and 3 and
  // four configurations, antennas 2 and 4 are set up but not used.
  ai.setWords("AntennaIDs", p.antennaIds);
  // Type 0 gives the AISpec no end of its own, so it runs until the ROSpec stops.
  ai.add(par::AISpecStopTrigger).set("AISpecStopTriggerType", 0).set("DurationTrigger", 0);
  llrp::Element& inventory = ai.add(par::InventoryParameterSpec);
  inventory.set("InventoryParameterSpecID", 1).set("ProtocolID", 1);
  for (const AntennaSettings& a : p.antennas) {
    llrp::Element& configuration = inventory.add(par::AntennaConfiguration);
    configuration.set("AntennaID", a.antennaId);
    configuration.add(par::RFTransmitter)
        .set("HopTableID", 0)
        .set("ChannelIndex", a.channelIndex)
        .set("TransmitPower", a.transmitPower);
    llrp::Element& command = configuration.add(par::C1G2InventoryCommand);
    command.set("TagInventoryStateAware", 0);
    command.add(par::C1G2RFControl).set("ModeIndex", 2).set("Tari", 20000);
    command.add(par::C1G2SingulationControl).set("Session", 2).set("TagPopulation", 32).set("TagTransitTime", 0);
  }
  // Without the report spec, the trigger, N and selector in p have no effect on the message.
  if (p.withReportSpec) {
    llrp::Element& report = roSpec.add(par::ROReportSpec);
    report.set("ROReportTrigger", p.reportTrigger).set("N", p.n);
    const sim::ContentSelector& s = p.selector;
    report.add(par::TagReportContentSelector)
        .set("EnableROSpecID", s.roSpecId)
        .set("EnableSpecIndex", s.specIndex)
        .set("EnableInventoryParameterSpecID", s.inventoryParameterSpecId)
        .set("EnableAntennaID", s.antennaId)
        .set("EnableChannelIndex", s.channelIndex)
        .set("EnablePeakRSSI", s.peakRssi)
        .set("EnableFirstSeenTimestamp", s.firstSeenTimestamp)
        .set("EnableLastSeenTimestamp", s.lastSeenTimestamp)
        .set("EnableTagSeenCount", s.tagSeenCount)
        .set("EnableAccessSpecID", s.accessSpecId);
  }
  return message;
}

// Serves commands whose main field is the ID of a spec; the tests pass 0 to address all ROSpecs.
std::unique_ptr<llrp::Message> makeSpecCommand(const llrp::TypeRegistry& registry, uint16_t type, uint32_t specId,
                                               uint32_t messageId) {
  auto message = makeMessage(registry, type, messageId);
  // Picks the field name by the message type. This relies on the AccessSpec messages having
  // consecutive numbers, from ADD_ACCESSSPEC to GET_ACCESSSPECS.
  const bool accessSpec = type >= msg::ADD_ACCESSSPEC && type <= msg::GET_ACCESSSPECS;
  message->set(accessSpec ? "AccessSpecID" : "ROSpecID", specId);
  return message;
}

std::unique_ptr<llrp::Message> makeAddAccessSpec(const llrp::TypeRegistry& registry, const AccessParams& p,
                                                 uint32_t messageId) {
  auto message = makeMessage(registry, msg::ADD_ACCESSSPEC, messageId);
  llrp::Element& spec = message->add(par::AccessSpec);
  spec.set("AccessSpecID", p.id)
      .set("AntennaID", p.antennaId)
      .set("ProtocolID", 1)
      .set("CurrentState", p.currentState)
      .set("ROSpecID", p.roSpecId);
  // An operation count of 0 leaves the AccessSpec without a stop trigger.
  spec.add(par::AccessSpecStopTrigger)
      .set("AccessSpecStopTrigger", p.operationCount ? 1 : 0)
      .set("OperationCountValue", p.operationCount);
  llrp::Element& command = spec.add(par::AccessCommand);
  // TagData: the PC word's length bits, then the EPC; the mask covers exactly those bits.
  std::vector<uint8_t> data = {uint8_t((p.epc.size() / 2) << 3), 0x00};
  // An EPC of 12 bytes has 6 words, and 6 shifted left by 3 is 0x30, so the data starts with 30
  // 00. The length counts whole words, so p.epc needs an even number of bytes.
  data.insert(data.end(), p.epc.begin(), p.epc.end());
  // F8 covers the top five bits, the length field of the PC word; its other bits may have any
  // value. The length keeps a longer EPC with the same beginning from matching.
  std::vector<uint8_t> mask = {0xF8, 0x00};
  mask.insert(mask.end(), p.epc.size(), 0xFF);
  // Memory bank 1 is the EPC bank. It begins with a 16-bit CRC, so bit 16 is where the PC word
  // starts.
  command.add(par::C1G2TagSpec)
      .add(par::C1G2TargetTag)
      .set("MB", 1)
      .set("Match", 1)
      .set("Pointer", 16)
      .setBytes("TagMask", mask)
      .setBytes("TagData", data);
  // The parameter type comes from the caller and has to be one with the fields set on the next
  // line, as C1G2Read and C1G2Write are.
  llrp::Element& op = command.add(p.opType);
  op.set("OpSpecID", 3).set("AccessPassword", p.accessPassword).set("MB", p.memoryBank).set("WordPointer", p.wordPointer);
  // Only a read states how many words it wants; a write carries its length in WriteData.
  if (p.opType == par::C1G2Read) op.set("WordCount", p.wordCount);
  if (p.opType == par::C1G2Write) op.setWords("WriteData", p.writeData);
  spec.add(par::AccessReportSpec).set("AccessReportTrigger", p.accessReportTrigger);
  return message;
}

// The second list is the same for every tag made here, so tags are told apart by their EPC.
sim::Tag makeTag(std::vector<uint16_t> epc, std::array<double, 4> pathLoss, std::vector<uint16_t> user,
                 uint32_t accessPassword) {
  sim::Tag tag(std::move(epc), {0xE280, 0x1130, 0x2000, 0x0001, 0x0002, 0x0003}, std::move(user), accessPassword);
  // Index 0 belongs to antenna 1, so the four values stand for antennas 1 to 4.
  for (size_t i = 0; i < pathLoss.size(); ++i) tag.pathLossDb[i] = pathLoss[i];
  return tag;
}

// A response without LLRPStatus gives 0xFFFF, so it can never pass for success, which is 0.
uint16_t statusCode(const llrp::Message& response) {
  const llrp::Element* status = response.child(par::LLRPStatus);
  return status ? uint16_t(status->get("StatusCode")) : 0xFFFF;
}

std::string statusDescription(const llrp::Message& response) {
  const llrp::Element* status = response.child(par::LLRPStatus);
  return status ? std::string(status->text("ErrorDescription")) : std::string();
}

// The result points into parent and must not outlive it.
std::vector<const llrp::Element*> childrenOf(const llrp::Element& parent, uint16_t type) {
  std::vector<const llrp::Element*> found;
  parent.forEach(type, [&](const llrp::Element& child) { found.push_back(&child); });
  return found;
}

std::string hexOf(std::span<const uint8_t> bytes) {
  std::string text;
  // Two digits and the terminating zero that snprintf writes.
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

// An EPC of 96 bits comes as EPC_96, other lengths as EPCData; with neither present the text is
// empty.
std::string epcHex(const llrp::Element& tagReportData) {
  if (const llrp::Element* epc96 = tagReportData.child(par::EPC_96)) return hexOf(epc96->bytes("EPC"));
  if (const llrp::Element* epcData = tagReportData.child(par::EPCData)) return hexOf(epcData->bytes("EPC"));
  return {};
}

void SimulatorFixture::startSimulator(sim::SimulatorOptions options) {
  options.bindAddress = "127.0.0.1";
  // Port 0 lets the system choose a free port, so tests running side by side do not collide;
  // boundPort tells which one it was.
  options.port = 0;
  // An empty list means the standard population, so a test cannot ask for no tags this way.
  if (options.tags.empty()) options.tags = standardTags();
  simulator = std::make_unique<sim::Simulator>(std::move(options));
  // Has to succeed before connecting, because the port is known only once the simulator listens.
  ASSERT_EQ(simulator->start(), 0) << simulator->error();
  client = connectClient();
  ASSERT_TRUE(client);
}

// Tag 1 is near antenna 1, tag 2 near antenna 2, and tag 3 near antennas 1 and 3. The inventory
// tests count on exactly these four pairs.
std::vector<sim::Tag> SimulatorFixture::standardTags() {
  const std::vector<uint16_t> user(32, 0);
  return {makeTag({0x3034, 0x1234, 0x5678, 0x9ABC, 0x0000, 0x0001}, {kNear, kFar, kFar, kFar}, user),
          makeTag({0x3034, 0x1234, 0x5678, 0x9ABC, 0x0000, 0x0002}, {kFar, kNear, kFar, kFar}, user),
          makeTag({0x3034, 0x1234, 0x5678, 0x9ABC, 0x0000, 0x0003}, {kNear, kFar, kNear, kFar}, user)};
}

std::unique_ptr<LlrpClient> SimulatorFixture::connectClient() {
  auto c = std::make_unique<LlrpClient>(simulator->registry());
  if (!c->connect("127.0.0.1", simulator->boundPort())) return nullptr;
  // The simulator speaks first on a new connection. Taking its event here keeps it out of the way
  // of later calls, and tests can inspect it in connectionEvent.
  connectionEvent = c->receive();
  if (!connectionEvent) return nullptr;
  return c;
}

// Without a response there is no status to look at, so the first check returns from this helper at
// once.
void SimulatorFixture::expectSuccess(const llrp::Message& request) {
  auto response = client->transact(request);
  ASSERT_TRUE(response) << request.name();
  EXPECT_EQ(statusCode(*response), 0) << request.name() << ": " << statusDescription(*response);
}

void SimulatorFixture::enableKeepalives(uint32_t periodMs) {
  auto request = makeMessage(registry(), msg::SET_READER_CONFIG, 301);
  request->add(par::KeepaliveSpec).set("KeepaliveTriggerType", 1).set("PeriodicTriggerValue", periodMs);
  expectSuccess(*request);
}

void SimulatorFixture::waitForKeepalives(int count) {
  // Drops keepalives that were parked earlier; they would be counted immediately and the wait
  // would cover no time.
  std::erase_if(client->queue(), [](const auto& m) { return m->typeNumber() == msg::KEEPALIVE; });
  // With a period of 100 ms, three fresh keepalives span at least two full periods. Other messages
  // read meanwhile are parked in the queue.
  for (int i = 0; i < count; ++i) ASSERT_TRUE(client->receiveType(msg::KEEPALIVE)) << "keepalive " << i;
}

// Looks only at messages already parked and never reads the socket, so a call that reads has to
// come before it.
size_t SimulatorFixture::queuedOfType(uint16_t type) const {
  return size_t(std::count_if(client->queue().begin(), client->queue().end(),
                              [&](const auto& m) { return m->typeNumber() == type; }));
}

// The order matters, since only an installed ROSpec can be enabled; both requests use params.id.
void SimulatorFixture::addAndEnable(const ROSpecParams& params) {
  expectSuccess(*makeAddROSpec(registry(), params));
  expectSuccess(*makeSpecCommand(registry(), msg::ENABLE_ROSPEC, params.id));
}

}  // namespace simtest
