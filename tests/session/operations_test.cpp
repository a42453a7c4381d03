// The exchange step, the status check and the configuration reads, with
// their exact log and standard-output texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <utility>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "scripted_peer.h"
#include "session/accessspec.h"
#include "session/operations.h"
#include "test_environment.h"

namespace {

using llrp::Element;
using testpeer::MessagePtr;
using testpeer::Replies;
namespace msg = llrp::msg;
namespace par = llrp::par;

// Calls the operations one at a time, without Connect, and checks the return value, the texts
// written and the request the peer received. An operation sends one request with a fixed message
// ID, waits for the response and has checkResponseStatus judge its LLRPStatus. The caller gets -1
// for a lost link, a timeout, an undecodable response or a refusal alike; only the text tells them
// apart. The configuration reads also store what they find, in the session or in the
// AntennaSettings handed to getROSpec. Tests with a link call connectTo before they script replies
// with peer->on.
struct StatusCase {
  const char* name;
  // When false, the response has no LLRPStatus and child() finds none, so the check has to cope
  // with a null status.
  bool present;
  uint16_t code;
  const char* description;
  // The status check itself tells a missing status (-1) from a refusal (-2); the operations turn
  // both into -1.
  int result;
  std::vector<std::string> logLines;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class CheckResponseStatus : public ::testing::TestWithParam<StatusCase> {};

// The response is built in memory, so no peer is needed. The second argument of the check is the
// operation's name, which it puts into the log line.
TEST_P(CheckResponseStatus, ReturnsItsResultAndLogsExactly) {
  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  MessagePtr response = llrp::Message::create(*session->typeRegistry, msg::DELETE_ROSPEC_RESPONSE);
  if (GetParam().present)
    response->add(par::LLRPStatus).set("StatusCode", GetParam().code).setText("ErrorDescription",
                                                                              GetParam().description);
  EXPECT_EQ(checkResponseStatus(response->child(par::LLRPStatus), "deleteAllROSpecs"), GetParam().result);
  EXPECT_EQ(log.lines(), GetParam().logLines);
}

// One letter is the shortest description and must be logged as it is; only an empty one is
// replaced by the fixed text. Success logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckResponseStatus,
    ::testing::Values(StatusCase{"success", true, 0, "", 0, {}},
                      StatusCase{"missing", false, 0, "", -1, {"ERROR: deleteAllROSpecs missing LLRP status\r\n"}},
                      StatusCase{"oneLetter", true, 101, "x", -2, {"ERROR: deleteAllROSpecs failed, x\r\n"}},
                      StatusCase{"noDescription", true, 401, "", -2,
                                 {"ERROR: deleteAllROSpecs failed, no error description given\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

class Operations : public ::testing::Test {
protected:
  // Opens a bare link with no greeting, so no connection event stands in front of the response an
  // operation waits for, and receivedMessage(0) is that operation's request.
  void connectTo(const std::string& address) {
    peer = std::make_unique<testpeer::ScriptedPeer>(address);
    peer->greetWith({});
    ASSERT_EQ(session->connection->openTcp(address), 0);
    ASSERT_TRUE(peer->waitForClient());
  }

  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  std::unique_ptr<testpeer::ScriptedPeer> peer;
};

TEST_F(Operations, AnErrorStatusWithAOneLetterDescriptionFailsTheOperation) {
  connectTo(loopback::address(121));
  peer->on(msg::DELETE_ROSPEC, [&](const llrp::Message& request) {
    Replies replies;
    replies.push_back(peer->statusResponse(request, 101, "q"));
    return replies;
  });
  // checkResponseStatus gives -2 for this response; the caller of the operation sees -1.
  EXPECT_EQ(deleteAllROSpecs(session.get()), -1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR: deleteAllROSpecs failed, q\r\n"});
  MessagePtr request = peer->receivedMessage(0);
  EXPECT_EQ(request->messageId(), 102u);
  // ROSpecID 0 addresses every ROSpec on the reader, so no list of IDs is needed.
  EXPECT_EQ(request->get("ROSpecID"), 0u);
}

// connectTo is not called, so the session has no link. The operation must report this as an
// ordinary failure, with the stock wording because the connection supplies no text of its own.
TEST_F(Operations, WithoutALinkTheRequestFailsWithNoReasonGiven) {
  EXPECT_EQ(deleteAllROSpecs(session.get()), -1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR: DELETE_ROSPEC transact failed, no reason given\r\n"});
}

TEST_F(Operations, AnErrorMessageInPlaceOfTheResponseGoesToStandardOutputOnly) {
  connectTo(loopback::address(122));
  peer->on(msg::ENABLE_ROSPEC, [&](const llrp::Message& request) {
    Replies replies;
    // Carries the ID of the request, so it counts as the answer to it and the operation ends at
    // once instead of waiting for the timeout.
    replies.push_back(peer->make(msg::ERROR_MESSAGE, request.messageId()));
    replies.back()->add(par::LLRPStatus).set("StatusCode", 109);
    return replies;
  });
  ::testing::internal::CaptureStdout();
  int result = enableROSpec(session.get());
  // Ends the capture before the checks run, so that output of the checks themselves cannot end up
  // in the compared text.
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "ERROR: Received ERROR_MESSAGE instead of ENABLE_ROSPEC_RESPONSE\n");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Operations, AResponseTimeoutLogsTheReceiveRecordsText) {
  connectTo(loopback::address(123));
  // An empty reply list means that the peer takes the request and stays silent, so the call lasts
  // as long as the response wait.
  peer->on(msg::CLOSE_CONNECTION, [](const llrp::Message&) { return Replies{}; });
  EXPECT_EQ(closeConnection(session.get()), -1);
  EXPECT_EQ(log.lines().at(0), "ERROR: CLOSE_CONNECTION transact failed, timeout\r\n");
}

// A response that cannot be decoded: the transact line with the decoder's
// text, then the reference type and field it names, each only when named.
struct UndecodableResponse {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  std::vector<uint8_t> bytes;
  std::vector<std::string> logLines;
};

void PrintTo(const UndecodableResponse& c, std::ostream* os) { *os << c.name; }

class UndecodableResponseTo : public Operations, public ::testing::WithParamInterface<UndecodableResponse> {};

// The handler writes the raw bytes itself and returns no reply, which makes them the only answer.
// They have to bypass the message classes because they are deliberately incomplete.
TEST_P(UndecodableResponseTo, DeleteAllROSpecsLogsTheReferenceLines) {
  connectTo(loopback::address(GetParam().host));
  peer->on(msg::DELETE_ROSPEC, [&](const llrp::Message&) {
    peer->sendBytes(GetParam().bytes);
    return Replies{};
  });
  EXPECT_EQ(deleteAllROSpecs(session.get()), -1);
  EXPECT_EQ(log.lines(), GetParam().logLines);
}

// The first case names a type and a field and logs three lines. In the second a whole parameter is
// absent, so there is no field to name and the third line is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndecodableResponseTo,
    ::testing::Values(
        // DELETE_ROSPEC_RESPONSE, ID 102, whose LLRPStatus ends after StatusCode.
        UndecodableResponse{"StatusWithoutItsDescription",
                            131,
                            {0x04, 0x1F, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x66, 0x01, 0x1F, 0x00, 0x06, 0x00,
                             0x00},
                            {"ERROR: DELETE_ROSPEC transact failed, underrun at field\r\n",
                             "ERROR: ... reference type LLRPStatus\r\n",
                             "ERROR: ... reference field ErrorDescription\r\n"}},
        // DELETE_ROSPEC_RESPONSE, ID 102, without its LLRPStatus.
        UndecodableResponse{"NoStatus",
                            132,
                            {0x04, 0x1F, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x66},
                            {"ERROR: DELETE_ROSPEC transact failed, missing parameter\r\n",
                             "ERROR: ... reference type DELETE_ROSPEC_RESPONSE\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every operation names itself in the status check, and the access specs
// log their start first.
TEST_F(Operations, EachOperationNamesItselfWhenTheReaderRefuses) {
  connectTo(loopback::address(133));
  // Eleven types serve twelve operations, as the read and the write access spec both go out as
  // ADD_ACCESSSPEC.
  for (uint16_t type : {msg::SET_READER_CONFIG, msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC, msg::CLOSE_CONNECTION,
                        msg::GET_READER_CONFIG, msg::ENABLE_ROSPEC, msg::DISABLE_ROSPEC, msg::ENABLE_ACCESSSPEC,
                        msg::GET_ROSPECS, msg::ADD_ROSPEC, msg::ADD_ACCESSSPEC})
    peer->on(type, [this](const llrp::Message& request) {
      Replies replies;
      replies.push_back(peer->statusResponse(request, 401, "no"));
      return replies;
    });
  // Filled by hand, because getReaderConfig is refused in this test and would leave the list empty
  // for addROSpec.
  for (uint16_t k = 1; k <= 4; ++k) session->readerConfig.antennaConfigs.push_back({k, 0, 1, 2, 0, 0, 3});
  AntennaSettings settings;
  // Each operation is paired with the exact lines it adds to the log. The order is free, since a
  // refusal leaves nothing behind that a later one needs; even the refused close keeps the link
  // usable.
  const std::pair<std::function<int()>, std::vector<std::string>> operations[] = {
      {[&] { return resetConfigurationToFactoryDefaults(session.get()); },
       {"ERROR: resetConfigurationToFactoryDefaults failed, no\r\n"}},
      {[&] { return deleteAllROSpecs(session.get()); }, {"ERROR: deleteAllROSpecs failed, no\r\n"}},
      {[&] { return deleteAllAccessSpecs(session.get()); }, {"ERROR: deleteAllAccessSpecs failed, no\r\n"}},
      {[&] { return closeConnection(session.get()); }, {"ERROR: closeConnection failed, no\r\n"}},
      {[&] { return getReaderConfig(session.get()); }, {"ERROR: getReaderConfig failed, no\r\n"}},
      {[&] { return enableROSpec(session.get()); }, {"ERROR: enableROSpec failed, no\r\n"}},
      {[&] { return disableROSpec(session.get()); }, {"ERROR: disableROSpec failed, no\r\n"}},
      {[&] { return enableAccessSpec(session.get()); }, {"ERROR: enableAccessSpec failed, no\r\n"}},
      {[&] { return getROSpec(session.get(), settings); }, {"ERROR: getROSpec failed, no\r\n"}},
      {[&] { return addROSpec(session.get()); }, {"ERROR: addROSpec failed, no\r\n"}},
      {[&] { return addReadAccessSpec(session.get(), TagReadRequest{}); },
       {"addReadAccessSpec start\r\n", "ERROR: addReadAccessSpec failed, no\r\n"}},
      {[&] { return addWriteAccessSpec(session.get(), TagWriteRequest{}); },
       {"addWriteAccessSpec start\r\n", "ERROR: addWriteAccessSpec failed, no\r\n"}},
  };
  for (const auto& [operation, lines] : operations) {
    SCOPED_TRACE(lines.back());
    const size_t before = log.lines().size();
    EXPECT_EQ(operation(), -1);
    const std::vector<std::string> all = log.lines();
    // The log grows over the whole loop, so only the lines after the earlier count belong to this
    // operation. The min keeps the start iterator within the vector should the log ever be shorter
    // than before.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end()),
              lines);
  }
  // One request per operation shows that a refusal is not retried.
  EXPECT_EQ(peer->receivedCount(), std::size(operations));
}

TEST_F(Operations, EachSimpleOperationSendsItsMessageIdAndFields) {
  connectTo(loopback::address(124));
  EXPECT_EQ(resetConfigurationToFactoryDefaults(session.get()), 0);
  EXPECT_EQ(deleteAllAccessSpecs(session.get()), 0);
  // This is an exchange of messages only: the link stays up, and the three operations after it run
  // over the same connection.
  EXPECT_EQ(closeConnection(session.get()), 0);
  EXPECT_EQ(enableROSpec(session.get()), 0);
  EXPECT_EQ(disableROSpec(session.get()), 0);
  EXPECT_EQ(enableAccessSpec(session.get()), 0);
  std::vector<MessagePtr> sent = peer->received();
  ASSERT_EQ(sent.size(), 6u);
  struct Expected {
    uint16_t type;
    uint32_t id;
    // Null for CLOSE_CONNECTION, where there is no field to compare; the loop then checks type, ID
    // and children only.
    const char* field;
    uint64_t value;
  };
  // Message IDs are fixed per operation and not unique: enable and disable both use 202. They
  // differ in their target, as enabling names ROSpec 1 and disabling passes 0 for all ROSpecs.
  const Expected expected[] = {{msg::SET_READER_CONFIG, 101, "ResetToFactoryDefault", 1},
                               {msg::DELETE_ACCESSSPEC, 103, "AccessSpecID", 0},
                               {msg::CLOSE_CONNECTION, 12, nullptr, 0},
                               {msg::ENABLE_ROSPEC, 202, "ROSpecID", 1},
                               {msg::DISABLE_ROSPEC, 202, "ROSpecID", 0},
                               {msg::ENABLE_ACCESSSPEC, 212, "AccessSpecID", 1}};
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i]->typeNumber(), expected[i].type);
    EXPECT_EQ(sent[i]->messageId(), expected[i].id);
    if (expected[i].field) {
      EXPECT_EQ(sent[i]->get(expected[i].field), expected[i].value);
    }
    // A parameter sent by mistake would show here. The configuration reset, for instance, must
    // carry its flag and no settings.
    EXPECT_TRUE(sent[i]->children().empty());
  }
}

TEST_F(Operations, GetReaderConfigTwiceAppendsEveryAntennaEntryTwiceInTheReadersOrder) {
  connectTo(loopback::address(125));
  // Cleared beforehand to show that a configuration read, which overwrites powers and channel,
  // does not switch the antenna on again.
  session->antennaSettings.useAntenna[1] = 0;
  ASSERT_EQ(getReaderConfig(session.get()), 0);
  // The second read appends and does not replace, so code that looks an antenna up in the lists
  // can meet it more than once.
  ASSERT_EQ(getReaderConfig(session.get()), 0);
  const ReaderConfig& config = session->readerConfig;
  EXPECT_EQ(config.roReportTrigger, 2u);
  ASSERT_EQ(config.antennaConfigs.size(), 8u);
  ASSERT_EQ(config.antennaProperties.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    // For i = 5 this expects antenna 2 with mode index 1002: the second read starts again at
    // antenna 1 behind the first four entries.
    EXPECT_EQ(config.antennaConfigs[i].antennaId, i % 4 + 1);
    EXPECT_EQ(config.antennaConfigs[i].modeIndex, 1000 + i % 4 + 1);
    EXPECT_EQ(config.antennaConfigs[i].tari, 6250);
    EXPECT_EQ(config.antennaConfigs[i].sessionNumber, 1);
    EXPECT_EQ(config.antennaConfigs[i].population, 16);
    EXPECT_EQ(config.antennaConfigs[i].transitTime, 7u);
    EXPECT_EQ(config.antennaProperties[i].connected, 1);
  }
  // The settings are overwritten in place, unlike the lists: after two reads there are still four
  // powers, 61 to 64.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(session->antennaSettings.transmitPower[k], 61 + k);
  EXPECT_EQ(session->antennaSettings.channelIndex, 3);
  EXPECT_EQ(session->antennaSettings.useAntenna[1], 0);  // use flags untouched
  MessagePtr request = peer->receivedMessage(0);
  EXPECT_EQ(request->messageId(), 83u);
  // Antenna 0 stands for all antennas and RequestedData 0 for all of the configuration, so one
  // request brings everything.
  EXPECT_EQ(request->get("AntennaID"), 0u);
  EXPECT_EQ(request->get("RequestedData"), 0u);
}

// The reader's report N and trigger and each antenna's state-aware flag are
// stored as sent; the request asks for every GPI and GPO port (0).
TEST_F(Operations, GetReaderConfigStoresTheROReportSpecAndTheStateAwareFlags) {
  connectTo(loopback::address(134));
  peer->on(msg::GET_READER_CONFIG, [&](const llrp::Message& request) {
    MessagePtr response = peer->readerConfigResponse(request);
    // 513 does not fit in one byte; a report N cut to eight bits would come back as 1.
    response->child(par::ROReportSpec)->set("ROReportTrigger", 1).set("N", 513);
    // Starts from the peer's usual response and sets the flag for antennas 2 and 4 only, so a
    // value stored for the wrong antenna, or the same value for all, is noticed.
    for (Element* configuration : response->children())
      if (configuration->typeNumber() == par::AntennaConfiguration && configuration->get("AntennaID") % 2 == 0)
        configuration->child(par::C1G2InventoryCommand)->set("TagInventoryStateAware", 1);
    Replies replies;
    replies.push_back(std::move(response));
    return replies;
  });
  ASSERT_EQ(getReaderConfig(session.get()), 0);
  EXPECT_EQ(session->readerConfig.roReportTrigger, 1u);
  EXPECT_EQ(session->readerConfig.readerReportN, 513);
  ASSERT_EQ(session->readerConfig.antennaConfigs.size(), 4u);
  for (const AntennaConfigRecord& record : session->readerConfig.antennaConfigs)
    EXPECT_EQ(record.stateAware, record.antennaId % 2 == 0 ? 1 : 0) << record.antennaId;
  MessagePtr request = peer->receivedMessage(0);
  EXPECT_EQ(request->get("GPIPortNum"), 0u);
  EXPECT_EQ(request->get("GPOPortNum"), 0u);
}

TEST_F(Operations, AnAntennaFiveAfterFourLeavesItsChannelButStoresNoPower) {
  connectTo(loopback::address(126));
  peer->on(msg::GET_READER_CONFIG, [&](const llrp::Message& request) {
    MessagePtr response = peer->readerConfigResponse(request, 4, [](llrp::Message& message) {
      // The fifth entry has an RFTransmitter but no inventory command, which tests a surplus
      // antenna and a missing parameter together.
      Element& fifth = message.add(par::AntennaConfiguration);
      fifth.set("AntennaID", 5);
      fifth.add(par::RFTransmitter).set("ChannelIndex", 4).set("TransmitPower", 12);
    });
    Replies replies;
    replies.push_back(std::move(response));
    return replies;
  });
  ASSERT_EQ(getReaderConfig(session.get()), 0);
  // The channel is a single value and the last entry wins: antennas 1 to 4 report 3, then the
  // fifth reports 4.
  EXPECT_EQ(session->antennaSettings.channelIndex, 4);
  // transmitPower has room for four antennas. Antenna 5 would be index 4, past the end, so its 12
  // must not be stored; the list of records has no such limit and keeps it.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(session->antennaSettings.transmitPower[k], 61 + k);
  ASSERT_EQ(session->readerConfig.antennaConfigs.size(), 5u);
  EXPECT_EQ(session->readerConfig.antennaConfigs[4].antennaId, 5);
  EXPECT_EQ(session->readerConfig.antennaConfigs[4].modeIndex, 0);  // no inventory command: zeros
}

// The status has to be judged before anything is stored, or a refusal would leave half-filled
// settings. The channel is still the 0 of a new session.
TEST_F(Operations, AFailedGetReaderConfigChangesNothing) {
  connectTo(loopback::address(127));
  peer->on(msg::GET_READER_CONFIG, [&](const llrp::Message& request) {
    Replies replies;
    replies.push_back(peer->statusResponse(request, 401, ""));
    return replies;
  });
  EXPECT_EQ(getReaderConfig(session.get()), -1);
  EXPECT_TRUE(session->readerConfig.antennaConfigs.empty());
  EXPECT_EQ(session->antennaSettings.channelIndex, 0);
}

struct ROSpecCase {
  int host;  // the reader listens on loopback::address(host)
  std::vector<uint16_t> antennaIds;
  // Indexed by antenna ID less one: the IDs 1 and 3 give {1, 0, 1, 0}.
  std::array<int32_t, 4> use;
};

void PrintTo(const ROSpecCase& c, std::ostream* os) {
  *os << "AntennaIDs";
  for (uint16_t id : c.antennaIds) *os << ' ' << id;
}

class GetROSpec : public Operations, public ::testing::WithParamInterface<ROSpecCase> {};

TEST_P(GetROSpec, SetsTheUseFlagsOfTheListedAntennasAndTakesPowersAndChannel) {
  connectTo(loopback::address(GetParam().host));
  session->reportN = 0;
  session->antennaSettings.channelIndex = 2;
  session->antennaSettings.useAntenna[0] = session->antennaSettings.useAntenna[1] = 1;
  session->antennaSettings.useAntenna[2] = session->antennaSettings.useAntenna[3] = 1;
  for (int k = 0; k < 4; ++k) session->antennaSettings.transmitPower[k] = static_cast<uint16_t>(40 + k);
  for (uint16_t k = 1; k <= 4; ++k) session->readerConfig.antennaConfigs.push_back({k, 0, 1, 2, 0, 0, 3});
  // The ROSpec the peer will report is built by the session's own builder from the settings above,
  // which is where powers 40 to 43 and channel 2 come from.
  MessagePtr add = buildAddROSpec(*session);
  // Replaced after the build, so the list can hold IDs such as 0 or 7 whatever the session's use
  // flags say.
  add->child(par::ROSpec)->child(par::AISpec)->setWords("AntennaIDs", std::span<const uint16_t>(GetParam().antennaIds));
  peer->on(msg::GET_ROSPECS, [&](const llrp::Message& request) {
    Replies replies;
    replies.push_back(peer->statusResponse(request));
    replies.back()->addCopy(*add->child(par::ROSpec));
    return replies;
  });

  // Starts from flags of 0 and channel 1, which differ from the expected values, so a field that
  // getROSpec left alone would fail the checks.
  AntennaSettings settings;
  for (int32_t& use : settings.useAntenna) use = 0;
  settings.channelIndex = 1;
  ASSERT_EQ(getROSpec(session.get(), settings), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(settings.useAntenna[k], GetParam().use[k]) << k;
    EXPECT_EQ(settings.transmitPower[k], 40 + k);
  }
  EXPECT_EQ(settings.channelIndex, 2);
  EXPECT_EQ(peer->receivedMessage(0)->messageId(), 202u);
}

// A list of just 0 means all antennas. Next to another ID the 0 is ignored, in either order: {0,
// 2} and {2, 0} both select antenna 2 alone. An ID above 4, such as 7, has no flag and is skipped.
INSTANTIATE_TEST_SUITE_P(Cases, GetROSpec,
                         ::testing::Values(ROSpecCase{128, {1, 3}, {1, 0, 1, 0}},
                                           ROSpecCase{129, {0}, {1, 1, 1, 1}},
                                           ROSpecCase{130, {2, 7}, {0, 1, 0, 0}},
                                           ROSpecCase{135, {0, 2}, {0, 1, 0, 0}},
                                           ROSpecCase{136, {2, 0}, {0, 1, 0, 0}}));

}  // namespace
