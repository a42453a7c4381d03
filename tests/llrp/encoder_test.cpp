// The frame encoder against bytes computed by hand from the LLRP 1.0.1
// layout, and its overrun report when the buffer is too small.
#include <gtest/gtest.h>

#include "llrp/codec.h"
#include "llrp/type_numbers.h"
#include "llrp_test_support.h"

namespace llrp {
namespace {

using test::coreRegistry;
using test::hexBytes;
using test::hexText;

// Encodes message trees and compares the frames with listings worked out by hand, then drives the
// encoder into its failures. Expected bytes go through hexBytes and back through hexText, so both
// sides have the same spacing and the notes in the listings drop out. sampleAddROSpec feeds the
// byte comparison and both overrun tests, whose offsets rest on its 109-byte layout; sampleReport
// and kReportBytes serve encoding, decoding and the exact-size buffer. Changing a sample therefore
// means recomputing its listing and those offsets.
std::string encodedHex(const Message& message) {
  ErrorDetails error;
  std::vector<uint8_t> bytes = encodeToBytes(message, &error);
  // A failed encoding returns no bytes, so without this check the caller would show only an empty
  // string and not the reason.
  EXPECT_EQ(error.resultCode, 0) << (error.whatText ? error.whatText : "");
  return hexText(bytes);
}

struct SpecIdRequest {
  uint16_t type;
  const char* field;
  uint32_t messageId;
  const char* bytes;
};

// Each frame is 10 header bytes plus one four-byte ID, hence the length 0E. The types are 21 and
// 41, which under version 1 become 04 15 and 04 29.
TEST(LlrpEncoder, DeleteRequestsEncodeAsPublished) {
  const SpecIdRequest kCases[] = {
      {msg::DELETE_ROSPEC, "ROSpecID", 102, "04 15 00 00 00 0E 00 00 00 66 00 00 00 00"},
      {msg::DELETE_ACCESSSPEC, "AccessSpecID", 103, "04 29 00 00 00 0E 00 00 00 67 00 00 00 00"},
  };
  for (const SpecIdRequest& c : kCases) {
    auto message = Message::create(coreRegistry(), c.type, c.messageId);
    ASSERT_NE(message, nullptr);
    message->set(c.field, 0);
    EXPECT_EQ(encodedHex(*message), c.bytes);
  }
}

// ROSpec 1: immediate start, no stop trigger, one AISpec over antennas 1 and
// 2 with one C1G2 inventory (session 2), reporting every tag.
std::unique_ptr<Message> sampleAddROSpec() {
  auto message = Message::create(coreRegistry(), msg::ADD_ROSPEC, 1);
  Element& roSpec = message->add(par::ROSpec).set("ROSpecID", 1).set("Priority", 0).set("CurrentState", 0);
  Element& boundary = roSpec.add(par::ROBoundarySpec);
  boundary.add(par::ROSpecStartTrigger).set("ROSpecStartTriggerType", 1);
  boundary.add(par::ROSpecStopTrigger).set("ROSpecStopTriggerType", 0).set("DurationTriggerValue", 0);
  const uint16_t antennas[] = {1, 2};
  Element& aiSpec = roSpec.add(par::AISpec).setWords("AntennaIDs", antennas);
  aiSpec.add(par::AISpecStopTrigger).set("AISpecStopTriggerType", 0).set("DurationTrigger", 0);
  Element& inventory = aiSpec.add(par::InventoryParameterSpec).set("InventoryParameterSpecID", 1).set("ProtocolID", 1);
  Element& antenna = inventory.add(par::AntennaConfiguration).set("AntennaID", 1);
  antenna.add(par::RFTransmitter).set("HopTableID", 1).set("ChannelIndex", 1).set("TransmitPower", 81);
  Element& command = antenna.add(par::C1G2InventoryCommand).set("TagInventoryStateAware", 0);
  command.add(par::C1G2SingulationControl).set("Session", 2).set("TagPopulation", 32).set("TagTransitTime", 0);
  Element& report = roSpec.add(par::ROReportSpec).set("ROReportTrigger", 2).set("N", 1);
  // Flags left unset encode as 0. The four set here are bits 3, 5, 6 and 8 from the top: 0x1000 +
  // 0x0400 + 0x0200 + 0x0080 = 0x1680.
  report.add(par::TagReportContentSelector)
      .set("EnableAntennaID", 1)
      .set("EnablePeakRSSI", 1)
      .set("EnableFirstSeenTimestamp", 1)
      .set("EnableTagSeenCount", 1);
  return message;
}

// Each length covers the parameter's own four header bytes and everything nested in it: ROSpec is
// 10 of its own + 18 + 58 + 13 = 99, and the message adds its 10-byte header for 109. A longer
// parameter changes the length of every parameter around it.
constexpr const char* kAddROSpecBytes = R"(
  04 14 00 00 00 6D 00 00 00 01   # ADD_ROSPEC, 109 bytes, ID 1
  00 B1 00 63 00 00 00 01 00 00   # ROSpec 99: ID 1, priority 0, Disabled
  00 B2 00 12                     # ROBoundarySpec 18
  00 B3 00 05 01                  # ROSpecStartTrigger: Immediate
  00 B6 00 09 00 00 00 00 00      # ROSpecStopTrigger: Null, 0
  00 B7 00 3A 00 02 00 01 00 02   # AISpec 58: antennas [1, 2]
  00 B8 00 09 00 00 00 00 00      # AISpecStopTrigger: Null, 0
  00 BA 00 27 00 01 01            # InventoryParameterSpec 39: ID 1, EPCGlobalClass1Gen2
  00 DE 00 20 00 01               # AntennaConfiguration 32: antenna 1
  00 E0 00 0A 00 01 00 01 00 51   # RFTransmitter: hop table 1, channel 1, power 81
  01 4A 00 10 00                  # C1G2InventoryCommand 16: not state aware
  01 50 00 0B 80 00 20 00 00 00 00  # C1G2SingulationControl: session 2 (u2 10), 32 tags, 0
  00 ED 00 0D 02 00 01            # ROReportSpec 13: end of ROSpec or N=1
  00 EE 00 06 16 80               # TagReportContentSelector: 0001 0110 1000 0000
)";

TEST(LlrpEncoder, AddROSpecMatchesHandComputedBytes) {
  EXPECT_EQ(encodedHex(*sampleAddROSpec()), hexText(hexBytes(kAddROSpecBytes)));
}

// One tag: EPC_96, antenna 1, peak RSSI -128, AccessSpec 7 and a read
// result of two words.
std::unique_ptr<Message> sampleReport() {
  auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 5);
  Element& tag = message->add(par::TagReportData);
  tag.add(par::EPC_96).setBytes("EPC", hexBytes("30 08 33 B2 DD D9 01 40 00 00 00 01"));
  tag.add(par::AntennaID).set("AntennaID", 1);
  // set takes an unsigned value; the cast wraps -128 to a number whose low byte is 0x80, and that
  // byte is all the field keeps.
  tag.add(par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(-128));
  tag.add(par::AccessSpecID).set("AccessSpecID", 7);
  const uint16_t words[] = {0x1234, 0xABCD};
  tag.add(par::C1G2ReadOpSpecResult).set("Result", 0).set("OpSpecID", 1).setWords("ReadData", words);
  return message;
}

