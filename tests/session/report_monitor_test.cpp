// Report monitoring: EPC texts, the merge of tag reports, access results,
// and awaitAndPrintReport's branches against a scripted reader.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <mutex>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "scripted_peer.h"
#include "session/report_monitor.h"
#include "test_environment.h"

namespace {

using llrp::Element;
using testpeer::MessagePtr;
namespace msg = llrp::msg;
namespace par = llrp::par;

// Twelve bytes, 96 bits; the text below shows them as six groups of two bytes, separated by single
// spaces.
const std::vector<uint8_t> kEpc96 = {0x30, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
const char* const kEpc96Text = "3000 1122 3344 5566 7788 99AA";

// Members are destroyed in reverse order, so the log capture, declared before the session, is
// still in place while the session is torn down.
class ReportFixture : public ::testing::Test {
protected:
  MessagePtr report() const { return llrp::Message::create(*session->typeRegistry, msg::RO_ACCESS_REPORT); }

  // Appends one complete tag entry and returns it, so that a test can hang access results on the
  // same tag. A negative rssi is stored as its 64-bit two's complement pattern, for example -50 as
  // 0xFFFFFFFFFFFFFFCE. Since RSSI and antenna are both present, no missing-part lines turn up in
  // tests that compare the whole log.
  static Element& addTag(Element& report, const std::vector<uint8_t>& epc96, int rssi, int antenna) {
    Element& data = report.add(par::TagReportData);
    data.add(par::EPC_96).setBytes("EPC", epc96);
    data.add(par::AntennaID).set("AntennaID", static_cast<uint64_t>(antenna));
    data.add(par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(static_cast<int64_t>(rssi)));
    return data;
  }

  // Feeds the tag entries straight to handleTagReportData in report order, so the merge can be
  // tested without a connection.
  void handleAll(const llrp::Message& message) {
    message.forEach(par::TagReportData, [&](const Element& data) { handleTagReportData(session.get(), data); });
  }

  testenv::EventLogCapture log;
  testenv::SessionHolder session;
};

// The EPC text alone identifies the record: the second entry differs in antenna and RSSI, yet it
// overwrites both values and raises the count to 2.
TEST_F(ReportFixture, SameEpcFromTwoAntennasLeavesOneRecordWithTheLatestValues) {
  MessagePtr message = report();
  addTag(*message, kEpc96, -50, 1);
  addTag(*message, kEpc96, -60, 2);
  handleAll(*message);
  std::vector<TagRecord> records = session->CopyTagRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].epcText, kEpc96Text);
  EXPECT_EQ(records[0].antennaId, 2);
  EXPECT_EQ(records[0].peakRssi, -60);
  EXPECT_EQ(records[0].readCount, 2);
}

struct EpcCase {
  std::vector<uint8_t> bytes;
  uint16_t bitCount;
  std::string text;
};

void PrintTo(const EpcCase& c, std::ostream* os) { *os << c.bitCount << " bits"; }

class EpcDataText : public ReportFixture, public ::testing::WithParamInterface<EpcCase> {};

TEST_P(EpcDataText, IsGroupsOfFourUpperCaseDigits) {
  MessagePtr message = report();
  message->add(par::TagReportData).add(par::EPCData).setBits("EPC", GetParam().bytes, GetParam().bitCount);
  EXPECT_EQ(epcTextOf(*message->child(par::TagReportData)), GetParam().text);
}

// Whole bytes are printed even when the bit count ends inside one: 20 bits take three bytes, and
// 0x50 appears as "50" although only its upper four bits belong to the EPC. Groups are filled from
// the left, so a short last group has two digits. Zero bits give the fixed text, not an empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Cases, EpcDataText,
    ::testing::Values(EpcCase{{0xE2, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                               0xDD, 0xEE},
                              128,
                              "E200 1122 3344 5566 7788 99AA BBCC DDEE"},
                      EpcCase{{0xAB}, 8, "AB"}, EpcCase{{0x12, 0x34, 0x50}, 20, "1234 50"},
                      EpcCase{{}, 0, "---unknown-epc-data-type---"}));

TEST_F(ReportFixture, AnEpcOfMoreThan102BytesIsShownByItsFirst102) {
  std::vector<uint8_t> bytes(200, 0xAB);
  MessagePtr message = report();
  message->add(par::TagReportData).add(par::EPCData).setBits("EPC", bytes, 1600);
  std::string text = epcTextOf(*message->child(par::TagReportData));
  // 102 bytes make 204 digits in 51 groups, and the 50 spaces between them bring the length to
  // 254; there is no trailing space.
  EXPECT_EQ(text.size(), 254u);
  EXPECT_EQ(text.substr(0, 10), "ABAB ABAB ");
}

