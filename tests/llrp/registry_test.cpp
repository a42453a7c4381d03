// The type registry: every core LLRP 1.0.1 type enrolled once, found by
// number and by name, with the response types and layouts that the encoder
// and decoder rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "llrp/type_numbers.h"
#include "llrp_test_support.h"

namespace llrp {
namespace {

using test::coreRegistry;

// Checks the shared registry from the outside in. The first tests pin the number of types and tie
// the named constants to their entries, looking each up by number and by name and expecting the
// same descriptor object both ways. The later ones follow what hangs on a descriptor: the response
// a request points to, the size of a TV parameter, the fields with their kind and format, and the
// slots that say which children are allowed and how many. Nothing here changes the registry, so
// the tests do not depend on their order.
TEST(LlrpRegistry, EnrolsEveryCoreTypeOnce) {
  const TypeRegistry& registry = coreRegistry();
  EXPECT_EQ(registry.messages().size(), 40u);
  EXPECT_EQ(registry.parameters().size(), 108u);
  EXPECT_EQ(registry.choices().size(), 12u);

  // Messages and parameters go into one set because find searches both by bare name: 40 + 108 must
  // stay 148, and a name used twice would make the set smaller.
  std::set<std::string> names;
  for (const TypeDesc* type : registry.messages()) names.insert(type->name);
  for (const TypeDesc* type : registry.parameters()) names.insert(type->name);
  EXPECT_EQ(names.size(), 148u);
}

struct NamedNumber {
  uint16_t number;
  const char* name;
};

// The # turns the same token into a string, so MSG(KEEPALIVE) becomes {msg::KEEPALIVE,
// "KEEPALIVE"}. A constant with a wrong number then fails the name comparison.
#define MSG(name) NamedNumber{msg::name, #name}
#define PAR(name) NamedNumber{par::name, #name}

TEST(LlrpRegistry, EveryMessageConstantNamesThatMessage) {
  const NamedNumber kMessages[] = {
      MSG(GET_READER_CAPABILITIES), MSG(GET_READER_CONFIG), MSG(SET_READER_CONFIG),
      MSG(CLOSE_CONNECTION_RESPONSE), MSG(GET_READER_CAPABILITIES_RESPONSE),
      MSG(GET_READER_CONFIG_RESPONSE), MSG(SET_READER_CONFIG_RESPONSE), MSG(CLOSE_CONNECTION),
      MSG(ADD_ROSPEC), MSG(DELETE_ROSPEC), MSG(START_ROSPEC), MSG(STOP_ROSPEC), MSG(ENABLE_ROSPEC),
      MSG(DISABLE_ROSPEC), MSG(GET_ROSPECS), MSG(ADD_ROSPEC_RESPONSE), MSG(DELETE_ROSPEC_RESPONSE),
      MSG(START_ROSPEC_RESPONSE), MSG(STOP_ROSPEC_RESPONSE), MSG(ENABLE_ROSPEC_RESPONSE),
      MSG(DISABLE_ROSPEC_RESPONSE), MSG(GET_ROSPECS_RESPONSE), MSG(ADD_ACCESSSPEC),
      MSG(DELETE_ACCESSSPEC), MSG(ENABLE_ACCESSSPEC), MSG(DISABLE_ACCESSSPEC), MSG(GET_ACCESSSPECS),
      MSG(ADD_ACCESSSPEC_RESPONSE), MSG(DELETE_ACCESSSPEC_RESPONSE),
      MSG(ENABLE_ACCESSSPEC_RESPONSE), MSG(DISABLE_ACCESSSPEC_RESPONSE),
      MSG(GET_ACCESSSPECS_RESPONSE), MSG(GET_REPORT), MSG(RO_ACCESS_REPORT), MSG(KEEPALIVE),
      MSG(READER_EVENT_NOTIFICATION), MSG(ENABLE_EVENTS_AND_REPORTS), MSG(KEEPALIVE_ACK),
      MSG(ERROR_MESSAGE), MSG(CUSTOM_MESSAGE),
  };
  // Equal sizes keep the table complete: a message type added to the registry without a row here
  // fails at once.
  ASSERT_EQ(std::size(kMessages), coreRegistry().messages().size());
  for (const NamedNumber& expected : kMessages) {
    const TypeDesc* type = coreRegistry().message(expected.number);
    ASSERT_NE(type, nullptr) << expected.name;
    EXPECT_EQ(type->name, expected.name);
    EXPECT_TRUE(type->isMessage);
    EXPECT_EQ(coreRegistry().find(expected.name), type);
  }
}

TEST(LlrpRegistry, EveryParameterConstantNamesThatParameter) {
  const NamedNumber kParameters[] = {
      PAR(AntennaID), PAR(FirstSeenTimestampUTC), PAR(FirstSeenTimestampUptime),
      PAR(LastSeenTimestampUTC), PAR(LastSeenTimestampUptime), PAR(PeakRSSI), PAR(ChannelIndex),
      PAR(TagSeenCount), PAR(ROSpecID), PAR(InventoryParameterSpecID), PAR(C1G2_CRC), PAR(C1G2_PC),
      PAR(EPC_96), PAR(SpecIndex), PAR(AccessSpecID), PAR(OpSpecID), PAR(C1G2SingulationDetails),
      PAR(UTCTimestamp), PAR(Uptime), PAR(GeneralDeviceCapabilities),
      PAR(ReceiveSensitivityTableEntry), PAR(PerAntennaAirProtocol), PAR(GPIOCapabilities),
      PAR(LLRPCapabilities), PAR(RegulatoryCapabilities), PAR(UHFBandCapabilities),
      PAR(TransmitPowerLevelTableEntry), PAR(FrequencyInformation), PAR(FrequencyHopTable),
      PAR(FixedFrequencyTable), PAR(PerAntennaReceiveSensitivityRange), PAR(ROSpec),
      PAR(ROBoundarySpec), PAR(ROSpecStartTrigger), PAR(PeriodicTriggerValue), PAR(GPITriggerValue),
      PAR(ROSpecStopTrigger), PAR(AISpec), PAR(AISpecStopTrigger), PAR(TagObservationTrigger),
      PAR(InventoryParameterSpec), PAR(RFSurveySpec), PAR(RFSurveySpecStopTrigger), PAR(AccessSpec),
      PAR(AccessSpecStopTrigger), PAR(AccessCommand), PAR(LLRPConfigurationStateValue),
      PAR(Identification), PAR(GPOWriteData), PAR(KeepaliveSpec), PAR(AntennaProperties),
      PAR(AntennaConfiguration), PAR(RFReceiver), PAR(RFTransmitter), PAR(GPIPortCurrentState),
      PAR(EventsAndReports), PAR(ROReportSpec), PAR(TagReportContentSelector),
      PAR(AccessReportSpec), PAR(TagReportData), PAR(EPCData), PAR(RFSurveyReportData),
      PAR(FrequencyRSSILevelEntry), PAR(ReaderEventNotificationSpec), PAR(EventNotificationState),
      PAR(ReaderEventNotificationData), PAR(HoppingEvent), PAR(GPIEvent), PAR(ROSpecEvent),
      PAR(ReportBufferLevelWarningEvent), PAR(ReportBufferOverflowErrorEvent),
      PAR(ReaderExceptionEvent), PAR(RFSurveyEvent), PAR(AISpecEvent), PAR(AntennaEvent),
      PAR(ConnectionAttemptEvent), PAR(ConnectionCloseEvent), PAR(LLRPStatus), PAR(FieldError),
      PAR(ParameterError), PAR(C1G2LLRPCapabilities), PAR(C1G2UHFRFModeTable),
      PAR(C1G2UHFRFModeTableEntry), PAR(C1G2InventoryCommand), PAR(C1G2Filter),
      PAR(C1G2TagInventoryMask), PAR(C1G2TagInventoryStateAwareFilterAction),
      PAR(C1G2TagInventoryStateUnawareFilterAction), PAR(C1G2RFControl),
      PAR(C1G2SingulationControl), PAR(C1G2TagInventoryStateAwareSingulationAction),
      PAR(C1G2TagSpec), PAR(C1G2TargetTag), PAR(C1G2Read), PAR(C1G2Write), PAR(C1G2Kill),
      PAR(C1G2Lock), PAR(C1G2LockPayload), PAR(C1G2BlockErase), PAR(C1G2BlockWrite),
      PAR(C1G2EPCMemorySelector), PAR(C1G2ReadOpSpecResult), PAR(C1G2WriteOpSpecResult),
      PAR(C1G2KillOpSpecResult), PAR(C1G2LockOpSpecResult), PAR(C1G2BlockEraseOpSpecResult),
      PAR(C1G2BlockWriteOpSpecResult), PAR(Custom),

  };
  ASSERT_EQ(std::size(kParameters), coreRegistry().parameters().size());
  for (const NamedNumber& expected : kParameters) {
    const TypeDesc* type = coreRegistry().parameter(expected.number);
    ASSERT_NE(type, nullptr) << expected.name;
    EXPECT_EQ(type->name, expected.name);
    EXPECT_FALSE(type->isMessage);
    // A TV type byte has its high bit set and seven bits left for the number, so 127 is the
    // largest TV type; from 128 on a parameter has the four-byte header with a length.
    EXPECT_EQ(type->isTV, expected.number < 128) << expected.name;
    EXPECT_EQ(coreRegistry().find(expected.name), type);
  }
}

#undef MSG
#undef PAR

TEST(LlrpRegistry, EveryRequestHasItsResponseType) {
  const std::pair<uint16_t, uint16_t> kRequests[] = {
      {msg::GET_READER_CAPABILITIES, msg::GET_READER_CAPABILITIES_RESPONSE},
      {msg::GET_READER_CONFIG, msg::GET_READER_CONFIG_RESPONSE},
      {msg::SET_READER_CONFIG, msg::SET_READER_CONFIG_RESPONSE},
      {msg::CLOSE_CONNECTION, msg::CLOSE_CONNECTION_RESPONSE},
      {msg::ADD_ROSPEC, msg::ADD_ROSPEC_RESPONSE},
      {msg::DELETE_ROSPEC, msg::DELETE_ROSPEC_RESPONSE},
      {msg::START_ROSPEC, msg::START_ROSPEC_RESPONSE},
      {msg::STOP_ROSPEC, msg::STOP_ROSPEC_RESPONSE},
      {msg::ENABLE_ROSPEC, msg::ENABLE_ROSPEC_RESPONSE},
      {msg::DISABLE_ROSPEC, msg::DISABLE_ROSPEC_RESPONSE},
      {msg::GET_ROSPECS, msg::GET_ROSPECS_RESPONSE},
      {msg::ADD_ACCESSSPEC, msg::ADD_ACCESSSPEC_RESPONSE},
      {msg::DELETE_ACCESSSPEC, msg::DELETE_ACCESSSPEC_RESPONSE},
      {msg::ENABLE_ACCESSSPEC, msg::ENABLE_ACCESSSPEC_RESPONSE},
      {msg::DISABLE_ACCESSSPEC, msg::DISABLE_ACCESSSPEC_RESPONSE},
      {msg::GET_ACCESSSPECS, msg::GET_ACCESSSPECS_RESPONSE},
  };
  std::set<uint16_t> requests;
  for (auto [request, response] : kRequests) {
    requests.insert(request);
    const TypeDesc* type = coreRegistry().message(request);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->response, nullptr) << type->name;
    EXPECT_EQ(type->response, coreRegistry().message(response)) << type->name;
  }
  // The 24 messages outside the table, such as KEEPALIVE and GET_REPORT, must have no response, so
  // a link added to one of them by mistake fails here.
  for (const TypeDesc* type : coreRegistry().messages()) {
    if (requests.count(type->number)) continue;
    EXPECT_EQ(type->response, nullptr) << type->name;
  }
}

TEST(LlrpRegistry, UnknownNumbersAndNamesFindNothing) {
  const TypeRegistry& registry = coreRegistry();
  // 5 and 1022 are unused numbers inside the ten bits a message type has on the wire; 0xFFFF lies
  // outside them and must still be answered with null.
  EXPECT_EQ(registry.message(5), nullptr);
  EXPECT_EQ(registry.message(1022), nullptr);
  EXPECT_EQ(registry.message(0xFFFF), nullptr);
  // 15 falls in a gap between EPC_96 (13) and AccessSpecID (16), and 340 between
  // C1G2SingulationControl (336) and C1G2ReadOpSpecResult (349), so a lookup that settled for a
  // neighbour would be caught.
  EXPECT_EQ(registry.parameter(0), nullptr);
  EXPECT_EQ(registry.parameter(15), nullptr);
  EXPECT_EQ(registry.parameter(340), nullptr);
  EXPECT_EQ(registry.parameter(0xFFFF), nullptr);
  EXPECT_EQ(registry.find("NoSuchType"), nullptr);
  EXPECT_EQ(registry.choice("NoSuchChoice"), nullptr);
}

// A TV parameter has no length on the wire, so its size has to come from its type. It is one type
// byte plus the fields: 1 + 12 for EPC_96, 1 + 8 for the timestamp, 1 + 1 for PeakRSSI.
TEST(LlrpRegistry, TvSizesCountTheTypeByte) {
  const std::pair<uint16_t, uint16_t> kSizes[] = {
      {par::AntennaID, 3}, {par::EPC_96, 13}, {par::PeakRSSI, 2},
      {par::FirstSeenTimestampUTC, 9}, {par::AccessSpecID, 5}, {par::C1G2SingulationDetails, 5},
  };
  for (auto [number, size] : kSizes) EXPECT_EQ(coreRegistry().parameter(number)->tvSize, size) << number;
}

TEST(LlrpRegistry, FieldsKeepKindWidthEnumerationAndFormat) {
  const TypeDesc& status = *coreRegistry().parameter(par::LLRPStatus);
  ASSERT_EQ(status.fields.size(), 2u);
  EXPECT_EQ(status.fields[0].name, "StatusCode");
  EXPECT_EQ(status.fields[0].kind, FieldKind::U16);
  EXPECT_EQ(status.fields[0].enumName(0), "M_Success");
  EXPECT_EQ(status.fields[0].enumName(401), "R_DeviceError");
  // 402 has no name and gives an empty one, so a caller can tell it apart and show the bare
  // number.
  EXPECT_EQ(status.fields[0].enumName(402), "");
  EXPECT_EQ(status.fields[1].kind, FieldKind::UTF8V);
  EXPECT_EQ(status.fields[1].format, FieldFormat::Utf8);

  const TypeDesc& capabilities = *coreRegistry().parameter(par::GeneralDeviceCapabilities);
  // Reserved bits sit in the field list like any field but have no name to look up, so this entry
  // is found as the neighbour of a named flag. Leaving it out would shift everything after it by
  // 14 bits.
  int reserved = capabilities.fieldIndex("HasUTCClockCapability") + 1;
  EXPECT_EQ(capabilities.fields[static_cast<size_t>(reserved)].kind, FieldKind::Reserved);
  EXPECT_EQ(capabilities.fields[static_cast<size_t>(reserved)].reservedBits, 14);

  // Kind and format are separate: kind gives width and sign, format how the value is shown. Hex
  // makes the EPC a digit string, Datetime adds a date to the count in the text form, and S8 is
  // what turns 0x80 into -128.
  EXPECT_EQ(coreRegistry().parameter(par::EPCData)->fields[0].format, FieldFormat::Hex);
  EXPECT_EQ(coreRegistry().parameter(par::FirstSeenTimestampUTC)->fields[0].format, FieldFormat::Datetime);
  EXPECT_EQ(coreRegistry().parameter(par::C1G2Filter)->fields[0].kind, FieldKind::U2);
  EXPECT_EQ(coreRegistry().parameter(par::PeakRSSI)->fields[0].kind, FieldKind::S8);
}

TEST(LlrpRegistry, SlotsKeepOrderCountsAndChoices) {
  const TypeDesc& report = *coreRegistry().parameter(par::TagReportData);
  ASSERT_EQ(report.slots.size(), 16u);
  // The first slot is filled by a choice: exactly one child, of either EPC type. Its name belongs
  // to neither of them, and it is what a missing-parameter error prints, as in
  // TagReportData.EPCParameter.
  const ParamSlot& epc = report.slots[0];
  EXPECT_EQ(epc.name, "EPCParameter");
  EXPECT_EQ(epc.minCount, 1);
  EXPECT_FALSE(epc.many);
  ASSERT_NE(epc.choice, nullptr);
  EXPECT_TRUE(epc.allows(coreRegistry().parameter(par::EPC_96)));
  EXPECT_TRUE(epc.allows(coreRegistry().parameter(par::EPCData)));
  EXPECT_FALSE(epc.allows(coreRegistry().parameter(par::AntennaID)));
  // An optional slot: a minimum of 0 lets a report leave the antenna out.
  EXPECT_EQ(report.slots[4].name, "AntennaID");
  EXPECT_EQ(report.slots[4].minCount, 0);
  EXPECT_EQ(report.slots.back().name, "Custom");
  EXPECT_TRUE(report.slots.back().many);

  // A choice named by two types is one choice.
  const ChoiceDesc* timestamp = coreRegistry().choice("Timestamp");
  ASSERT_NE(timestamp, nullptr);
  // Both slots must point to the one descriptor; two equal copies would not pass.
  EXPECT_EQ(coreRegistry().parameter(par::FrequencyRSSILevelEntry)->slots[0].choice, timestamp);
  EXPECT_EQ(coreRegistry().parameter(par::ReaderEventNotificationData)->slots[0].choice, timestamp);

  // This slot needs at least one operation, may repeat, and accepts any of seven types.
  const ParamSlot& opSpecs = coreRegistry().parameter(par::AccessCommand)->slots[1];
  EXPECT_EQ(opSpecs.minCount, 1);
  EXPECT_TRUE(opSpecs.many);
  EXPECT_EQ(opSpecs.allowed.size(), 7u);
}

}  // namespace
}  // namespace llrp