// Parameters whose first byte has its high bit set carry no length: 81 is type 1, 86 type 6 and 90
// type 16. The tag is 4 + 13 + 3 + 2 + 5 + 13 = 40 bytes.
constexpr const char* kReportBytes = R"(
  04 3D 00 00 00 32 00 00 00 05   # RO_ACCESS_REPORT, 50 bytes, ID 5
  00 F0 00 28                     # TagReportData 40
  8D 30 08 33 B2 DD D9 01 40 00 00 00 01  # EPC_96 (TV 13)
  81 00 01                        # AntennaID 1
  86 80                           # PeakRSSI -128
  90 00 00 00 07                  # AccessSpecID 7
  01 5D 00 0D 00 00 01 00 02 12 34 AB CD  # C1G2ReadOpSpecResult: Success, op 1, 2 words
)";

TEST(LlrpEncoder, ROAccessReportMatchesHandComputedBytes) {
  EXPECT_EQ(encodedHex(*sampleReport()), hexText(hexBytes(kReportBytes)));
}

// Decodes the listing and not the encoder's output, so a mistake shared by encoder and decoder
// cannot cancel itself out.
TEST(LlrpEncoder, HandComputedReportDecodesToItsValues) {
  ErrorDetails error;
  auto message = decodeFromBytes(coreRegistry(), hexBytes(kReportBytes), &error);
  ASSERT_NE(message, nullptr) << error.resultCode;
  EXPECT_EQ(error.resultCode, 0);
  EXPECT_EQ(message->messageId(), 5u);
  const Element* tag = message->child(par::TagReportData);
  ASSERT_NE(tag, nullptr);
  ASSERT_EQ(tag->children().size(), 5u);
  EXPECT_EQ(hexText(tag->child(par::EPC_96)->bytes("EPC")), "30 08 33 B2 DD D9 01 40 00 00 00 01");
  EXPECT_EQ(tag->child(par::PeakRSSI)->getSigned("PeakRSSI"), -128);
  EXPECT_EQ(tag->child(par::AccessSpecID)->get("AccessSpecID"), 7u);
  auto readData = tag->child(par::C1G2ReadOpSpecResult)->words("ReadData");
  EXPECT_EQ(std::vector<uint32_t>(readData.begin(), readData.end()), (std::vector<uint32_t>{0x1234, 0xABCD}));
}

