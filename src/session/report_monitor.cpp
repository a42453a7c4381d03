// awaitAndPrintReport and the tag data step, with their log texts.
#include "session/report_monitor.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "eventlog/event_log.h"
#include "link/link_result.h"
#include "llrp/type_numbers.h"
#include "session/reader_text.h"

namespace {

constexpr int kReportWaitMs = 1000;
constexpr auto kPauseAfterAccessResult = std::chrono::milliseconds(1000);
constexpr int kMonitorFailed = -2;

// A dead link (the reader closed it, or its stream is broken) fails a receive
// at once. Waiting out the rest of the receive wait keeps a running worker
// from spinning on it and flooding the log; the session's destruction cuts
// the pause short.
void waitOutTheReceiveWait(CReaderSession& session, std::chrono::steady_clock::time_point waitStarted) {
  const auto rest = std::chrono::milliseconds(kReportWaitMs) - (std::chrono::steady_clock::now() - waitStarted);
  if (rest > std::chrono::steady_clock::duration::zero())
    session.quitSignal.waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(rest));
}

void logAntennaEvent(const llrp::Element& event) {
  const char* state = "?unknown-event?";
  switch (event.get("EventType")) {
    case 0: state = "disconnected"; break;
    case 1: state = "connected"; break;
    default: break;
  }
  LogMessage("NOTICE: Antenna %d is %s\r\n", static_cast<int>(event.get("AntennaID")), state);
}

void logReaderException(const llrp::Element& event) {
  const std::string message = printableReaderText(event.text("Message"));
  if (!message.empty())
    LogMessage("NOTICE: ReaderException '%s'\r\n", message.c_str());
  else
    LogMessage("NOTICE: ReaderException but no message\r\n");
}

void logReaderEvent(const llrp::Message& notification) {
  const llrp::Element* data = notification.child(llrp::par::ReaderEventNotificationData);
  if (!data) return;
  const llrp::Element* antennaEvent = data->child(llrp::par::AntennaEvent);
  const llrp::Element* exceptionEvent = data->child(llrp::par::ReaderExceptionEvent);
  if (antennaEvent) logAntennaEvent(*antennaEvent);
  if (exceptionEvent) logReaderException(*exceptionEvent);
  if (!antennaEvent && !exceptionEvent) LogMessage("NOTICE: Unexpected (unhandled) ReaderEvent\r\n");
}

std::string hexGroups(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  bytes = bytes.first(std::min(bytes.size(), kMaxEpcTextBytes));
  std::string text;
  text.reserve(bytes.size() * 2 + bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 2 == 0 && i != 0) text.push_back(' ');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

// A reader's UTC timestamp: microseconds since 1970.
std::chrono::system_clock::time_point utcTimeOf(const llrp::Element& timestamp) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::microseconds(static_cast<int64_t>(timestamp.get("Microseconds")))));
}

// The EPC's bits: 96 for an EPC_96, the EPCData's count, 0 for neither.
uint16_t epcBitCountOf(const llrp::Element& tagReportData) {
  if (tagReportData.child(llrp::par::EPC_96)) return 96;
  const llrp::Element* epcData = tagReportData.child(llrp::par::EPCData);
  return epcData ? epcData->bitCount("EPC") : 0;
}

void mergeTagRecord(CReaderSession* session, const llrp::Element& tagReportData) {
  TagRecord record;
  record.epcText = epcTextOf(tagReportData);
  record.epcBitCount = epcBitCountOf(tagReportData);
  record.firstSeen = record.lastSeen = std::chrono::system_clock::now();
  if (const llrp::Element* first = tagReportData.child(llrp::par::FirstSeenTimestampUTC)) {
    record.firstSeen = utcTimeOf(*first);
    record.firstSeenByReader = true;
  }
  if (const llrp::Element* last = tagReportData.child(llrp::par::LastSeenTimestampUTC)) {
    record.lastSeen = utcTimeOf(*last);
    record.lastSeenByReader = true;
  }
  if (const llrp::Element* rssi = tagReportData.child(llrp::par::PeakRSSI))
    record.peakRssi = static_cast<int32_t>(static_cast<int8_t>(rssi->getSigned("PeakRSSI")));
  else
    LogMessage("---missing-epc-data--- RSSI \r\n");
  if (const llrp::Element* antenna = tagReportData.child(llrp::par::AntennaID))
    record.antennaId = static_cast<int32_t>(static_cast<uint16_t>(antenna->get("AntennaID")));
  else
    LogMessage("---missing-epc-data--- AntennaID \r\n");

  std::lock_guard<std::mutex> hold(session->tagListLock);
  session->tagRecords.merge(std::move(record));
}

bool isOpSpecResult(const llrp::Element& element) {
  switch (element.typeNumber()) {
    case llrp::par::C1G2ReadOpSpecResult:
    case llrp::par::C1G2WriteOpSpecResult:
    case llrp::par::C1G2KillOpSpecResult:
    case llrp::par::C1G2LockOpSpecResult:
    case llrp::par::C1G2BlockEraseOpSpecResult:
    case llrp::par::C1G2BlockWriteOpSpecResult:
      return true;
    default:
      return false;
  }
}

