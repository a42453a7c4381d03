// The frame decoder on malformed input: every case gives its result code,
// names where it failed, and never crashes or reads past the buffer (this
// table also runs under AddressSanitizer and UndefinedBehaviorSanitizer).
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>

#include "llrp/codec.h"
#include "llrp/printer.h"
#include "llrp/type_numbers.h"
#include "llrp_test_support.h"

namespace llrp {
namespace {

using test::coreRegistry;
using test::hexBytes;
using test::hexText;

// One row holds the input as hex text and what the decoder must report for it. The text in what
// also becomes the test's name, so two rows must differ in their letters or digits.
struct MalformedCase {
  const char* what;
  const char* bytes;
  int code;
  const char* refType;   // empty: none
  const char* refField;  // empty: none
  int otherDetail;       // byte offset; slot index for a missing parameter
};

// Offsets count from the start of the message. The header takes 10 bytes and a TLV header 4, so
// the first parameter starts at 10 and its contents at 14. Errors in a parameter's length or type
// give the offset of that parameter; an underrun gives the offset of the field. In the u16v row,
// TagReportData starts at 10, EPC_96 at 14 and C1G2ReadOpSpecResult at 27. Its own header, a
// one-byte result and a two-byte ID put the count at 34. The count asks for 9 words, 18 bytes,
// where 2 are left.
const MalformedCase kMalformed[] = {
    {"no bytes at all", "", kErrMessageTruncated, "", "", 0},
    {"nine bytes", "04 3E 00 00 00 0A 00 00 00", kErrMessageTruncated, "", "", 0},
    {"header length 0", "04 3E 00 00 00 00 00 00 00 01", kErrBadMessageLength, "", "", 2},
    {"header length 9", "04 3E 00 00 00 09 00 00 00 01", kErrBadMessageLength, "", "", 2},
    {"header length past the end", "04 3E 00 00 00 0B 00 00 00 01", kErrMessageTruncated, "", "", 2},
    {"header length 2^32 - 1", "04 3E FF FF FF FF 00 00 00 01", kErrMessageTruncated, "", "", 2},
    {"version 2", "08 3E 00 00 00 0A 00 00 00 01", kErrUnsupportedVersion, "", "", 0},
    {"version 0", "00 3E 00 00 00 0A 00 00 00 01", kErrUnsupportedVersion, "", "", 0},
    {"unknown message type 5", "04 05 00 00 00 0A 00 00 00 01", kErrUnknownMessageType, "", "", 0},
    {"unknown message type 1022", "07 FE 00 00 00 0A 00 00 00 01", kErrUnknownMessageType, "", "", 0},
    {"TV type 0", "04 3D 00 00 00 0F 00 00 00 01  00 F0 00 05 80", kErrUnknownTvType, "TagReportData", "", 14},
    {"unknown TV type 15", "04 3D 00 00 00 0F 00 00 00 01  00 F0 00 05 8F", kErrUnknownTvType, "TagReportData", "", 14},
    {"TLV length 3", "04 3D 00 00 00 0E 00 00 00 01  00 F0 00 03", kErrBadParameterLength, "RO_ACCESS_REPORT", "", 10},
    {"TLV length 0", "04 3D 00 00 00 0E 00 00 00 01  00 F0 00 00", kErrBadParameterLength, "RO_ACCESS_REPORT", "", 10},
    {"parameter longer than its message", "04 3D 00 00 00 0E 00 00 00 01  00 F0 00 20", kErrParameterPastParent,
     "RO_ACCESS_REPORT", "", 10},
    {"parameter longer than its parent parameter",
     "04 64 00 00 00 1A 00 00 00 01  01 1F 00 10 00 00 00 00  01 20 00 09 00 01 00 65",
     kErrParameterPastParent, "LLRPStatus", "", 18},
    {"parameter header cut by its message's end", "04 3D 00 00 00 0C 00 00 00 01  00 F0",
     kErrParameterPastParent, "RO_ACCESS_REPORT", "", 10},
    {"bytes after the fields that are no whole parameter",
     "04 64 00 00 00 14 00 00 00 01  01 1F 00 0A 00 00 00 00 00 01", kErrParameterPastParent, "LLRPStatus", "", 18},
    {"unknown TLV type 15", "04 3D 00 00 00 0E 00 00 00 01  00 0F 00 04", kErrUnknownParameterType,
     "RO_ACCESS_REPORT", "", 10},
    {"TV type number in a TLV header", "04 3D 00 00 00 0E 00 00 00 01  00 01 00 04", kErrUnknownParameterType,
     "RO_ACCESS_REPORT", "", 10},
    {"parameter where the message allows none", "04 3E 00 00 00 12 00 00 00 01  01 1F 00 08 00 00 00 00",
     kErrUnexpectedParameter, "LLRPStatus", "", 10},
    {"second of a once-only parameter",
     "04 64 00 00 00 1A 00 00 00 01  01 1F 00 08 00 00 00 00  01 1F 00 08 00 00 00 00",
     kErrUnexpectedParameter, "LLRPStatus", "", 18},
    {"message without its required parameter", "04 14 00 00 00 0A 00 00 00 01", kErrMissingParameter, "ADD_ROSPEC",
     "", 0},
    {"TagReportData without an EPC", "04 3D 00 00 00 11 00 00 00 01  00 F0 00 07  81 00 01", kErrMissingParameter,
     "TagReportData", "", 0},
    {"EPC after a parameter that must follow it",
     "04 3D 00 00 00 1E 00 00 00 01  00 F0 00 14  81 00 01  8D 30 08 33 B2 DD D9 01 40 00 00 00 01",
     kErrMissingParameter, "TagReportData", "", 0},
    {"u32 field cut by the message's end", "04 15 00 00 00 0C 00 00 00 01  00 00", kErrUnderrunAtField,
     "DELETE_ROSPEC", "ROSpecID", 10},
    {"bit field with no byte left", "04 03 00 00 00 0A 00 00 00 01", kErrUnderrunAtField, "SET_READER_CONFIG",
     "ResetToFactoryDefault", 10},
    {"TV parameter cut by its parent's end",
     "04 3D 00 00 00 14 00 00 00 01  00 F0 00 0A  8D 30 08 33 B2 DD", kErrUnderrunAtField, "EPC_96", "EPC", 15},
    {"utf8v count past its parameter", "04 64 00 00 00 12 00 00 00 01  01 1F 00 08 00 00 00 0A",
     kErrUnderrunAtField, "LLRPStatus", "ErrorDescription", 16},
    {"u1v bit count past its parameter",
     "04 3D 00 00 00 16 00 00 00 01  00 F0 00 0C  00 F1 00 08 00 60 AB CD", kErrUnderrunAtField, "EPCData", "EPC",
     18},
    {"u16v count past its parameter",
     "04 3D 00 00 00 26 00 00 00 01  00 F0 00 1C  8D 30 08 33 B2 DD D9 01 40 00 00 00 01"
     "  01 5D 00 0B 00 00 01 00 09 12 34",
     kErrUnderrunAtField, "C1G2ReadOpSpecResult", "ReadData", 34},
};

// gtest finds this overload through the type's namespace and prints the row's description on
// failure; without it, the struct would be shown as raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.what; }

class LlrpMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(LlrpMalformed, GivesItsResultCodeAndWhereItFailed) {
  const MalformedCase& c = GetParam();
  std::vector<uint8_t> bytes = hexBytes(c.bytes);
  // An exact-size heap copy, so that AddressSanitizer sees any read past the end.
  auto exact = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), exact.get());
  // The row without bytes passes a null pointer with size 0, so the decoder has to check the size
  // before it touches the data.
  FrameDecoder decoder(coreRegistry(), bytes.empty() ? nullptr : exact.get(), bytes.size());
  EXPECT_EQ(decoder.decodeMessage(), nullptr);
  const ErrorDetails& error = decoder.error();
  EXPECT_EQ(error.resultCode, c.code) << formatError(error);
  // Stops here on a null text. The type and field below may be null, and the conditional turns
  // that into the table's way of saying none.
  ASSERT_NE(error.whatText, nullptr);
  EXPECT_EQ(error.refType ? error.refType->name : "", c.refType) << formatError(error);
  EXPECT_EQ(error.refField ? error.refField->name : "", c.refField) << formatError(error);
  EXPECT_EQ(error.otherDetail, c.otherDetail);
}