// The lowest value a signed byte can hold must come back negative, not as 128.
TEST_F(ReportFixture, PeakRssi0x80IsMinus128) {
  MessagePtr message = report();
  addTag(*message, kEpc96, -128, 1);
  handleAll(*message);
  EXPECT_EQ(session->CopyTagRecords().at(0).peakRssi, -128);
}

// Two entries without an EPC get the same fixed text, and the merge treats that text like a real
// EPC: they end up in one record with a read count of 2.
TEST_F(ReportFixture, MissingEpcRssiAndAntennaGiveFixedTextsZerosAndLogLines) {
  MessagePtr message = report();
  message->add(par::TagReportData);
  message->add(par::TagReportData);
  handleAll(*message);
  std::vector<TagRecord> records = session->CopyTagRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].epcText, "---missing-epc-data---");
  EXPECT_EQ(records[0].peakRssi, 0);
  EXPECT_EQ(records[0].antennaId, 0);
  EXPECT_EQ(records[0].readCount, 2);
  EXPECT_TRUE(log.contains("---missing-epc-data--- RSSI \r\n"));
  EXPECT_TRUE(log.contains("---missing-epc-data--- AntennaID \r\n"));
}

// A report without PeakRSSI or AntennaID still replaces the stored value of
// a known EPC, with 0.
struct MissingPart {
  const char* name;
  uint16_t left;  // the parameter the second report leaves out
  int32_t peakRssi;
  int32_t antennaId;
  const char* logLine;
};

void PrintTo(const MissingPart& c, std::ostream* os) { *os << c.name; }

class ReportWithoutAPart : public ReportFixture, public ::testing::WithParamInterface<MissingPart> {};

