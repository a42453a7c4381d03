// Fault injection does what it says: dropped, delayed and replaced answers,
// closed connections, malformed messages and report storms; and the fault
// texts of the command line are read as documented.
#include <gtest/gtest.h>

#include <set>

#include "sim/faults.h"
#include "sim/llrp_status.h"
#include "sim_client_support.h"

namespace simtest {
namespace {

// Each test starts a simulator with a connected client, installs a fault parsed from command line
// text, and then watches over the socket what is answered, altered or left out. The fault is set
// only after the first client has connected, so it acts on what follows the connection event.
// roSpecState asks the simulator for its ROSpecs and so shows whether a faulted request was
// carried out all the same. The parameterised suites at the end check the parser alone, without a
// simulator.
class FaultTest : public SimulatorFixture {
protected:
  // Leaves simulator and client ready for use. The text is parsed against the simulator's own
  // registry, which resolves the message names in it.
  void startWithFault(const std::string& text) {
    startSimulator();
    sim::Faults faults;
    std::string error;
    ASSERT_TRUE(sim::parseFault(registry(), text, faults, error)) << error;
    simulator->setFaults(faults);
  }

  // A harmless probe: it changes no ROSpec, and the caller picks the id by which transact finds
  // the answer.
  std::unique_ptr<llrp::Message> getConfig(uint32_t id) {
    auto request = makeMessage(registry(), msg::GET_READER_CONFIG, id);
    request->set("RequestedData", 1);
    return request;
  }

