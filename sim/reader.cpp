// Request dispatch, reader configuration and capabilities, events.
#include "sim/reader.h"

#include <utility>

#include "llrp/type_numbers.h"
#include "sim/capabilities.h"
#include "sim/clock.h"
#include "sim/request_validation.h"

namespace sim {

namespace msg = llrp::msg;
namespace par = llrp::par;

namespace {

// Turns one decoded request into a Reply. handle settles requests that findCustomParameter objects
// to, then dispatches on the message type; the handlers check their fields before they change
// config_ or the spec lists. Responses, errors and requested reports carry the ID of the request,
// while events take the next value of nextMessageId_. Nothing is sent from here: messages are
// returned in sending order, and closing the connection or releasing held messages is only flagged
// in the Reply for the caller.
constexpr uint8_t kMaxCapabilitiesRequested = 4;
// Matches kEventsAndReports, the last RequestedData value in reader_config.cpp; a part added there
// needs this limit raised too.
constexpr uint8_t kMaxConfigRequested = 11;

}  // namespace

Reader::Reader(const llrp::TypeRegistry& registry, std::vector<Tag> tags, uint64_t seed)
    : registry_(registry), tags_(std::move(tags)), random_(seed) {
  // The array is value-initialised to false, so without this every antenna would start
  // disconnected.
  antennaConnected_.fill(true);
}

std::unique_ptr<llrp::Message> Reader::newMessage(uint16_t messageType) {
  return llrp::Message::create(registry_, messageType, nextMessageId_++);
}

// The request type must have a response type, because the pointer is dereferenced unchecked.
// handle tests for that before it chooses between this and errorMessage.
std::unique_ptr<llrp::Message> Reader::newResponse(const llrp::Message& request, const Status& status) {
  auto response = llrp::Message::create(registry_, request.type().response->number, request.messageId());
  addLlrpStatus(*response, status);
  return response;
}

Reply Reader::answer(const llrp::Message& request, const Status& status, Messages setOff) {
  Reply reply;
  reply.messages.reserve(1 + setOff.size());
  reply.messages.push_back(newResponse(request, status));
  // The elements are unique_ptrs and can only be moved, in the order they were set off, behind the
  // response.
  for (auto& message : setOff) reply.messages.push_back(std::move(message));
  return reply;
}

std::unique_ptr<llrp::Message> Reader::errorMessage(const llrp::Message& request, const Status& status) {
  auto error = llrp::Message::create(registry_, msg::ERROR_MESSAGE, request.messageId());
  addLlrpStatus(*error, status);
  return error;
}

// Hands back two views of one message: the owning pointer as the result, and through data the
// notification element to which the caller adds its event. data points into the message and is
// valid only while that message lives.
std::unique_ptr<llrp::Message> Reader::newEvent(llrp::Element*& data) {
  auto event = newMessage(msg::READER_EVENT_NOTIFICATION);
  data = &event->add(par::ReaderEventNotificationData);
  data->add(par::UTCTimestamp).set("Microseconds", utcMicrosNow());
  return event;
}

std::unique_ptr<llrp::Message> Reader::connectionAttemptEvent(uint16_t status) {
  llrp::Element* data = nullptr;
  auto event = newEvent(data);
  data->add(par::ConnectionAttemptEvent).set("Status", status);
  return event;
}

std::unique_ptr<llrp::Message> Reader::connectionCloseEvent() {
  llrp::Element* data = nullptr;
  auto event = newEvent(data);
  data->add(par::ConnectionCloseEvent);
  return event;
}

std::unique_ptr<llrp::Message> Reader::readerExceptionEvent(const std::string& text) {
  llrp::Element* data = nullptr;
  auto event = newEvent(data);
  data->add(par::ReaderExceptionEvent).setText("Message", text);
  return event;
}

Messages Reader::raiseReaderException(const std::string& text) {
  Messages out;
  if (eventEnabled(kReaderExceptionEvent)) out.push_back(readerExceptionEvent(text));
  return out;
}

Messages Reader::setAntennaConnected(uint16_t antennaId, bool connected) {
  Messages out;
  // Antenna IDs start at 1, so ID 1 is index 0. The range tests must come before the array access;
  // an unknown ID or an unchanged state gives no messages.
  if (antennaId < 1 || antennaId > kAntennaCount || antennaConnected_[antennaId - 1] == connected) return out;
  antennaConnected_[antennaId - 1] = connected;
  if (eventEnabled(kAntennaEvent)) {
    llrp::Element* data = nullptr;
    // Moving the unique_ptr into out does not move the message it owns, so data can still be
    // filled in afterwards.
    out.push_back(newEvent(data));
    data->add(par::AntennaEvent).set("EventType", connected ? 1 : 0).set("AntennaID", antennaId);
  }
  return out;
}

Reply Reader::handle(const llrp::Message& request, Clock::time_point now) {
  const bool answersWithResponse = request.type().response != nullptr;
  // Comes before the dispatch so that a request refused here has not changed any state.
  if (std::optional<Status> custom = findCustomParameter(request)) {
    Reply reply;
    reply.messages.push_back(answersWithResponse ? newResponse(request, *custom) : errorMessage(request, *custom));
    return reply;
  }
  switch (request.typeNumber()) {
    case msg::GET_READER_CAPABILITIES: return handleCapabilities(request);
    case msg::GET_READER_CONFIG: return handleGetConfig(request);
    case msg::SET_READER_CONFIG: return handleSetConfig(request, now);
    case msg::CLOSE_CONNECTION: return handleCloseConnection(request);
    case msg::ADD_ROSPEC: return addROSpec(request);
    case msg::DELETE_ROSPEC: return deleteROSpec(request, now);
    case msg::START_ROSPEC: return startROSpec(request, now);
    case msg::STOP_ROSPEC: return stopROSpec(request, now);
    case msg::ENABLE_ROSPEC: return enableROSpec(request, now);
    case msg::DISABLE_ROSPEC: return disableROSpec(request, now);
    case msg::GET_ROSPECS: return getROSpecs(request);
    case msg::ADD_ACCESSSPEC: return addAccessSpec(request);
    case msg::DELETE_ACCESSSPEC: return deleteAccessSpec(request);
    case msg::ENABLE_ACCESSSPEC: return enableAccessSpec(request, true);
    case msg::DISABLE_ACCESSSPEC: return enableAccessSpec(request, false);
    case msg::GET_ACCESSSPECS: return getAccessSpecs(request);
    case msg::GET_REPORT: return handleGetReport(request);
    // An empty Reply: the acknowledgement gets no answer.
    case msg::KEEPALIVE_ACK: return {};
    case msg::ENABLE_EVENTS_AND_REPORTS: {
      Reply reply;
      reply.releaseHeld = true;
      return reply;
    }
    default: {
      // Responses, reports, events and vendor messages are not requests.
      Reply reply;
      reply.messages.push_back(
          errorMessage(request, Status::plain(status::M_UnsupportedMessage, request.name() + " is not a request a reader handles")));
      return reply;
    }
  }
}

Reply Reader::handleCapabilities(const llrp::Message& request) {
  Reply reply;
  const uint64_t requested = request.get("RequestedData");
  // Compared at full width before the value is narrowed to uint8_t below, so a large value cannot
  // wrap into the accepted range 0 to 4.
  if (requested > kMaxCapabilitiesRequested)
    return answer(request, Status::messageField(fieldNumber(request.type(), "RequestedData"), status::A_OutOfRange,
                                                "Unknown RequestedData " + std::to_string(requested)));
  auto response = newResponse(request, Status::success());
  writeCapabilities(*response, uint8_t(requested));
  reply.messages.push_back(std::move(response));
  return reply;
}

Reply Reader::handleGetConfig(const llrp::Message& request) {
  Reply reply;
  ConfigQuery query;
  query.requestedData = uint8_t(request.get("RequestedData"));
  query.antennaId = uint16_t(request.get("AntennaID"));
  query.gpiPortNum = uint16_t(request.get("GPIPortNum"));
  query.gpoPortNum = uint16_t(request.get("GPOPortNum"));
  auto fail = [&](const char* field, const std::string& text) {
    return answer(request, Status::messageField(fieldNumber(request.type(), field), status::A_OutOfRange, text));
  };
  // Reads the field again instead of the narrowed copy in query, where 256 would have become 0 and
  // passed as a request for everything.
  if (request.get("RequestedData") > kMaxConfigRequested)
    return fail("RequestedData", "Unknown RequestedData " + std::to_string(request.get("RequestedData")));
  // Zero passes this test and the two port tests below, because writeReaderConfig takes it as all
  // antennas or ports.
  if (query.antennaId > kAntennaCount)
    return fail("AntennaID", "Antenna " + std::to_string(query.antennaId) + " does not exist; antennas are 1 to 4");
  if (query.gpiPortNum > kGpiCount)
    return fail("GPIPortNum", "GPI port " + std::to_string(query.gpiPortNum) + " does not exist");
  if (query.gpoPortNum > kGpoCount)
    return fail("GPOPortNum", "GPO port " + std::to_string(query.gpoPortNum) + " does not exist");
  auto response = newResponse(request, Status::success());
  writeReaderConfig(*response, config_, query, antennaConnected_, configStateValue_);
  reply.messages.push_back(std::move(response));
  return reply;
}

Reply Reader::handleSetConfig(const llrp::Message& request, Clock::time_point now) {
  // The whole request is validated before anything is deleted or applied, so a refused one leaves
  // the configuration and the specs as they were.
  if (std::optional<Status> error = validateReaderConfig(request)) return answer(request, *error);
  Messages sideEffects;
  // Runs before applyReaderConfig, so whatever the deletions report is decided by the settings in
  // force until now. Taking index 0 each time removes the AccessSpecs in the order they were
  // added.
  if (request.get("ResetToFactoryDefault")) {
    // A factory reset leaves the reader as it comes out of the box: no specs either.
    deleteAllROSpecs(sideEffects, now);
    while (!accessSpecs_.empty()) deleteAccessSpecAt(0, sideEffects);
  }
  applyReaderConfig(config_, request);
  // Counts accepted requests, not differences: sending the same configuration twice still raises
  // the value by two.
  ++configStateValue_;
  // Restarts the keepalive period even when the request has no KeepaliveSpec. With a period of
  // 10000 the next due time is ten seconds after now.
  nextKeepalive_ = now + std::chrono::milliseconds(config_.keepalivePeriodMs);
  return answer(request, Status::success(), std::move(sideEffects));
}

Reply Reader::handleCloseConnection(const llrp::Message& request) {
  Messages setOff;
  setOff.push_back(connectionCloseEvent());
  Reply reply = answer(request, Status::success(), std::move(setOff));
  // Only a flag, so that the response and the close event can go out before the connection ends.
  reply.closeConnection = true;
  return reply;
}

Reply Reader::handleGetReport(const llrp::Message& request) {
  // The exchange empties the member, so the next GET_REPORT does not repeat these entries. They
  // come first, followed by those of the existing ROSpecs in the order added.
  std::vector<ReportEntry> entries = std::exchange(unreportedOfDeletedSpecs_, {});
  for (auto& spec : roSpecs_)
    for (ReportEntry& entry : spec->run.unreported.take()) entries.push_back(std::move(entry));
  const uint32_t id = request.messageId();
  Reply reply;
  // Gives every report the request's ID, however many messages the entries are split into.
  reply.messages = buildReports(entries, [&] { return llrp::Message::create(registry_, msg::RO_ACCESS_REPORT, id); });
  // An empty report still answers, so that the client knows there is nothing.
  if (reply.messages.empty()) reply.messages.push_back(llrp::Message::create(registry_, msg::RO_ACCESS_REPORT, id));
  return reply;
}

}  // namespace sim
