// Malformed LLRP from the reader in every position: right after the
// connection event, in place of each response of the connect sequence and of
// ENABLE_ROSPEC; and vendor Custom parameters where the standard allows them.
// The session never crashes or hangs, and the next operation works.
#include "campaign_fixture.h"
#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "session/scripted_peer.h"

namespace campaign {
namespace {

namespace msg = llrp::msg;
namespace par = llrp::par;

struct Spoilt {
  // Not owned: it points into the static names that everyPosition fills.
  const char* name;
  sim::MalformedKind kind;
  uint16_t inPlaceOf;  // 0: sent right after the connection event
  int hostNumber;      // the simulator's address: loopback::address(100 + hostNumber)
};

class MalformedFromTheReader : public FaultCampaign, public ::testing::WithParamInterface<Spoilt> {};

// Whether the spoilt connect succeeds is left open; the test demands only that it returns and that
// a fresh session then works.
TEST_P(MalformedFromTheReader, LeavesTheSessionUsable) {
  startSimulator(loopback::address(100 + GetParam().hostNumber));
  sim::Faults faults;
  // With 0 there is no response to replace, so the kind goes into the list sent on connect.
  // Otherwise a per-message fault is tied to the request whose response it replaces.
  if (GetParam().inPlaceOf == 0) {
    faults.malformedOnConnect.push_back(GetParam().kind);
  } else {
    sim::MessageFault spoil;
    spoil.kind = sim::MessageFault::Kind::Malformed;
    spoil.malformed = GetParam().kind;
    spoil.messageType = GetParam().inPlaceOf;
    faults.perMessage.push_back(spoil);
  }
  simulator->setFaults(faults);

  // The connect runs in every case, as the left operand. ENABLE_ROSPEC is not part of the connect
  // sequence, so its fault is met only once an inventory starts.
  if (connect(5) == 0 && GetParam().inPlaceOf == msg::ENABLE_ROSPEC) {
    startInventory();
    // Allows 7 s + 10 s = 17 s, because a spoilt response may be noticed only when the response
    // wait runs out.
    EXPECT_TRUE(testenv::eventually([&] { return logContains("enableROSpec error\r\n"); }, kResponseWait + kSlack));
    testenv::requestStop(**session);
  }
  expectAFreshSessionWorks();
}

std::vector<Spoilt> everyPosition() {
  const std::pair<const char*, sim::MalformedKind> kinds[] = {
      {"BadHeaderLength", sim::MalformedKind::BadLength},
      {"TruncatedParameter", sim::MalformedKind::TruncatedParameter},
      {"UnknownParameterType", sim::MalformedKind::UnknownParameter}};
  const std::pair<const char*, uint16_t> positions[] = {
      {"AfterTheConnectionEvent", 0},
      {"InPlaceOfSetReaderConfigResponse", msg::SET_READER_CONFIG},
      {"InPlaceOfDeleteROSpecResponse", msg::DELETE_ROSPEC},
      {"InPlaceOfDeleteAccessSpecResponse", msg::DELETE_ACCESSSPEC},
      {"InPlaceOfGetReaderConfigResponse", msg::GET_READER_CONFIG},
      {"InPlaceOfAddROSpecResponse", msg::ADD_ROSPEC},
      {"InPlaceOfEnableROSpecResponse", msg::ENABLE_ROSPEC}};
  // Static, because each case keeps only a c_str() pointer and the test names are built from it
  // after this function has returned.
  static std::vector<std::string> names;
  std::vector<Spoilt> cases;
  // Room for all 3 * 7 = 21 names at once. Growing the vector later would move the strings and
  // leave the pointers already stored in cases dangling.
  names.reserve(std::size(kinds) * std::size(positions));
  for (const auto& [kindName, kind] : kinds)
    for (const auto& [positionName, type] : positions) {
      names.push_back(std::string(kindName) + positionName);
      // The size before the push, plus one, gives hosts 1 to 21 and so addresses 101 to 121, one
      // for each case. TruncatedParameter in place of the SET_READER_CONFIG response is the ninth
      // case: host 9, address 109.
      cases.push_back({names.back().c_str(), kind, type, static_cast<int>(cases.size()) + 1});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPosition, MalformedFromTheReader, ::testing::ValuesIn(everyPosition()),
                         [](const auto& info) { return std::string(info.param.name); });

// Appends after whatever the parent already holds, so call it once the parent's other parameters
// are in place.
llrp::Element& addCustom(llrp::Element& parent) {
  const uint8_t vendorBytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
  return parent.add(par::Custom).set("VendorIdentifier", 25882).set("ParameterSubtype", 7).setBytes("Data", vendorBytes);
}

TEST(CustomParameters, WhereAllowedAreCarriedWithoutHarm) {
  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  testpeer::ScriptedPeer peer(loopback::address(90));
  peer.on(msg::GET_READER_CONFIG, [&](const llrp::Message& request) {
    testpeer::Replies replies;
    replies.push_back(peer.readerConfigResponse(request));
    addCustom(*replies.back());  // the last place the response allows
    return replies;
  });
  // Declared after the peer, so it is destroyed first, while the peer is still there to answer.
  testenv::SessionHolder session;
  session->reportN = 1;
  ASSERT_EQ(session->Connect(loopback::address(90), std::nullopt, 0), 0) << ::testing::PrintToString(log.lines());
  ASSERT_EQ(session->StartInventory(), 0);
  // The report below must not go out before the inventory has asked for its ROSpec to be enabled.
  ASSERT_TRUE(peer.waitForType(msg::ENABLE_ROSPEC));

  auto report = peer.make(msg::RO_ACCESS_REPORT);
  llrp::Element& data = report->add(par::TagReportData);
  // Twelve bytes, the 96 bits that EPC_96 holds.
  const uint8_t epc[12] = {0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42};
  data.add(par::EPC_96).setBytes("EPC", epc);
  data.add(par::AntennaID).set("AntennaID", 2);
  // Added to the report itself, after its tag data, and not inside the tag data.
  addCustom(*report);
  ASSERT_TRUE(peer.send(*report));
  // Exactly one record: the Custom parameter neither costs the tag its entry nor adds one.
  EXPECT_TRUE(testenv::eventually([&] { return session->CopyTagRecords().size() == 1; }));

  // The same steps as the fixture's stopInventory, written out because this is a plain TEST
  // without the fixture.
  testenv::requestStop(*session);
  session->roSpecEnabled = 0;
  EXPECT_TRUE(testenv::eventually([&] { return session->workerIdle == 1; }, kStopWait + kSlack));
}

}  // namespace
}  // namespace campaign
