// ERROR_MESSAGE in place of each response of the connect sequence, of the
// inventory and of the tag read, and an error status whose description runs
// to several kilobytes: the step fails with the line the operator's support
// needs, and the next connect or operation works.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "campaign_fixture.h"
#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "session/scripted_peer.h"

namespace campaign {
namespace {

namespace msg = llrp::msg;

struct ConnectStep {
  uint16_t request;
  const char* response;
};

class ErrorMessageInPlaceOfAResponse : public FaultCampaign, public ::testing::WithParamInterface<ConnectStep> {};

TEST_P(ErrorMessageInPlaceOfAResponse, FailsTheConnectWithTheStandardOutputLine) {
  startSimulator(loopback::address(20 + GetParam().request % 16));
  sim::Faults faults;
  sim::MessageFault error;
  error.kind = sim::MessageFault::Kind::ErrorMessage;
  error.messageType = GetParam().request;
  faults.perMessage.push_back(error);
  simulator->setFaults(faults);

  ::testing::internal::CaptureStdout();
  const int32_t result = connect();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(result, 0);
  EXPECT_NE(printed.find(std::string("ERROR: Received ERROR_MESSAGE instead of ") + GetParam().response + "\n"),
            std::string::npos)
      << printed;
  expectAFreshSessionWorks();
}

INSTANTIATE_TEST_SUITE_P(ConnectSequence, ErrorMessageInPlaceOfAResponse,
                         ::testing::Values(ConnectStep{msg::SET_READER_CONFIG, "SET_READER_CONFIG_RESPONSE"},
                                           ConnectStep{msg::DELETE_ROSPEC, "DELETE_ROSPEC_RESPONSE"},
                                           ConnectStep{msg::DELETE_ACCESSSPEC, "DELETE_ACCESSSPEC_RESPONSE"},
                                           ConnectStep{msg::GET_READER_CONFIG, "GET_READER_CONFIG_RESPONSE"},
                                           ConnectStep{msg::ADD_ROSPEC, "ADD_ROSPEC_RESPONSE"}),
                         [](const auto& info) { return std::string(info.param.response); });

// After the connect: the inventory's ENABLE_ROSPEC and DISABLE_ROSPEC and the
// tag read's access-spec steps, each answered with ERROR_MESSAGE once. The
// step fails with the standard output line and its log line, nothing waits
// past the window's bounds, and the same session works once the reader
// answers again.
enum class Operation { Start, Stop, Read };

struct OperationStep {
  uint16_t request;
  const char* response;
  Operation operation;
  int host;  // the reader listens on loopback::address(host)
};

class ErrorMessageAfterTheConnect : public FaultCampaign, public ::testing::WithParamInterface<OperationStep> {};

TEST_P(ErrorMessageAfterTheConnect, FailsThatStepAloneAndTheSessionGoesOn) {
  const OperationStep& step = GetParam();
  startSimulator(loopback::address(step.host));
  ASSERT_EQ(connect(1), 0);
  if (step.operation == Operation::Read) {
    ASSERT_TRUE(readTag().has_value());  // the reader as the tag memory dialog finds it
  }
  sim::Faults faults;
  sim::MessageFault error;
  error.kind = sim::MessageFault::Kind::ErrorMessage;
  error.messageType = step.request;
  faults.perMessage.push_back(error);

  ::testing::internal::CaptureStdout();
  switch (step.operation) {
    case Operation::Start:
      simulator->setFaults(faults);
      startInventory();
      EXPECT_TRUE(testenv::eventually([&] { return logContains("enableROSpec error\r\n"); }, kResponseWait + kSlack));
      EXPECT_EQ((*session)->roSpecEnabled, 0);
      testenv::requestStop(**session);  // the failed enable left the worker asleep in state 3
      break;
    case Operation::Stop:
      startInventory();
      ASSERT_TRUE(testenv::eventually([&] { return (*session)->roSpecEnabled == 1; }));
      simulator->setFaults(faults);
      EXPECT_TRUE(stopInventory());
      EXPECT_TRUE(logContains("disableROSpec error\r\n"));
      EXPECT_EQ((*session)->roSpecEnabled, 0);
      break;
    case Operation::Read:
      simulator->setFaults(faults);
      EXPECT_FALSE(readTag().has_value());
      break;
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find(std::string("ERROR: Received ERROR_MESSAGE instead of ") + step.response + "\n"),
            std::string::npos)
      << printed;

  simulator->setFaults({});
  if (step.operation == Operation::Read) {
    const std::optional<ReadResult> words = readTag();
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(words->readData.size(), 6u);
  } else {
    expectAnInventoryFindsTheTag();
  }
}

INSTANTIATE_TEST_SUITE_P(
    InventoryAndTagRead, ErrorMessageAfterTheConnect,
    ::testing::Values(OperationStep{msg::ENABLE_ROSPEC, "ENABLE_ROSPEC_RESPONSE", Operation::Start, 60},
                      OperationStep{msg::DISABLE_ROSPEC, "DISABLE_ROSPEC_RESPONSE", Operation::Stop, 61},
                      OperationStep{msg::DELETE_ACCESSSPEC, "DELETE_ACCESSSPEC_RESPONSE", Operation::Read, 62},
                      OperationStep{msg::ADD_ACCESSSPEC, "ADD_ACCESSSPEC_RESPONSE", Operation::Read, 63},
                      OperationStep{msg::ENABLE_ACCESSSPEC, "ENABLE_ACCESSSPEC_RESPONSE", Operation::Read, 64}),
    [](const auto& info) { return std::string(info.param.response); });

TEST(LongErrorDescription, IsLoggedAsOneLineCutAt1023BytesWithoutALineEnding) {
  constexpr size_t kLineLimit = 1023;
  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  testpeer::ScriptedPeer peer(loopback::address(40));
  const std::string description(5000, 'x');
  peer.on(msg::DELETE_ROSPEC, [&](const llrp::Message& request) {
    testpeer::Replies replies;
    replies.push_back(peer.statusResponse(request, 401, description));
    return replies;
  });
  {
    testenv::SessionHolder session;
    EXPECT_NE(session->Connect(loopback::address(40), std::nullopt, 0), 0);
  }
  std::ifstream file("log.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t mark = text.find("ERROR: deleteAllROSpecs failed, xxx");
  ASSERT_NE(mark, std::string::npos) << text;
  const size_t lineStart = text.rfind("\r\n", mark) == std::string::npos ? 0 : text.rfind("\r\n", mark) + 2;
  const std::string line = text.substr(lineStart, kLineLimit);
  ASSERT_EQ(line.size(), kLineLimit);
  EXPECT_EQ(line.find("\r\n"), std::string::npos);
  EXPECT_EQ(line.back(), 'x');
  // What follows the cut is the next line's time prefix, not the rest of the description.
  EXPECT_NE(text.compare(lineStart + kLineLimit, 1, "x"), 0);

  peer.on(msg::DELETE_ROSPEC, [&](const llrp::Message& request) { return peer.cooperativeReply(request); });
  testenv::SessionHolder next;
  EXPECT_EQ(next->Connect(loopback::address(40), std::nullopt, 0), 0);
}

}  // namespace
}  // namespace campaign