// gtest allows only letters, digits and underscores in a generated name, and no duplicates. Spaces
// and punctuation are therefore dropped: "header length 2^32 - 1" becomes "headerlength2321".
INSTANTIATE_TEST_SUITE_P(Table, LlrpMalformed, ::testing::ValuesIn(kMalformed), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

// Takes its inputs from kMalformed instead of building its own, so a code listed here also needs
// at least one row in that table. The text for too deep nesting is checked by the nesting test
// below.
TEST(LlrpDecoder, EveryResultCodeHasItsText) {
  const std::pair<int, const char*> kTexts[] = {
      {kErrMessageTruncated, "message truncated"},
      {kErrBadMessageLength, "bad message length"},
      {kErrUnknownMessageType, "unknown message type"},
      {kErrUnsupportedVersion, "unsupported version"},
      {kErrUnderrunAtField, "underrun at field"},
      {kErrUnknownParameterType, "unknown parameter type"},
      {kErrUnexpectedParameter, "unexpected parameter"},
      {kErrMissingParameter, "missing parameter"},
      {kErrUnknownTvType, "unknown TV parameter type"},
      {kErrParameterPastParent, "parameter length runs past its parent"},
      {kErrBadParameterLength, "bad parameter length"},
  };
  for (auto [code, text] : kTexts) {
    // Without this flag, a code that no row produces would pass with its text unchecked.
    bool found = false;
    for (const MalformedCase& c : kMalformed) {
      if (c.code != code) continue;
      ErrorDetails error;
      decodeFromBytes(coreRegistry(), hexBytes(c.bytes), &error);
      EXPECT_STREQ(error.whatText, text) << c.what;
      found = true;
    }
    EXPECT_TRUE(found) << code;
  }
}

// The configuration a reader reports after a factory reset, with every kind
// of parameter that message may carry.
std::vector<uint8_t> readerConfigResponse() {
  // The decoder holds parameters to the order their parent defines, as the row with the late EPC
  // shows, so a new one has to go in at its proper place. Each child reference is used up before
  // the next parameter is added to the message itself.
  auto message = Message::create(coreRegistry(), msg::GET_READER_CONFIG_RESPONSE, 4);
  message->add(par::LLRPStatus).set("StatusCode", 0).setText("ErrorDescription", "");
  message->add(par::Identification).set("IDType", 0).setBytes("ReaderID", hexBytes("00 16 25 12 34 56 00 01"));
  for (uint16_t antenna = 1; antenna <= 2; ++antenna)
    message->add(par::AntennaProperties).set("AntennaConnected", 1).set("AntennaID", antenna).set("AntennaGain", 0);
  Element& antenna = message->add(par::AntennaConfiguration).set("AntennaID", 1);
  antenna.add(par::RFReceiver).set("ReceiverSensitivity", 1);
  antenna.add(par::RFTransmitter).set("HopTableID", 1).set("ChannelIndex", 4).set("TransmitPower", 81);
  Element& command = antenna.add(par::C1G2InventoryCommand);
  command.add(par::C1G2RFControl).set("ModeIndex", 2).set("Tari", 0);
  command.add(par::C1G2SingulationControl).set("Session", 1).set("TagPopulation", 32);
  Element& events = message->add(par::ReaderEventNotificationSpec);
  for (uint16_t event = 0; event <= 8; ++event)
    events.add(par::EventNotificationState).set("EventType", event).set("NotificationState", event % 2);
  Element& report = message->add(par::ROReportSpec).set("ROReportTrigger", 1).set("N", 0);
  report.add(par::TagReportContentSelector).set("EnableAntennaID", 1).set("EnablePeakRSSI", 1);
  message->add(par::AccessReportSpec).set("AccessReportTrigger", 0);
  message->add(par::LLRPConfigurationStateValue).set("LLRPConfigurationStateValue", 0);
  message->add(par::KeepaliveSpec).set("KeepaliveTriggerType", 0);
  message->add(par::GPIPortCurrentState).set("GPIPortNum", 1).set("Config", 1).set("State", 2);
  message->add(par::GPOWriteData).set("GPOPortNumber", 1).set("GPOData", 0);
  message->add(par::EventsAndReports).set("HoldEventsAndReportsUponReconnect", 0);
  return encodeToBytes(*message);
}

TEST(LlrpDecoder, EveryTruncationOfAReaderConfigResponseIsTruncated) {
  std::vector<uint8_t> bytes = readerConfigResponse();
  // Guards the loop below: a short encoding would leave few cuts inside nested parameters.
  ASSERT_GT(bytes.size(), 200u);
  // The header keeps the full length, so the decoder must compare it with the buffer before it
  // looks at the contents. A cut at 9 leaves no whole header, and a cut at 10 leaves a header that
  // promises more than is there; both give the same code.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    auto exact = std::make_unique<uint8_t[]>(cut + 1);  // + 1: a zero-length array still needs a pointer
    std::copy_n(bytes.begin(), cut, exact.get());
    FrameDecoder decoder(coreRegistry(), exact.get(), cut);
    EXPECT_EQ(decoder.decodeMessage(), nullptr);
    EXPECT_EQ(decoder.error().resultCode, kErrMessageTruncated) << cut;
  }
}