// The access results of a TagReportData, in order.
std::vector<const llrp::Element*> opSpecResultsOf(const llrp::Element& tagReportData) {
  std::vector<const llrp::Element*> results;
  for (const llrp::Element* child : tagReportData.children())
    if (isOpSpecResult(*child)) results.push_back(child);
  return results;
}

void storeAccessResult(CReaderSession* session, const llrp::Element& tagReportData, int32_t mode) {
  std::vector<const llrp::Element*> results = opSpecResultsOf(tagReportData);
  if (results.empty()) return;
  const llrp::Element& first = *results.front();
  if (mode == kTagMemoryRead) {
    if (first.typeNumber() != llrp::par::C1G2ReadOpSpecResult) return;
    ReadResult result;
    result.resultCode = static_cast<int32_t>(first.get("Result"));
    for (uint32_t word : first.words("ReadData")) result.readData.push_back(static_cast<uint16_t>(word));
    std::lock_guard<std::mutex> hold(session->tagListLock);
    session->readResults.push_back(std::move(result));
  } else {
    if (first.typeNumber() != llrp::par::C1G2WriteOpSpecResult) return;
    WriteResult result;
    result.resultCode = static_cast<int32_t>(first.get("Result"));
    std::lock_guard<std::mutex> hold(session->tagListLock);
    session->writeResults.push_back(result);
  }
  // The pause ends early when the session is being destroyed.
  session->quitSignal.waitFor(kPauseAfterAccessResult);
  if (results.size() > 1) LogMessage("Unexpected parameter\r\n");
}

}  // namespace

void acknowledgeKeepalive(CReaderSession& session, const llrp::Message& keepalive) {
  std::unique_ptr<llrp::Message> ack =
      llrp::Message::create(*session.typeRegistry, llrp::msg::KEEPALIVE_ACK, keepalive.messageId());
  llrp::ErrorDetails failure;
  if (ack && session.connection->send(*ack, &failure) != 0 && linkresult::leavesLinkLost(failure.resultCode))
    session.linkFailure = failure.resultCode;
}

std::string epcTextOf(const llrp::Element& tagReportData) {
  if (const llrp::Element* epc96 = tagReportData.child(llrp::par::EPC_96)) return hexGroups(epc96->bytes("EPC"));
  const llrp::Element* epcData = tagReportData.child(llrp::par::EPCData);
  if (!epcData) return kMissingEpcText;
  uint16_t bitCount = epcData->bitCount("EPC");
  std::span<const uint8_t> bytes = epcData->bytes("EPC");
  if (bitCount == 0 || bytes.empty()) return kUnknownEpcTypeText;
  return hexGroups(bytes.first(std::min<size_t>(bytes.size(), (bitCount + 7u) / 8u)));
}

void handleTagReportData(CReaderSession* session, const llrp::Element& tagReportData) {
  switch (session->accessMode.load()) {
    case kPlainInventory:
      if (session->tagReportObserver) session->tagReportObserver(tagReportData);
      mergeTagRecord(session, tagReportData);
      break;
    case kTagMemoryRead: storeAccessResult(session, tagReportData, kTagMemoryRead); break;
    case kTagMemoryWrite: storeAccessResult(session, tagReportData, kTagMemoryWrite); break;
    default: break;
  }
}

int awaitAndPrintReport(CReaderSession* session) {
  CReaderConnection* connection = session->connection.get();
  const auto callStarted = std::chrono::steady_clock::now();
  for (;;) {
    if (!connection || (connection->connectionType() != 1 && connection->connectionType() != 2))
      return kMonitorFailed;
    const auto waitStarted = std::chrono::steady_clock::now();
    llrp::ErrorDetails failure;
    std::unique_ptr<llrp::Message> message = connection->receiveMessage(kReportWaitMs, &failure);
    if (!message) {
      if (linkresult::leavesLinkLost(failure.resultCode)) session->linkFailure = failure.resultCode;
      waitOutTheReceiveWait(*session, waitStarted);
      return kMonitorFailed;
    }
    switch (message->typeNumber()) {
      case llrp::msg::RO_ACCESS_REPORT:
        message->forEach(llrp::par::TagReportData,
                         [&](const llrp::Element& tagReportData) { handleTagReportData(session, tagReportData); });
        return 0;
      case llrp::msg::READER_EVENT_NOTIFICATION:
        logReaderEvent(*message);
        break;
      case llrp::msg::KEEPALIVE:
        acknowledgeKeepalive(*session, *message);
        break;
      case llrp::msg::ERROR_MESSAGE:
        LogMessage("ERROR_MESSAGE: Ignored error message\r\n");
        return kMonitorFailed;
      default:
        LogMessage("WARNING: Ignored unexpected message during monitor: %s\r\n", message->name().c_str());
        break;
    }
    // A session being destroyed does not wait for a report through a stream
    // of events, and neither does a stopping worker once one receive wait has
    // passed: it would never reach its stop steps, or never end draining.
    if (session->quitRequested) return kMonitorFailed;
    if (std::chrono::steady_clock::now() - callStarted >= std::chrono::milliseconds(kReportWaitMs) &&
        session->StopRequested())
      return kMonitorFailed;
  }
}
