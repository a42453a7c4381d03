// What the reader answers to what it cannot take: unknown messages, another
// LLRP version, messages that are not requests, undecodable messages, and
// vendor extensions.
#include <gtest/gtest.h>

#include <functional>

#include "sim/llrp_status.h"
#include "sim_client_support.h"

namespace simtest {
namespace {

// Writes the total size into bytes 2 to 5, high byte first, so 11 bytes give 00 00 00 0B. It must
// run after the last change of size, and the vector must already hold those six bytes.
void putLength(std::vector<uint8_t>& bytes) {
  const auto length = uint32_t(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[2 + size_t(i)] = uint8_t(length >> (24 - 8 * i));
}

// Builds a message without a body. The first byte holds the version above the top two bits of the
// type: version 1 and type 900 (0x384) give 0x07 0x84. The id follows the length, high byte first.
std::vector<uint8_t> header(uint8_t version, uint16_t type, uint32_t id) {
  std::vector<uint8_t> bytes = {uint8_t(version << 2 | type >> 8), uint8_t(type), 0, 0, 0, 0,
                                uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
  putLength(bytes);
  return bytes;
}

struct ErrorCase {
  const char* name;
  // A function rather than finished bytes, because most cases need a registry to encode their
  // message, and only the running fixture can supply it.
  std::function<std::vector<uint8_t>(const llrp::TypeRegistry&)> bytes;
  uint16_t statusCode;
  // The expected ParameterErrors as pairs of parameter type and error code, outermost first; an
  // empty list means the status must hold none.
  std::vector<std::pair<uint16_t, uint16_t>> parameterErrors;
};

const ErrorCase kCases[] = {
    {"UnknownMessageType", [](const llrp::TypeRegistry&) { return header(1, 900, 77); },
     sim::status::M_UnsupportedMessage, {}},
    {"VersionTwo",
     [](const llrp::TypeRegistry&) {
       // The added byte is the RequestedData field, which makes the message complete: its version
       // is the only thing wrong with it.
       auto bytes = header(2, msg::GET_READER_CAPABILITIES, 77);
       bytes.push_back(0);
       putLength(bytes);
       return bytes;
     },
     sim::status::M_UnsupportedVersion, {}},
    {"MessageOfTheReaderSentByTheClient",
     [](const llrp::TypeRegistry& r) { return llrp::encodeToBytes(*makeMessage(r, msg::KEEPALIVE, 77)); },
     sim::status::M_UnsupportedMessage, {}},
    {"ParameterRunningPastTheMessage",
     [](const llrp::TypeRegistry& r) {
       // Two bytes are cut off and the message length is corrected, so the message itself is
       // framed properly while the parameters inside still claim the bytes that are gone.
       auto bytes = llrp::encodeToBytes(*makeAddROSpec(r, ROSpecParams{}, 77));
       bytes.resize(bytes.size() - 2);
       putLength(bytes);
       return bytes;
     },
     sim::status::M_ParameterError, {}},
    {"UnknownParameterType",
     [](const llrp::TypeRegistry& r) {
       auto bytes = llrp::encodeToBytes(*makeSpecCommand(r, msg::DELETE_ROSPEC, 1, 77));
       for (uint8_t b : {0x03, 0xE8, 0x00, 0x04}) bytes.push_back(b);  // TLV type 1000, length 4
       putLength(bytes);
       return bytes;
     },
     sim::status::M_UnknownParameter, {}},
    {"MissingParameter",
     [](const llrp::TypeRegistry& r) { return llrp::encodeToBytes(*makeMessage(r, msg::ADD_ROSPEC, 77)); },
     sim::status::M_MissingParameter, {{par::ROSpec, sim::status::P_MissingParameter}}},
    {"UnexpectedParameter",
     [](const llrp::TypeRegistry& r) {
       // Type 0x0080 is 128 and length 0x0C is 12, 4 for the header and 8 for the time. The
       // parameter is known and well formed, but this message has no place for it.
       auto bytes = llrp::encodeToBytes(*makeSpecCommand(r, msg::DELETE_ROSPEC, 1, 77));
       for (uint8_t b : {0x00, 0x80, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0}) bytes.push_back(b);  // UTCTimestamp
       putLength(bytes);
       return bytes;
     },
     sim::status::M_UnexpectedParameter, {{par::UTCTimestamp, sim::status::P_UnexpectedParameter}}},
};

class ErrorMessageTest : public SimulatorFixture, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorMessageTest, IsAnsweredWithErrorMessageAndItsStatus) {
  startSimulator();
  const ErrorCase& c = GetParam();
  ASSERT_TRUE(client->sendBytes(c.bytes(registry())));
  auto answer = client->receiveType(msg::ERROR_MESSAGE);
  ASSERT_TRUE(answer);
  // Every case sends id 77, and the answer must repeat it although some of these messages cannot
  // be decoded.
  EXPECT_EQ(answer->messageId(), 77u);
  EXPECT_EQ(statusCode(*answer), c.statusCode) << statusDescription(*answer);
  EXPECT_FALSE(statusDescription(*answer).empty());
  std::vector<std::pair<uint16_t, uint16_t>> chain;
  const llrp::Element* holder = answer->child(par::LLRPStatus);
  // A ParameterError can hold another one for the parameter inside it. Each round steps one level
  // inward and the loop ends at the innermost, so the chain reads from the outside in.
  while (const llrp::Element* error = holder->child(par::ParameterError)) {
    chain.emplace_back(uint16_t(error->get("ParameterType")), uint16_t(error->get("ErrorCode")));
    holder = error;
  }
  EXPECT_EQ(chain, c.parameterErrors);
  // The connection goes on.
  auto response = transact(*makeSpecCommand(registry(), msg::DELETE_ROSPEC, 0, 78));
  ASSERT_TRUE(response);
  EXPECT_EQ(statusCode(*response), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorMessageTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses the parameterised fixture only for its simulator; it runs once and has no parameter, so it
// must not call GetParam().
TEST_F(ErrorMessageTest, VendorExtensionInARequestIsAnUnsupportedParameter) {
  startSimulator();
  auto request = makeMessage(registry(), msg::GET_READER_CONFIG, 83);
  request->add(par::Custom).set("VendorIdentifier", 25882).set("ParameterSubtype", 1);
  auto response = transact(*request);
  ASSERT_TRUE(response);
  // The request can be decoded, so the refusal comes in its own response type and not as an
  // ERROR_MESSAGE.
  EXPECT_EQ(response->typeNumber(), msg::GET_READER_CONFIG_RESPONSE);
  // The status works on two levels: the message code says that some parameter was wrong, and the
  // nested error names Custom and the reason.
  EXPECT_EQ(statusCode(*response), sim::status::M_ParameterError);
  const llrp::Element* error = response->child(par::LLRPStatus)->child(par::ParameterError);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->get("ParameterType"), par::Custom);
  EXPECT_EQ(error->get("ErrorCode"), sim::status::P_UnsupportedParameter);
}

}  // namespace
}  // namespace simtest
