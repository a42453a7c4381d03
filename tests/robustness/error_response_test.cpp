// ERROR_MESSAGE in place of each response of the connect sequence, and an
// error status whose description runs to several kilobytes: the connect
// fails with the line the operator's support needs, and the next connect
// works.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "campaign_fixture.h"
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
  startSimulator("127.41.0." + std::to_string(20 + GetParam().request % 16));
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

TEST(LongErrorDescription, IsLoggedAsOneLineCutAt1023BytesWithoutALineEnding) {
  constexpr size_t kLineLimit = 1023;
  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  testpeer::ScriptedPeer peer("127.41.0.40");
  const std::string description(5000, 'x');
  peer.on(msg::DELETE_ROSPEC, [&](const llrp::Message& request) {
    testpeer::Replies replies;
    replies.push_back(peer.statusResponse(request, 401, description));
    return replies;
  });
  {
    testenv::SessionHolder session;
    EXPECT_NE(session->Connect("127.41.0.40", std::nullopt, 0), 0);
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
  EXPECT_EQ(next->Connect("127.41.0.40", std::nullopt, 0), 0);
}

}  // namespace
}  // namespace campaign