TEST(LlrpEncoder, EveryTooSmallBufferReportsOverrunWithTheTypeBeingWritten) {
  auto message = sampleAddROSpec();
  std::vector<uint8_t> full = encodeToBytes(*message);
  ASSERT_EQ(full.size(), 109u);
  for (size_t capacity = 0; capacity < full.size(); ++capacity) {
    std::vector<uint8_t> buffer(capacity);
    // Each capacity gets a fresh encoder and a buffer of just that size, so a write past the
    // capacity would leave the allocation. At capacity 0, data() may be null.
    FrameEncoder encoder(buffer.data(), capacity);
    ASSERT_EQ(encoder.encode(*message), kErrOverrunAtField) << capacity;
    EXPECT_STREQ(encoder.error().whatText, "overrun at field");
    EXPECT_NE(encoder.error().refType, nullptr) << capacity;
    EXPECT_LE(static_cast<size_t>(encoder.error().otherDetail), capacity);
  }
}

struct OverrunPoint {
  // Bytes available. The item named in the row starts at or before this offset and ends after it.
  size_t capacity;
  const char* type;
  const char* field;  // empty: a header
};

// Traced on the 109-byte layout: the message header fills bytes 0 to 9 and ROSpec's header 10 to
// 13, so 12 bytes cut that header and 15 cut ROSpecID at 14 to 17. At 45 the antenna count at 42
// and 43 fits but the words do not. At 108 the first eight selector flags fit in byte 107, and
// EnableTagSeenCount is the first flag of the byte that is missing.
TEST(LlrpEncoder, OverrunNamesTheHeaderOrFieldThatDidNotFit) {
  const OverrunPoint kPoints[] = {
      {0, "ADD_ROSPEC", ""},
      {9, "ADD_ROSPEC", ""},
      {12, "ROSpec", ""},
      {15, "ROSpec", "ROSpecID"},
      {18, "ROSpec", "Priority"},
      {28, "ROSpecStartTrigger", "ROSpecStartTriggerType"},
      {45, "AISpec", "AntennaIDs"},
      {58, "InventoryParameterSpec", ""},
      {89, "C1G2SingulationControl", "Session"},
      {93, "C1G2SingulationControl", "TagTransitTime"},
      {108, "TagReportContentSelector", "EnableTagSeenCount"},
  };
  auto message = sampleAddROSpec();
  for (const OverrunPoint& point : kPoints) {
    std::vector<uint8_t> buffer(point.capacity);
    FrameEncoder encoder(buffer.data(), point.capacity);
    ASSERT_EQ(encoder.encode(*message), kErrOverrunAtField);
    ASSERT_NE(encoder.error().refType, nullptr);
    EXPECT_EQ(encoder.error().refType->name, point.type) << point.capacity;
    EXPECT_EQ(encoder.error().refField ? encoder.error().refField->name : "", point.field) << point.capacity;
  }
}