// The first entry stores -50 and antenna 1; the second carries -60 and antenna 2 except for the
// part left out. Without PeakRSSI the record ends as 0 and 2, without AntennaID as -60 and 0, so a
// stale -50 or 1 would show that the old value had been kept. The log must hold the one line for
// the missing part and nothing else.
TEST_P(ReportWithoutAPart, StoresZeroForItInTheKnownRecord) {
  MessagePtr message = report();
  addTag(*message, kEpc96, -50, 1);
  Element& second = message->add(par::TagReportData);
  second.add(par::EPC_96).setBytes("EPC", kEpc96);
  if (GetParam().left != par::AntennaID) second.add(par::AntennaID).set("AntennaID", 2);
  if (GetParam().left != par::PeakRSSI) second.add(par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(-60));
  handleAll(*message);
  std::vector<TagRecord> records = session->CopyTagRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].peakRssi, GetParam().peakRssi);
  EXPECT_EQ(records[0].antennaId, GetParam().antennaId);
  EXPECT_EQ(records[0].readCount, 2);
  EXPECT_EQ(log.lines(), std::vector<std::string>{GetParam().logLine});
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ReportWithoutAPart,
    ::testing::Values(MissingPart{"PeakRSSI", par::PeakRSSI, 0, 2, "---missing-epc-data--- RSSI \r\n"},
                      MissingPart{"AntennaID", par::AntennaID, -60, 0, "---missing-epc-data--- AntennaID \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// "Unexpected parameter" is logged only when a tag answered with more than
// one access result.
class AccessResultCount : public ReportFixture, public ::testing::WithParamInterface<int> {};

// One result is stored whether the tag brought one or two; the second only causes the log line.
// The mode has to be set before handleAll, as it decides which kind of result is stored.
TEST_P(AccessResultCount, LogsUnexpectedParameterOnlyForMoreThanOne) {
  MessagePtr message = report();
  Element& data = addTag(*message, kEpc96, -50, 1);
  for (int k = 0; k < GetParam(); ++k) data.add(par::C1G2WriteOpSpecResult).set("Result", 0);
  session->accessMode = kTagMemoryWrite;
  handleAll(*message);
  EXPECT_EQ(session->writeResults.size(), 1u);
  EXPECT_EQ(log.lines(), GetParam() > 1 ? std::vector<std::string>{"Unexpected parameter\r\n"}
                                        : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Results, AccessResultCount, ::testing::Values(1, 2));

// The first tag carries a read result followed by a write result, the second a failed read with
// code 2. In write mode nothing is stored, not even the write result, because it is not the first
// of its tag. In read mode both read results are stored, the failed one with its code.
TEST_F(ReportFixture, AccessResultsAreStoredByModeOnlyTheFirstOfEachTagCounts) {
  MessagePtr message = report();
  Element& first = addTag(*message, kEpc96, -50, 1);
  const uint16_t words[] = {0x1111, 0x2222};
  first.add(par::C1G2ReadOpSpecResult).set("Result", 0).set("OpSpecID", 3).setWords("ReadData",
                                                                                    std::span<const uint16_t>(words));
  first.add(par::C1G2WriteOpSpecResult).set("Result", 0);
  Element& second = addTag(*message, kEpc96, -50, 1);
  second.add(par::C1G2ReadOpSpecResult).set("Result", 2);

  session->accessMode = kTagMemoryWrite;
  handleAll(*message);
  EXPECT_TRUE(session->writeResults.empty());  // a read result is passed over in write mode

  session->accessMode = kTagMemoryRead;
  auto start = std::chrono::steady_clock::now();
  handleAll(*message);
  // Two stored results with a pause of 1000 ms after each take at least 2000 ms; the bound is only
  // a lower one, so a slow machine cannot break it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));  // a pause after each
  ASSERT_EQ(session->readResults.size(), 2u);
  EXPECT_EQ(session->readResults[0].resultCode, 0);
  EXPECT_EQ(session->readResults[0].readData, (std::vector<uint16_t>{0x1111, 0x2222}));
  EXPECT_EQ(session->readResults[1].resultCode, 2);
  // Tags handled in the access modes leave no tag records, although both entries carried an EPC,
  // an RSSI and an antenna.
  EXPECT_TRUE(session->CopyTagRecords().empty());
  EXPECT_TRUE(log.contains("Unexpected parameter\r\n"));
}

// awaitAndPrintReport against a scripted reader that sends what each case needs.
class AwaitReport : public ReportFixture {
protected:
  // The peer is created and given its greeting before the session connects, so there is something
  // to answer at that address. Each test of this fixture that connects uses a different number for
  // its loopback address.
  void connectTo(const std::string& address) {
    peer = std::make_unique<testpeer::ScriptedPeer>(address);
    peer->greetWith({});
    ASSERT_EQ(session->connection->openTcp(address), 0);
    ASSERT_TRUE(peer->waitForClient());
  }

  // Gives an event message with only its timestamp; the caller adds the event parameter before
  // sending. None of the expectations depends on the time value.
  MessagePtr notification() const {
    MessagePtr event = peer->make(msg::READER_EVENT_NOTIFICATION);
    event->add(par::ReaderEventNotificationData).add(par::UTCTimestamp).set("Microseconds", 5);
    return event;
  }

  // As a member of the derived class, the peer is destroyed before the session and the log capture
  // in the base.
  std::unique_ptr<testpeer::ScriptedPeer> peer;
};

TEST_F(AwaitReport, ReaderEventsAreLoggedAndTheCallWaitsOnForTheReport) {
  connectTo(loopback::address(31));
  MessagePtr both = notification();
  // The exception is added before the antenna event, but the expected log has the antenna line
  // first: the order within one notification follows the kind of event, not its position in the
  // message.
  Element& data = *both->child(par::ReaderEventNotificationData);
  data.add(par::ReaderExceptionEvent).setText("Message", "overheated");
  data.add(par::AntennaEvent).set("EventType", 0).set("AntennaID", 3);
  MessagePtr emptyException = notification();
  emptyException->child(par::ReaderEventNotificationData)->add(par::ReaderExceptionEvent);
  // A reader's text cannot start a log line of its own or steer a terminal.
  MessagePtr forged = notification();
  forged->child(par::ReaderEventNotificationData)
      ->add(par::ReaderExceptionEvent)
      .setText("Message", "hot\r\nERROR: forged\x1b[2J\xff");
  MessagePtr other = notification();
  other->child(par::ReaderEventNotificationData)->add(par::ROSpecEvent);
  MessagePtr stray = peer->make(msg::ENABLE_EVENTS_AND_REPORTS);
  MessagePtr keepalive = peer->make(msg::KEEPALIVE);
  MessagePtr tags = report();
  addTag(*tags, kEpc96, -40, 4);
  // Taken before anything is sent, so the keepalive answer is the message at exactly this index,
  // whatever the peer received during connection.
  const size_t receivedBefore = peer->receivedCount();
  // All seven messages are queued before the call. The tag report has to be last, since a report
  // ends the call and anything behind it would stay unread.
  for (const llrp::Message* m :
       {both.get(), emptyException.get(), forged.get(), other.get(), stray.get(), keepalive.get(), tags.get()})
    ASSERT_TRUE(peer->send(*m));

  EXPECT_EQ(awaitAndPrintReport(session.get()), 0);
  EXPECT_EQ(session->CopyTagRecords().size(), 1u);
  // A keepalive is answered, with its message ID, and not logged.
  ASSERT_TRUE(peer->waitForReceived(receivedBefore + 1));
  const MessagePtr answer = peer->receivedMessage(receivedBefore);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->typeNumber(), msg::KEEPALIVE_ACK);
  EXPECT_EQ(answer->messageId(), keepalive->messageId());
  std::vector<std::string> expected = {"NOTICE: Antenna 3 is disconnected\r\n",
                                       "NOTICE: ReaderException 'overheated'\r\n",
                                       "NOTICE: ReaderException but no message\r\n",
                                       "NOTICE: ReaderException 'hot\\x0D\\x0AERROR: forged\\x1B[2J\\xFF'\r\n",
                                       "NOTICE: Unexpected (unhandled) ReaderEvent\r\n",
                                       "WARNING: Ignored unexpected message during monitor: ENABLE_EVENTS_AND_REPORTS\r\n"};
  EXPECT_EQ(log.lines(), expected);
}

// A return value of 0 means that a report came, not that a tag was recorded.
TEST_F(AwaitReport, AReportWithoutTagDataEndsTheCallAndChangesNothing) {
  connectTo(loopback::address(32));
  ASSERT_TRUE(peer->send(*report()));
  EXPECT_EQ(awaitAndPrintReport(session.get()), 0);
  EXPECT_TRUE(session->CopyTagRecords().empty());
}

TEST_F(AwaitReport, AnErrorMessageEndsTheCallWithMinus2) {
  connectTo(loopback::address(33));
  MessagePtr error = peer->make(msg::ERROR_MESSAGE);
  error->add(par::LLRPStatus).set("StatusCode", 100);
  ASSERT_TRUE(peer->send(*error));
  // The same -2 also stands for a wait in which nothing came; the log line is what tells the two
  // apart.
  EXPECT_EQ(awaitAndPrintReport(session.get()), -2);
  EXPECT_TRUE(log.contains("ERROR_MESSAGE: Ignored error message\r\n"));
}

TEST_F(AwaitReport, AntennaEventsNameTheirType) {
  connectTo(loopback::address(35));
  // Type 1 is reported as connected, and type 0, in the test above, as disconnected. The values 2
  // and 200 both fall to the unknown text, but the antenna number is still logged.
  const std::pair<uint64_t, uint64_t> events[] = {{1, 2}, {2, 4}, {200, 1}};  // type, antenna
  for (const auto& [type, antenna] : events) {
    MessagePtr event = notification();
    event->child(par::ReaderEventNotificationData)->add(par::AntennaEvent).set("EventType", type).set("AntennaID",
                                                                                                     antenna);
    ASSERT_TRUE(peer->send(*event));
  }
  // Events do not end the call, so an empty report is sent to finish it with 0.
  ASSERT_TRUE(peer->send(*report()));
  EXPECT_EQ(awaitAndPrintReport(session.get()), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"NOTICE: Antenna 2 is connected\r\n",
                                                   "NOTICE: Antenna 4 is ?unknown-event?\r\n",
                                                   "NOTICE: Antenna 1 is ?unknown-event?\r\n"}));
}