// The same cuts with the header's length saying the message ends there: the
// decoder must find the damage inside the message, unless the cut falls
// between two of the message's own parameters after the required LLRPStatus.
TEST(LlrpDecoder, EveryCutWithAMatchingHeaderLengthFailsInsideOrEndsCleanly) {
  std::vector<uint8_t> bytes = readerConfigResponse();
  std::set<size_t> wholeParameterEnds;
  // Steps from one top-level parameter to the next by the length in bytes 2 and 3 of its TLV
  // header. LLRPStatus at 10 has length 8, so the first end recorded is 18. Offset 10 itself is
  // left out, because a message cut there lacks its required LLRPStatus. This walk works only
  // while the message's own parameters are TLVs, since a TV parameter carries no length.
  for (size_t at = kMessageHeaderSize; at < bytes.size(); at += static_cast<size_t>(bytes[at + 2] << 8 | bytes[at + 3]))
    if (at > kMessageHeaderSize) wholeParameterEnds.insert(at);

  // Starts at the header size because the length field is rewritten in each copy, and a shorter
  // cut would not hold a whole header.
  for (size_t cut = kMessageHeaderSize; cut < bytes.size(); ++cut) {
    auto exact = std::make_unique<uint8_t[]>(cut);
    std::copy_n(bytes.begin(), cut, exact.get());
    // Writes cut as a big-endian 32-bit length whose upper half is zero, which holds for sizes
    // below 65536. A cut of 300, 0x012C, becomes 00 00 01 2C.
    exact[2] = exact[3] = 0;
    exact[4] = static_cast<uint8_t>(cut >> 8);
    exact[5] = static_cast<uint8_t>(cut);
    FrameDecoder decoder(coreRegistry(), exact.get(), cut);
    auto message = decoder.decodeMessage();
    if (wholeParameterEnds.count(cut)) {
      ASSERT_NE(message, nullptr) << cut << ": " << formatError(decoder.error());
      std::vector<uint8_t> again = encodeToBytes(*message);
      // Encoding the shortened message again must give the same bytes, so the decoder has neither
      // dropped nor reordered the parameters before the cut.
      EXPECT_EQ(hexText(again), hexText({exact.get(), cut}));
    } else {
      EXPECT_EQ(message, nullptr) << cut;
      // The exact code depends on where the cut falls. At 10 the required parameter is missing, at
      // 12 a parameter header is cut short, and at 14 the LLRPStatus length runs past the message.
      // Only the range of codes is checked, together with a type that names the place, which a
      // plain truncation would not give.
      EXPECT_GE(decoder.error().resultCode, kErrMessageTruncated) << cut;
      EXPECT_LE(decoder.error().resultCode, kErrFieldValueTooLarge) << cut;
      EXPECT_NE(decoder.error().refType, nullptr) << cut;
    }
  }
}

