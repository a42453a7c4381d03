// A strict reader's checks, one table: each rejected request gets the
// LLRPStatus code, the ParameterError chain and the FieldError a real reader
// gives, and a human description; and nothing is installed. Runs on the
// Reader itself, without sockets.
#include <gtest/gtest.h>

#include <functional>

#include "sim/llrp_status.h"
#include "sim/reader.h"
#include "sim_client_support.h"

namespace simtest {
namespace {

using sim::status::A_Invalid;
using sim::status::A_OutOfRange;
using sim::status::P_FieldError;
using sim::status::P_ParameterError;
using sim::status::P_UnsupportedParameter;
using Step = std::pair<uint16_t, uint16_t>;  // ParameterType, ErrorCode

// Built on the first call and kept until the program ends, so the readers and messages of all
// tests share one registry.
const llrp::TypeRegistry& coreRegistry() {
  static const std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  return *registry;
}

// The request is a function, not a finished message, so the table can be set up without a registry
// and each test builds its own message. parameterErrors runs from the outermost parameter to the
// innermost.
struct RuleCase {
  const char* name;
  std::function<std::unique_ptr<llrp::Message>(const llrp::TypeRegistry&)> request;
  uint16_t statusCode;
  std::vector<Step> parameterErrors;
  // Expected below the last ParameterError, or directly below LLRPStatus when parameterErrors is
  // empty. Without a value, the test demands that no FieldError is there.
  std::optional<std::pair<uint16_t, uint16_t>> fieldError;  // FieldNum, ErrorCode
};

// Starts from a ROSpec that the reader accepts when empty, then applies the one change under test.
// The ID stays 1, which the fixture's reader already holds, so a case must choose another ID or it
// fails as a duplicate before its own rule can be shown.
ROSpecParams roSpecWith(std::function<void(ROSpecParams&)> change) {
  ROSpecParams params;
  params.antennas = {{1, 1, 81}};
  change(params);
  return params;
}

// Captures change by value because the returned function runs long after this call has ended.
auto addROSpec(std::function<void(ROSpecParams&)> change) {
  return [change](const llrp::TypeRegistry& r) { return makeAddROSpec(r, roSpecWith(change)); };
}

auto addAccessSpec(std::function<void(AccessParams&)> change) {
  return [change](const llrp::TypeRegistry& r) {
    AccessParams params;
    // Twelve bytes make a target EPC of six words; the default in AccessParams is empty.
    params.epc = std::vector<uint8_t>(12, 0x11);
    change(params);
    return makeAddAccessSpec(r, params);
  };
}

auto setAntennaConfiguration(uint16_t antennaId, uint16_t channel, uint16_t power) {
  return [=](const llrp::TypeRegistry& r) {
    auto request = makeMessage(r, msg::SET_READER_CONFIG, 101);
    llrp::Element& configuration = request->add(par::AntennaConfiguration);
    configuration.set("AntennaID", antennaId);
    // RFTransmitter's fields are numbered from 0 in this order, so a bad channel is reported as
    // FieldNum 1 and a bad power as FieldNum 2.
    configuration.add(par::RFTransmitter).set("HopTableID", 0).set("ChannelIndex", channel).set("TransmitPower", power);
    return request;
  };
}

// The fixture's reader holds only spec 1 of each kind, so an ID of 9 names a missing spec, while
// ID 1 reaches the checks of the spec's state.
auto command(uint16_t type, uint32_t id) {
  return [=](const llrp::TypeRegistry& r) { return makeSpecCommand(r, type, id); };
}

// The path to a bad field in RFTransmitter: each enclosing parameter reports P_ParameterError and
// only the innermost reports P_FieldError. It must stay above kRules, which copies it during
// initialization in this file.
const std::vector<Step> kInTransmitter = {{par::ROSpec, P_ParameterError},
                                          {par::AISpec, P_ParameterError},
                                          {par::InventoryParameterSpec, P_ParameterError},
                                          {par::AntennaConfiguration, P_ParameterError},
                                          {par::RFTransmitter, P_FieldError}};

// Each row gives name, request, status code, parameter chain and field error. FieldNum counts from
// 0 within the innermost parameter: for a ROSpec, 0 is the ID, 1 the priority and 2 the current
// state. Limits are tested from just outside: power indexes 0 and 82 fail while the helper's 81 is
// valid, and channels 0 and 5 fail. An error in a field of the message itself has M_FieldError and
// an empty chain; one inside a parameter has M_ParameterError and a chain.
const RuleCase kRules[] = {
    {"ROSpecIdZero", addROSpec([](ROSpecParams& p) { p.id = 0; }), sim::status::M_ParameterError,
     {{par::ROSpec, P_FieldError}}, {{0, A_Invalid}}},
    {"DuplicateROSpecId", addROSpec([](ROSpecParams& p) { p.id = 1; }), sim::status::M_ParameterError,
     {{par::ROSpec, P_FieldError}}, {{0, A_Invalid}}},
    {"ROSpecNotAddedDisabled", addROSpec([](ROSpecParams& p) { p.id = 2, p.currentState = 1; }),
     sim::status::M_ParameterError, {{par::ROSpec, P_FieldError}}, {{2, A_Invalid}}},
    {"PriorityAboveSeven", addROSpec([](ROSpecParams& p) { p.id = 2, p.priority = 8; }),
     sim::status::M_ParameterError, {{par::ROSpec, P_FieldError}}, {{1, A_OutOfRange}}},
    {"AISpecAntennaFive", addROSpec([](ROSpecParams& p) { p.id = 2, p.antennaIds = {1, 5}; }),
     sim::status::M_ParameterError, {{par::ROSpec, P_ParameterError}, {par::AISpec, P_FieldError}},
     {{0, A_OutOfRange}}},
    {"AISpecWithoutAntennas", addROSpec([](ROSpecParams& p) { p.id = 2, p.antennaIds = {}; }),
     sim::status::M_ParameterError, {{par::ROSpec, P_ParameterError}, {par::AISpec, P_FieldError}},
     {{0, A_Invalid}}},
    {"AntennaConfigurationAntennaFive", addROSpec([](ROSpecParams& p) { p.id = 2, p.antennas = {{5, 1, 81}}; }),
     sim::status::M_ParameterError,
     {{par::ROSpec, P_ParameterError},
      {par::AISpec, P_ParameterError},
      {par::InventoryParameterSpec, P_ParameterError},
      {par::AntennaConfiguration, P_FieldError}},
     {{0, A_OutOfRange}}},
    {"TransmitPowerIndexZero", addROSpec([](ROSpecParams& p) { p.id = 2, p.antennas = {{1, 1, 0}}; }),
     sim::status::M_ParameterError, kInTransmitter, {{2, A_OutOfRange}}},
    {"TransmitPowerIndex82", addROSpec([](ROSpecParams& p) { p.id = 2, p.antennas = {{1, 1, 82}}; }),
     sim::status::M_ParameterError, kInTransmitter, {{2, A_OutOfRange}}},
    {"ChannelIndexZero", addROSpec([](ROSpecParams& p) { p.id = 2, p.antennas = {{1, 0, 81}}; }),
     sim::status::M_ParameterError, kInTransmitter, {{1, A_OutOfRange}}},
    {"ChannelIndexFive", addROSpec([](ROSpecParams& p) { p.id = 2, p.antennas = {{1, 5, 81}}; }),
     sim::status::M_ParameterError, kInTransmitter, {{1, A_OutOfRange}}},
    {"AccessSpecIdZero", addAccessSpec([](AccessParams& p) { p.id = 0; }), sim::status::M_ParameterError,
     {{par::AccessSpec, P_FieldError}}, {{0, A_Invalid}}},
    {"DuplicateAccessSpecId", addAccessSpec([](AccessParams& p) { p.id = 1; }), sim::status::M_ParameterError,
     {{par::AccessSpec, P_FieldError}}, {{0, A_Invalid}}},
    {"AccessSpecAntennaFive", addAccessSpec([](AccessParams& p) { p.id = 2, p.antennaId = 5; }),
     sim::status::M_ParameterError, {{par::AccessSpec, P_FieldError}}, {{1, A_OutOfRange}}},
    {"AccessSpecNotAddedDisabled", addAccessSpec([](AccessParams& p) { p.id = 2, p.currentState = 1; }),
     sim::status::M_ParameterError, {{par::AccessSpec, P_FieldError}}, {{3, A_Invalid}}},
    {"AccessSpecNamesAMissingROSpec", addAccessSpec([](AccessParams& p) { p.id = 2, p.roSpecId = 9; }),
     sim::status::M_ParameterError, {{par::AccessSpec, P_FieldError}}, {{4, A_Invalid}}},
    {"WriteWithoutData",
     addAccessSpec([](AccessParams& p) { p.id = 2, p.opType = par::C1G2Write, p.writeData = {}; }),
     sim::status::M_ParameterError,
     {{par::AccessSpec, P_ParameterError}, {par::AccessCommand, P_ParameterError}, {par::C1G2Write, P_FieldError}},
     {{4, A_Invalid}}},
    {"BlockWriteIsUnsupported",
     addAccessSpec([](AccessParams& p) { p.id = 2, p.opType = par::C1G2BlockWrite; }),
     sim::status::M_ParameterError,
     {{par::AccessSpec, P_ParameterError},
      {par::AccessCommand, P_ParameterError},
      {par::C1G2BlockWrite, P_UnsupportedParameter}},
     {}},
    {"SetConfigTransmitPower90", setAntennaConfiguration(1, 1, 90), sim::status::M_ParameterError,
     {{par::AntennaConfiguration, P_ParameterError}, {par::RFTransmitter, P_FieldError}}, {{2, A_OutOfRange}}},
    {"SetConfigChannelFive", setAntennaConfiguration(0, 5, 81), sim::status::M_ParameterError,
     {{par::AntennaConfiguration, P_ParameterError}, {par::RFTransmitter, P_FieldError}}, {{1, A_OutOfRange}}},
    {"SetConfigAntennaFive", setAntennaConfiguration(5, 1, 81), sim::status::M_ParameterError,
     {{par::AntennaConfiguration, P_FieldError}}, {{0, A_OutOfRange}}},
    {"GetConfigAntennaFive",
     [](const llrp::TypeRegistry& r) {
       auto request = makeMessage(r, msg::GET_READER_CONFIG, 83);
       // AntennaID belongs to the message and not to a parameter, so the FieldError is expected
       // directly below LLRPStatus.
       request->set("AntennaID", 5);
       return request;
     },
     sim::status::M_FieldError, {}, {{0, A_OutOfRange}}},
    {"EnableMissingROSpec", command(msg::ENABLE_ROSPEC, 9), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
    {"DisableMissingROSpec", command(msg::DISABLE_ROSPEC, 9), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
    {"DeleteMissingROSpec", command(msg::DELETE_ROSPEC, 9), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
    {"StartDisabledROSpec", command(msg::START_ROSPEC, 1), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
    {"StopInactiveROSpec", command(msg::STOP_ROSPEC, 1), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
    {"StartROSpecZero", command(msg::START_ROSPEC, 0), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
    {"EnableMissingAccessSpec", command(msg::ENABLE_ACCESSSPEC, 9), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
    {"DeleteMissingAccessSpec", command(msg::DELETE_ACCESSSPEC, 9), sim::status::M_FieldError, {}, {{0, A_Invalid}}},
};

// GoogleTest builds a new fixture for each row, so whatever one request does to the reader cannot
// affect the next row.
class ValidationTest : public testing::TestWithParam<RuleCase> {
protected:
  // A reader that already holds ROSpec 1 and AccessSpec 1, both disabled.
  ValidationTest() : reader(coreRegistry(), {}, 1) {
    // The ROSpec has to go in first: the AccessSpec names ROSpec 1 by default, and the reader
    // rejects an AccessSpec whose ROSpec is missing. The check is an EXPECT because fatal
    // assertions cannot be used in a constructor.
    for (auto& request : {makeAddROSpec(coreRegistry(), roSpecWith([](ROSpecParams&) {})),
                          makeAddAccessSpec(coreRegistry(), AccessParams{.epc = std::vector<uint8_t>(12, 0x11)})})
      EXPECT_EQ(statusCode(*reader.handle(*request, sim::Clock::now()).messages.at(0)), 0);
  }

  // Asks the reader through its own GET request and counts the specs directly below the response.
  // getType and specType must belong together, or the count is 0.
  size_t installed(uint16_t getType, uint16_t specType) {
    auto reply = reader.handle(*makeMessage(coreRegistry(), getType, 1), sim::Clock::now());
    return childrenOf(*reply.messages.at(0), specType).size();
  }

  sim::Reader reader;
};

TEST_P(ValidationTest, RejectsWithTheStatusOfAStrictReader) {
  const RuleCase& c = GetParam();
  auto request = c.request(coreRegistry());
  ASSERT_TRUE(request);
  const sim::Reply reply = reader.handle(*request, sim::Clock::now());
  // Fatal, because the lines below take the first message without another check.
  ASSERT_EQ(reply.messages.size(), 1u);
  const llrp::Message& response = *reply.messages[0];
  // The expected type comes from the request's own type entry, so a general ERROR_MESSAGE in place
  // of the matching response fails here. Each request in the table must therefore have a response
  // type.
  EXPECT_EQ(response.typeNumber(), request->type().response->number);
  EXPECT_EQ(response.messageId(), request->messageId());
  const llrp::Element* status = response.child(par::LLRPStatus);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->get("StatusCode"), c.statusCode);
  // The wording is left open; only an empty description fails.
  EXPECT_FALSE(status->text("ErrorDescription").empty());

  std::vector<Step> chain;
  // Walks down the nested ParameterErrors, starting at LLRPStatus. For TransmitPowerIndex82 it
  // collects five steps, and holder ends at the error for RFTransmitter. With no ParameterError at
  // all, holder stays at LLRPStatus, which is where message field errors sit.
  const llrp::Element* holder = status;
  while (const llrp::Element* error = holder->child(par::ParameterError)) {
    chain.emplace_back(uint16_t(error->get("ParameterType")), uint16_t(error->get("ErrorCode")));
    holder = error;
  }
  EXPECT_EQ(chain, c.parameterErrors);
  const llrp::Element* fieldError = holder->child(par::FieldError);
  // Compares presence on both sides and stops on a mismatch, so a FieldError found below
  // guarantees that c.fieldError has a value to dereference.
  ASSERT_EQ(fieldError != nullptr, c.fieldError.has_value());
  if (fieldError) {
    EXPECT_EQ(fieldError->get("FieldNum"), c.fieldError->first);
    EXPECT_EQ(fieldError->get("ErrorCode"), c.fieldError->second);
  }
  // Nothing new was installed.
  EXPECT_EQ(installed(msg::GET_ROSPECS, par::ROSpec), 1u);
  // The one spec is the fixture's own. A count of 2 would mean that the rejected request was
  // installed, and 0 that a rejected command removed the existing spec.
  EXPECT_EQ(installed(msg::GET_ACCESSSPECS, par::AccessSpec), 1u);
}

// The row's name becomes part of the test name, so names must be unique and contain only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Rules, ValidationTest, testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart to the antenna 5 rows: 0 must be accepted in the AISpec, in both kinds of
// AntennaConfiguration and in the AccessSpec. Rejecting every ID outside 1 to 4 would pass the
// table but fail here.
TEST(Validation, AntennaIdZeroMeansAllAntennasWhereLlrpSaysSo) {
  // A reader of its own, still empty, so the default IDs of 1 do not collide with specs that the
  // fixture would have added.
  sim::Reader reader(coreRegistry(), {}, 1);
  ROSpecParams params;
  params.antennaIds = {0};
  params.antennas = {{0, 2, 40}};
  EXPECT_EQ(statusCode(*reader.handle(*makeAddROSpec(coreRegistry(), params), sim::Clock::now()).messages.at(0)), 0);
  // The helper returns a function, which is called at once with the registry to build the request.
  EXPECT_EQ(statusCode(*reader.handle(*setAntennaConfiguration(0, 3, 50)(coreRegistry()), sim::Clock::now()).messages.at(0)), 0);
  // A roSpecId of 0 is accepted although no ROSpec can have that ID: here it stands for any
  // ROSpec, unlike 9 in the table, which must exist.
  AccessParams access{.antennaId = 0, .roSpecId = 0, .epc = std::vector<uint8_t>(12, 0x11)};
  EXPECT_EQ(statusCode(*reader.handle(*makeAddAccessSpec(coreRegistry(), access), sim::Clock::now()).messages.at(0)), 0);
}

}  // namespace
}  // namespace simtest