// The receive wait is 1000 ms, and no longer: a report that the reader sends
// six seconds after the call began is left for the next call.
TEST_F(AwaitReport, AReportAfterTheReceiveWaitIsLeftForTheNextCall) {
  connectTo(loopback::address(36));
  testenv::Schedule lateReport(std::chrono::seconds(6), [this] {
    peer->send(*report());
    return false;
  });
  EXPECT_EQ(awaitAndPrintReport(session.get()), -2);
  // A wait that runs out is not logged; the caller learns of it only from the -2.
  EXPECT_TRUE(log.lines().empty());
  // Reading from the connection directly shows that the late report was still delivered and that
  // the timed-out call left the link usable. The 20 seconds are only an upper limit.
  MessagePtr later = session->connection->receiveMessage(20000);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->typeNumber(), msg::RO_ACCESS_REPORT);
}

// The pause after an access result is 1000 ms, and no longer: the next
// receive wait (1000 ms) ends before a report that the reader sends six
// seconds after the access result.
TEST_F(AwaitReport, ThePauseAfterAnAccessResultEndsBeforeTheNextReceiveWait) {
  connectTo(loopback::address(37));
  MessagePtr result = report();
  addTag(*result, kEpc96, -50, 1).add(par::C1G2ReadOpSpecResult).set("Result", 0);
  ASSERT_TRUE(peer->send(*result));
  testenv::Schedule lateReport(std::chrono::seconds(6), [this] {
    peer->send(*report());
    return false;
  });
  session->accessMode = kTagMemoryRead;
  // The result is taken at once and its pause ends after about one second; the second call then
  // gives up at about two seconds, well before the report at six.
  EXPECT_EQ(awaitAndPrintReport(session.get()), 0);
  EXPECT_EQ(session->readResults.size(), 1u);
  EXPECT_EQ(awaitAndPrintReport(session.get()), -2);
}