// Builds a single chain: parent moves to each new ParameterError, so the next one goes inside it
// and not beside it. With count 2 the result is LLRPStatus, ParameterError, ParameterError, three
// levels deep.
std::vector<uint8_t> nestedParameterErrors(int count) {
  auto message = Message::create(coreRegistry(), msg::ERROR_MESSAGE, 1);
  Element* parent = &message->add(par::LLRPStatus).set("StatusCode", 100);
  for (int i = 0; i < count; ++i) parent = &parent->add(par::ParameterError).set("ParameterType", 289);
  return encodeToBytes(*message);
}

TEST(LlrpDecoder, NestingIsBoundedByTheMaximumDepth) {
  // LLRPStatus is level 1, so kMaxNestingDepth - 1 ParameterErrors reach the limit.
  ErrorDetails error;
  EXPECT_NE(decodeFromBytes(coreRegistry(), nestedParameterErrors(kMaxNestingDepth - 1), &error), nullptr)
      << formatError(error);
  // The first count is one level over the limit. The larger ones show that the decoder stops there
  // however deep the input goes, which also bounds its use of the stack if it descends by
  // recursion.
  for (int count : {kMaxNestingDepth, 20, 200}) {
    EXPECT_EQ(decodeFromBytes(coreRegistry(), nestedParameterErrors(count), &error), nullptr);
    EXPECT_EQ(error.resultCode, kErrNestingTooDeep) << count;
    EXPECT_STREQ(error.whatText, "nesting too deep");
    EXPECT_EQ(error.refType->name, "ParameterError");
  }
}

