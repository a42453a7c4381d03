// The keepalive request, the silence test and the idle link's messages.
#include "session/reader_watch.h"

#include "link/link_result.h"
#include "llrp/type_numbers.h"
#include "session/operations.h"
#include "session/report_monitor.h"
#include "session/session.h"

namespace {

constexpr uint8_t kPeriodicKeepalive = 1;

}  // namespace

bool requestKeepalives(CReaderSession& session, int periodMs) {
  if (!session.typeRegistry || !session.connection) return false;
  std::unique_ptr<llrp::Message> request = llrp::Message::create(*session.typeRegistry, llrp::msg::SET_READER_CONFIG);
  request->add(llrp::par::KeepaliveSpec)
      .set("KeepaliveTriggerType", kPeriodicKeepalive)
      .set("PeriodicTriggerValue", static_cast<uint64_t>(periodMs));
  std::unique_ptr<llrp::Message> response = transactRequest(&session, *request, "SET_READER_CONFIG");
  if (response && checkResponseStatus(response->child(llrp::par::LLRPStatus), "SET_READER_CONFIG") == 0) return true;
  session.connection->enableTcpKeepalive(periodMs, kTcpKeepaliveProbes);
  return false;
}

bool readerSilent(const CReaderSession& session, int periodMs) {
  return session.connection &&
         session.connection->silence() > std::chrono::milliseconds(kSilentKeepalivePeriods * periodMs);
}

void takeIdleMessages(CReaderSession& session) {
  if (!session.connection) return;
  for (;;) {
    llrp::ErrorDetails failure;
    std::unique_ptr<llrp::Message> message = session.connection->receiveMessage(0, &failure);
    if (!message) {
      if (linkresult::leavesLinkLost(failure.resultCode)) session.linkFailure = failure.resultCode;
      return;
    }
    if (message->typeNumber() == llrp::msg::KEEPALIVE) acknowledgeKeepalive(session, *message);
  }
}