  // Gives the state of the first ROSpec, or 99 when there is no answer or no ROSpec. The states
  // met in these tests are 0, 1 and 2, so 99 cannot be mistaken for one.
  uint64_t roSpecState() {
    auto response = transact(*makeMessage(registry(), msg::GET_ROSPECS, 500));
    return response && response->child(par::ROSpec) ? response->child(par::ROSpec)->get("CurrentState") : 99;
  }
};

// The fault holds back the answer only; the request itself still takes effect.
TEST_F(FaultTest, DropLeavesTheRequestUnansweredButDone) {
  startWithFault("drop:ENABLE_ROSPEC");
  expectSuccess(*makeAddROSpec(registry(), ROSpecParams{}));
  // Uses send because transact would wait out its timeout for an answer that never comes.
  ASSERT_TRUE(client->send(*makeSpecCommand(registry(), msg::ENABLE_ROSPEC, 1)));
  // Answers go in order, so the next answer shows that none came for the enable.
  ASSERT_TRUE(transact(*getConfig(83)));
  // transact puts every message it did not want into the queue, so an enable response sent before
  // the config answer would be counted here.
  EXPECT_EQ(queuedOfType(msg::ENABLE_ROSPEC_RESPONSE), 0u);
  EXPECT_EQ(roSpecState(), 2u);  // Active
}

TEST_F(FaultTest, DelayedAnswerComesAfterLaterOnes) {
  startWithFault("delay:ADD_ROSPEC:300");
  ASSERT_TRUE(client->send(*makeAddROSpec(registry(), ROSpecParams{})));
  auto later = transact(*getConfig(83));
  ASSERT_TRUE(later);
  // The config answer was read from the socket first, with no ADD_ROSPEC_RESPONSE passed over on
  // the way.
  EXPECT_EQ(queuedOfType(msg::ADD_ROSPEC_RESPONSE), 0u);
  auto delayed = client->receiveType(msg::ADD_ROSPEC_RESPONSE);
  ASSERT_TRUE(delayed);
  // No id was given to makeAddROSpec, so 201 is its default; the late answer still carries the id
  // of its own request.
  EXPECT_EQ(delayed->messageId(), 201u);
  EXPECT_EQ(statusCode(*delayed), 0);
}

// Unlike drop, this fault replaces the work as well as the answer: the response has its usual
// type, but the ROSpec is not installed.
TEST_F(FaultTest, StatusFaultAnswersWithThatStatusAndDoesNothing) {
  startWithFault("status:ADD_ROSPEC:M_ParameterError");
  auto response = transact(*makeAddROSpec(registry(), ROSpecParams{}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->typeNumber(), msg::ADD_ROSPEC_RESPONSE);
  EXPECT_EQ(statusCode(*response), sim::status::M_ParameterError);
  EXPECT_EQ(statusDescription(*response), "Simulated fault");
  EXPECT_EQ(roSpecState(), 99u);  // none installed
}

// transact takes an ERROR_MESSAGE with the request's id as an answer, so the replacement comes
// back here instead of a timeout.
TEST_F(FaultTest, ErrorMessageFaultAnswersWithErrorMessage) {
  startWithFault("error-message:DELETE_ROSPEC");
  auto response = transact(*makeSpecCommand(registry(), msg::DELETE_ROSPEC, 0, 102));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->typeNumber(), msg::ERROR_MESSAGE);
  EXPECT_EQ(response->messageId(), 102u);
}

// The text names the trigger, the refused type and a count. Here an ADD_ROSPEC arms the fault, and
// the next two DELETE_ROSPEC are refused.
TEST_F(FaultTest, RefuseAfterRefusesTheNextRequestsOfItsTypeOnceItsTriggerCame) {
  startWithFault("refuse-after:ADD_ROSPEC:DELETE_ROSPEC:2");
  // ROSpec ID 0 addresses all ROSpecs, and deleting succeeds even when none is installed.
  auto deleteAll = [&] { return transact(*makeSpecCommand(registry(), msg::DELETE_ROSPEC, 0, 102)); };
  auto before = deleteAll();
  ASSERT_TRUE(before);
  EXPECT_EQ(statusCode(*before), 0) << "not armed before its trigger";
  expectSuccess(*makeAddROSpec(registry(), ROSpecParams{}));
  // The added ROSpec is never enabled, so state 0 after each refusal means it is still there; a
  // delete carried out would give 99.
  for (int refusal = 1; refusal <= 2; ++refusal) {
    auto refused = deleteAll();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->typeNumber(), msg::DELETE_ROSPEC_RESPONSE);
    EXPECT_EQ(statusCode(*refused), sim::status::R_DeviceError) << "refusal " << refusal;
    EXPECT_EQ(roSpecState(), 0u) << "nothing was deleted";  // Disabled
  }
  // The count of 2 is used up, so this request is carried out and the ROSpec is gone.
  auto third = deleteAll();
  ASSERT_TRUE(third);
  EXPECT_EQ(statusCode(*third), 0);
  EXPECT_EQ(roSpecState(), 99u);
  expectSuccess(*makeAddROSpec(registry(), ROSpecParams{}));
  auto rearmed = deleteAll();
  ASSERT_TRUE(rearmed);
  EXPECT_EQ(statusCode(*rearmed), sim::status::R_DeviceError) << "each trigger arms it anew";
}

// The count covers all received messages: with 3, the first two are answered and the third is
// recorded, then the connection closes.
TEST_F(FaultTest, CloseAfterClosesOnTheNthMessageWithoutAnsweringIt) {
  startWithFault("close-after:3");
  ASSERT_TRUE(transact(*getConfig(1)));
  ASSERT_TRUE(transact(*getConfig(2)));
  ASSERT_TRUE(client->send(*getConfig(3)));
  EXPECT_TRUE(client->waitForClose());
  EXPECT_EQ(queuedOfType(msg::GET_READER_CONFIG_RESPONSE), 0u);
  EXPECT_EQ(simulator->received().count(), 3u);
}

TEST_F(FaultTest, CloseDuringInventoryClosesOncePerInventory) {
  startWithFault("close-during-inventory");
  expectSuccess(*makeAddROSpec(registry(), ROSpecParams{}));
  ASSERT_TRUE(client->send(*makeSpecCommand(registry(), msg::ENABLE_ROSPEC, 1)));
  EXPECT_TRUE(client->waitForClose());
  // A client that comes back while the same inventory runs is served.
  for (int attempt = 0; attempt < 100 && simulator->clientConnected(); ++attempt) std::this_thread::sleep_for(10ms);
  // The wait above lasts at most 100 times 10 ms, until the simulator has noticed the closed
  // connection; only then is a new one opened.
  client = connectClient();
  ASSERT_TRUE(client);
  // The ROSpec outlived the connection and is still active, and the answer itself shows that the
  // second connection was not closed.
  EXPECT_EQ(roSpecState(), 2u);
}

// The fault text goes between "malformed:" and the message name; framingBroken picks which set of
// checks applies.
struct MalformedCase {
  const char* fault;
  bool framingBroken;  // the header's length itself is impossible
};

class MalformedTest : public FaultTest, public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedTest, AnswerCannotBeDecoded) {
  startWithFault(std::string("malformed:") + GetParam().fault + ":GET_READER_CONFIG");
  ASSERT_TRUE(client->send(*getConfig(83)));
  // Read raw, because receive would hand back null for such an answer and hide its bytes.
  const std::vector<uint8_t> bytes = client->receiveRaw();
  ASSERT_GE(bytes.size(), llrp::kMessageHeaderSize);
  llrp::MessageHeader header;
  ASSERT_TRUE(llrp::peekHeader(bytes, header));
  EXPECT_EQ(header.type, msg::GET_READER_CONFIG_RESPONSE);
  if (GetParam().framingBroken) {
    // An LLRP header alone takes 10 bytes, so 9 is impossible; receiveRaw then returns just the
    // header.
    EXPECT_EQ(header.length, 9u);
  } else {
    // The length agrees with the bytes received, so the decoding error must come from the message
    // body.
    EXPECT_EQ(header.length, bytes.size());
    llrp::ErrorDetails error;
    EXPECT_FALSE(llrp::decodeFromBytes(registry(), bytes, &error));
    EXPECT_NE(error.resultCode, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MalformedTest,
                         testing::Values(MalformedCase{"bad-length", true}, MalformedCase{"truncated-parameter", false},
                                         MalformedCase{"unknown-parameter", false}),
                         [](const auto& info) {
                           // gtest allows no hyphens in test names, so "bad-length" becomes
                           // "badlength".
                           std::string name = info.param.fault;
                           std::erase(name, '-');
                           return name;
                         });

// Without a message name the malformed message is sent on connecting. The fixture's client
// connected before the fault was set, so it has to leave and come back.
TEST_F(FaultTest, MalformedOnConnectFollowsTheConnectionEvent) {
  startSimulator();
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(registry(), "malformed:unknown-parameter", faults, error)) << error;
  simulator->setFaults(faults);
  client->close();
  for (int attempt = 0; attempt < 100 && simulator->clientConnected(); ++attempt) std::this_thread::sleep_for(10ms);
  client = connectClient();
  ASSERT_TRUE(client);
  // connectClient has already taken the first message, which decoded properly; the malformed one
  // is next.
  EXPECT_TRUE(connectionEvent->child(par::ReaderEventNotificationData)->child(par::ConnectionAttemptEvent));
  EXPECT_FALSE(client->receive());
  // receive also returns null on a timeout, so the error code is what proves that a malformed
  // message arrived.
  EXPECT_EQ(client->decodeError().resultCode, llrp::kErrUnknownParameterType);
}

// Five reports of 100 entries make 500, of which 490 EPCs must differ; the margin of 10 leaves
// room for population tags reported more than once.
TEST_F(FaultTest, ReportStormSendsManyDistinctTags) {
  startSimulator();
  simulator->setReportRate(4000);
  ROSpecParams params;
  params.n = 100;
  addAndEnable(params);
  std::set<std::string> epcs;
  for (int i = 0; i < 5; ++i) {
    auto report = client->receiveType(msg::RO_ACCESS_REPORT);
    ASSERT_TRUE(report);
    for (const llrp::Element* data : childrenOf(*report, par::TagReportData)) epcs.insert(epcHex(*data));
  }
  EXPECT_GE(epcs.size(), 490u);  // the three tags of the population, and storm tags
}

struct FaultText {
  const char* text;
  bool valid;
};

class FaultTextTest : public testing::TestWithParam<FaultText> {};

// The return value and the error text must agree: accepted text leaves the error empty, rejected
// text fills it.
TEST_P(FaultTextTest, IsReadAsDocumented) {
  const auto registry = llrp::TypeRegistry::createCore();
  sim::Faults faults;
  std::string error;
  EXPECT_EQ(sim::parseFault(*registry, GetParam().text, faults, error), GetParam().valid) << error;
  EXPECT_EQ(error.empty(), GetParam().valid);
}

// Rejected texts cover unknown names, missing fields, a delay that is not a number, and counts of
// zero. A status may be given by name or by number.
INSTANTIATE_TEST_SUITE_P(
    Texts, FaultTextTest,
    testing::Values(FaultText{"drop:ENABLE_ROSPEC", true}, FaultText{"delay:ADD_ROSPEC:7000", true},
                    FaultText{"status:ADD_ROSPEC:M_ParameterError", true}, FaultText{"status:ADD_ROSPEC:101", true},
                    FaultText{"error-message:DELETE_ROSPEC", true}, FaultText{"close-after:12", true},
                    FaultText{"close-during-inventory", true}, FaultText{"malformed:bad-length", true},
                    FaultText{"malformed:truncated-parameter:GET_REPORT", true}, FaultText{"drop:NO_SUCH_MESSAGE", false},
                    FaultText{"delay:ADD_ROSPEC", false}, FaultText{"delay:ADD_ROSPEC:soon", false},
                    FaultText{"status:ADD_ROSPEC:M_NoSuchCode", false}, FaultText{"close-after:0", false},
                    FaultText{"malformed:garbled", false}, FaultText{"explode", false},
                    FaultText{"refuse-after:ADD_ACCESSSPEC:DELETE_ACCESSSPEC:2", true},
                    FaultText{"refuse-after:ADD_ACCESSSPEC:DELETE_ACCESSSPEC:0", false},
                    FaultText{"refuse-after:ADD_ACCESSSPEC:DELETE_ACCESSSPEC", false},
                    FaultText{"refuse-after:NO_SUCH_MESSAGE:DELETE_ACCESSSPEC:1", false}),
    [](const auto& info) {
      std::string name;
      // "close-after:12" becomes "close_after_12". The cast is needed because isalnum is undefined
      // for negative char values.
      for (const char* c = info.param.text; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// The three calls fill the same Faults, so this also shows that parsing a further fault keeps the
// earlier ones.
TEST(FaultText, FieldsAreSet) {
  const auto registry = llrp::TypeRegistry::createCore();
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(*registry, "delay:ADD_ROSPEC:7000", faults, error));
  ASSERT_TRUE(sim::parseFault(*registry, "status:ENABLE_ROSPEC:A_OutOfRange", faults, error));
  ASSERT_TRUE(sim::parseFault(*registry, "close-after:12", faults, error));
  // Message faults are looked up by type and kind together; close-after is a plain number beside
  // them.
  const sim::MessageFault* delay = faults.find(msg::ADD_ROSPEC, sim::MessageFault::Kind::Delay);
  ASSERT_TRUE(delay);
  EXPECT_EQ(delay->delayMs, 7000u);
  const sim::MessageFault* status = faults.find(msg::ENABLE_ROSPEC, sim::MessageFault::Kind::Status);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->statusCode, sim::status::A_OutOfRange);
  EXPECT_EQ(faults.closeAfter, 12u);
}

}  // namespace
}  // namespace simtest