TEST(LlrpDecoder, CustomParametersAndMessagesKeepTheirVendorBytes) {
  // The lengths have to add up at every level. Each Custom is 17 bytes: 4 of header, 4 of vendor,
  // 4 of subtype and 5 of data. TagReportData is 4 + 13 + 17 = 34, or 0x22, and the message 10 +
  // 34 + 17 = 61, or 0x3D. The custom message has a subtype of one byte instead, so it is 10 + 4 +
  // 1 + 5 = 20, or 0x14.
  const char* kReport =
      "04 3D 00 00 00 3D 00 00 00 07"
      "  00 F0 00 22  8D 30 08 33 B2 DD D9 01 40 00 00 00 01"
      "    03 FF 00 11 00 00 65 1A 00 00 00 01 01 02 03 04 05"  // Custom inside the tag report
      "  03 FF 00 11 00 00 65 1A 00 00 00 02 FF 00 FF 00 7F";   // Custom at the message level
  const char* kCustomMessage = "07 FF 00 00 00 14 00 00 00 09  00 00 65 1A 15  AA BB CC DD EE";
  for (const char* listing : {kReport, kCustomMessage}) {
    std::vector<uint8_t> bytes = hexBytes(listing);
    ErrorDetails error;
    auto message = decodeFromBytes(coreRegistry(), bytes, &error);
    ASSERT_NE(message, nullptr) << formatError(error);
    EXPECT_EQ(hexText(encodeToBytes(*message)), hexText(bytes));
  }

  auto report = decodeFromBytes(coreRegistry(), hexBytes(kReport));
  const Element* tagCustom = report->child(par::TagReportData)->child(par::Custom);
  ASSERT_NE(tagCustom, nullptr);
  EXPECT_EQ(tagCustom->get("VendorIdentifier"), 25882u);
  EXPECT_EQ(hexText(tagCustom->bytes("Data")), "01 02 03 04 05");
  // child looks only at direct children: this finds the Custom of the message, with its own data,
  // and not the one inside the tag report.
  EXPECT_EQ(hexText(report->child(par::Custom)->bytes("Data")), "FF 00 FF 00 7F");

  auto custom = decodeFromBytes(coreRegistry(), hexBytes(kCustomMessage));
  EXPECT_EQ(custom->get("MessageSubtype"), 0x15u);
  EXPECT_EQ(hexText(custom->bytes("Data")), "AA BB CC DD EE");
}

TEST(LlrpDecoder, ReadsOnlyTheMessageItsHeaderDescribes) {
  // The header says 14 bytes and the buffer holds 17. The three FF bytes at the end must be left
  // alone, not taken for a parameter or reported as an error.
  std::vector<uint8_t> bytes = hexBytes("04 15 00 00 00 0E 00 00 00 66 00 00 00 09  FF FF FF");
  ErrorDetails error;
  // Set beforehand so that the checks below show that a successful decode clears an old error.
  error.resultCode = 1;
  auto message = decodeFromBytes(coreRegistry(), bytes, &error);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(error.resultCode, 0);
  EXPECT_EQ(error.whatText, nullptr);
  EXPECT_EQ(error.refType, nullptr);
  EXPECT_EQ(error.otherDetail, 0);
  EXPECT_EQ(message->messageId(), 102u);
  EXPECT_EQ(message->get("ROSpecID"), 9u);

  MessageHeader header;
  // Version and type share the first two bytes: in 04 15, the bits above the low ten give version
  // 1 and the low ten give type 21.
  ASSERT_TRUE(peekHeader(bytes, header));
  EXPECT_EQ(header.version, 1);
  EXPECT_EQ(header.type, msg::DELETE_ROSPEC);
  EXPECT_EQ(header.length, 14u);
  EXPECT_EQ(header.messageId, 102u);
  // One byte short of a header, so peekHeader has to refuse and not read past the span.
  EXPECT_FALSE(peekHeader(std::span(bytes).first(9), header));
}

TEST(LlrpDecoder, ReservedBitsAreIgnoredOnReading) {
  // SET_READER_CONFIG with ResetToFactoryDefault 1 and its 7 reserved bits set.
  auto message = decodeFromBytes(coreRegistry(), hexBytes("04 03 00 00 00 0B 00 00 00 01  FF"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->get("ResetToFactoryDefault"), 1u);
  // The input byte FF comes back as 80: the flag is the top bit, and the encoder writes the seven
  // reserved bits as zero. Such a message therefore does not survive a round trip byte for byte.
  EXPECT_EQ(hexText(encodeToBytes(*message)), "04 03 00 00 00 0B 00 00 00 01 80");
}

}  // namespace
}  // namespace llrp