// Counted in waits rather than timed: while nothing comes, each call gives
// up after one receive wait of 1000 ms, so at least four calls end before a
// report sent six seconds on (waits of 2000 ms would end three at most).
TEST_F(AwaitReport, WhileNothingComesEachCallEndsAfterOneSecond) {
  connectTo(loopback::address(220));
  testenv::Schedule lateReport(std::chrono::seconds(6), [this] {
    peer->send(*report());
    return false;
  });
  int emptyWaits = 0;
  while (emptyWaits < 30 && awaitAndPrintReport(session.get()) == -2) ++emptyWaits;
  EXPECT_GE(emptyWaits, 4);
  EXPECT_LT(emptyWaits, 30) << "the late report was taken";
}

// The same for the pause after an access result: with ten results queued,
// pauses of 1000 ms take at least five within six and a half seconds
// (pauses of 2000 ms would take four at most).
TEST_F(AwaitReport, EachAccessResultIsFollowedByAPauseOfOneSecond) {
  connectTo(loopback::address(221));
  // Ten results need about ten seconds of pauses, so the queue cannot run dry before the mark at
  // 6.5 seconds and the count reflects the pauses alone.
  for (int i = 0; i < 10; ++i) {
    MessagePtr result = report();
    addTag(*result, kEpc96, -50, 1).add(par::C1G2ReadOpSpecResult).set("Result", 0);
    ASSERT_TRUE(peer->send(*result));
  }
  session->accessMode = kTagMemoryRead;
  // Both atomics are declared before the schedule that refers to them, so they are destroyed after
  // it.
  std::atomic<size_t> takenAtTheMark{0};
  std::atomic<bool> marked{false};
  testenv::Schedule mark(std::chrono::milliseconds(6500), [this, &takenAtTheMark, &marked] {
    // The callback runs while the test is inside awaitAndPrintReport, which may be adding to
    // readResults, so the size is read under the session's lock.
    std::lock_guard<std::mutex> hold(session->tagListLock);
    takenAtTheMark = session->readResults.size();
    // Set after the count, so once the loop below sees the mark, the count is already there.
    marked = true;
    return false;
  });
  while (!marked) awaitAndPrintReport(session.get());
  EXPECT_GE(takenAtTheMark, 5u);
}

// A session being destroyed ends the report wait at the first reader event
// and leaves the others; it does not take events until the receive wait has
// passed.
TEST_F(AwaitReport, ASessionBeingDestroyedEndsTheWaitAtTheFirstReaderEvent) {
  connectTo(loopback::address(222));
  for (uint64_t antenna = 1; antenna <= 3; ++antenna) {
    MessagePtr event = notification();
    event->child(par::ReaderEventNotificationData)->add(par::AntennaEvent).set("EventType", 1).set("AntennaID", antenna);
    ASSERT_TRUE(peer->send(*event));
  }
  // Set before the call, with three events already sent: the first is still handled and logged,
  // then the call returns -2 without reading the second.
  session->quitRequested = 1;
  EXPECT_EQ(awaitAndPrintReport(session.get()), -2);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"NOTICE: Antenna 1 is connected\r\n"}));
  // One of the two remaining events must still be readable from the connection, which shows that
  // the call did not drain them.
  MessagePtr left = session->connection->receiveMessage(1000);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->typeNumber(), msg::READER_EVENT_NOTIFICATION);
}

TEST_F(AwaitReport, NoMessageWithinTheWaitOrNoLinkGivesMinus2) {
  // The first call runs before there is a connection, the second with a connected peer that sends
  // no report; both give the same -2.
  EXPECT_EQ(awaitAndPrintReport(session.get()), -2);
  connectTo(loopback::address(34));
  EXPECT_EQ(awaitAndPrintReport(session.get()), -2);
}

}  // namespace