TEST(LlrpEncoder, EncodesIntoABufferOfExactlyTheMessageSize) {
  auto message = sampleReport();
  std::vector<uint8_t> buffer(50);
  FrameEncoder encoder(buffer.data(), buffer.size());
  ASSERT_EQ(encoder.encode(*message), kOk);
  EXPECT_EQ(encoder.length(), 50u);
  EXPECT_EQ(encoder.error().resultCode, 0);
  EXPECT_EQ(hexText(buffer), hexText(hexBytes(kReportBytes)));
}

TEST(LlrpEncoder, ValuesTooLargeForTheirLengthFieldsAreRefused) {
  // Returns the error of an encoding that must fail. The message dies with this call, so callers
  // read only the type and field descriptions from the error.
  auto tooLong = [](auto fill) {
    auto message = Message::create(coreRegistry(), msg::ADD_ACCESSSPEC, 1);
    fill(*message);
    ErrorDetails error;
    EXPECT_TRUE(encodeToBytes(*message, &error).empty());
    return error;
  };
  ErrorDetails error = tooLong([](Message& m) {
    // One more than a 16-bit count can hold, so the field itself is refused and named.
    std::vector<uint16_t> words(65536);
    m.add(par::AccessSpec).add(par::AccessCommand).add(par::C1G2Write).setWords("WriteData", words);
  });
  EXPECT_EQ(error.resultCode, kErrFieldValueTooLarge);
  EXPECT_STREQ(error.whatText, "field value too large");
  EXPECT_EQ(error.refField->name, "WriteData");

  error = tooLong([](Message& m) {  // 2 + 2 * 40000 bytes: fits its count, not its parameter
    std::vector<uint16_t> words(40000);
    m.add(par::AccessSpec).add(par::AccessCommand).add(par::C1G2Write).setWords("WriteData", words);
  });
  EXPECT_EQ(error.resultCode, kErrFieldValueTooLarge);
  EXPECT_EQ(error.refType->name, "C1G2Write");
  // The array passed its own check; it is the parameter's 16-bit length that overflows, so no
  // field is named.
  EXPECT_EQ(error.refField, nullptr);

  auto report = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 1);
  // EPC has a fixed size of 12 bytes; 3 are refused and not padded.
  report->add(par::TagReportData).add(par::EPC_96).setBytes("EPC", hexBytes("01 02 03"));
  encodeToBytes(*report, &error);
  EXPECT_EQ(error.resultCode, kErrFieldValueTooLarge);
  EXPECT_EQ(error.refField->name, "EPC");
}

// The fixed parts take 26 bytes, so (65535 - 26) / 2 rounds down to 32754 words and a tag of 65534
// bytes. One more word gives 65536, past the 16-bit length.
TEST(LlrpEncoder, LongestArrayThatFitsItsParametersRoundTripsAndOneMoreIsRefused) {
  // TagReportData: 4 header + 13 EPC_96 + C1G2ReadOpSpecResult (4 header, 1, 2, 2 count).
  constexpr size_t kMostWords = (0xFFFF - 4 - 13 - 9) / 2;
  auto reportWith = [](size_t wordCount) {
    auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 1);
    Element& tag = message->add(par::TagReportData);
    tag.add(par::EPC_96);
    std::vector<uint16_t> words(wordCount, 0xBEEF);
    tag.add(par::C1G2ReadOpSpecResult).setWords("ReadData", words);
    return message;
  };
  ErrorDetails error;
  std::vector<uint8_t> bytes = encodeToBytes(*reportWith(kMostWords), &error);
  ASSERT_EQ(error.resultCode, 0);
  EXPECT_EQ(bytes.size(), 10u + 4 + 13 + 9 + 2 * kMostWords);
  auto decoded = decodeFromBytes(coreRegistry(), bytes, &error);
  ASSERT_NE(decoded, nullptr) << error.resultCode;
  EXPECT_EQ(decoded->child(par::TagReportData)->child(par::C1G2ReadOpSpecResult)->words("ReadData").size(),
            kMostWords);
  EXPECT_EQ(encodeToBytes(*decoded), bytes);

  encodeToBytes(*reportWith(kMostWords + 1), &error);
  EXPECT_EQ(error.resultCode, kErrFieldValueTooLarge);
  // The inner result is only 9 + 2 * 32755 = 65519 bytes and still fits, so the error names the
  // parameter around it.
  EXPECT_EQ(error.refType->name, "TagReportData");
}

}  // namespace
}  // namespace llrp
