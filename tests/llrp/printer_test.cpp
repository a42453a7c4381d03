// The readable forms: the one-line JSON of tools, the indented text of logs
// and the one-line error summary.
#include <gtest/gtest.h>

#include "llrp/codec.h"
#include "llrp/printer.h"
#include "llrp/type_numbers.h"
#include "llrp_test_support.h"

namespace llrp {
namespace {

using test::coreRegistry;
using test::hexBytes;

// Two tags (one EPC_96, one 13-bit EPCData) and a vendor Custom parameter,
// sent through the encoder and decoder first, as a tool would see them.
std::unique_ptr<Message> decodedReport() {
  auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 5);
  Element& first = message->add(par::TagReportData);
  first.add(par::EPC_96).setBytes("EPC", hexBytes("30 08 33 B2 DD D9 01 40 00 00 00 01"));
  first.add(par::AntennaID).set("AntennaID", 1);
  first.add(par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(-128));
  first.add(par::FirstSeenTimestampUTC).set("Microseconds", 1700000000123456);
  first.add(par::AccessSpecID).set("AccessSpecID", 7);
  const uint16_t words[] = {0x1234, 0xABCD};
  first.add(par::C1G2ReadOpSpecResult).set("Result", 0).set("OpSpecID", 1).setWords("ReadData", words);
  Element& second = message->add(par::TagReportData);
  // 13 bits of AB FF keep 10101011 11111, and with the three pad bits cleared the second byte
  // becomes F8.
  second.add(par::EPCData).setBits("EPC", hexBytes("AB FF"), 13);
  second.add(par::AntennaID).set("AntennaID", 2);
  second.add(par::PeakRSSI).set("PeakRSSI", static_cast<uint64_t>(-60));
  second.add(par::C1G2_PC).set("PC_Bits", 0x3000);
  second.add(par::C1G2WriteOpSpecResult).set("Result", 3).set("OpSpecID", 2).set("NumWordsWritten", 0);
  // Result 99 has no name, so both printers must fall back to the bare number; 3 above does have
  // one.
  second.add(par::C1G2LockOpSpecResult).set("Result", 99).set("OpSpecID", 3);
  message->add(par::Custom).set("VendorIdentifier", 25882).set("ParameterSubtype", 1).setBytes("Data", hexBytes("01 02"));
  ErrorDetails error;
  auto decoded = decodeFromBytes(coreRegistry(), encodeToBytes(*message), &error);
  EXPECT_NE(decoded, nullptr) << formatError(error);
  return decoded;
}

// Children of one type are grouped under its name: two TagReportData become an array, while a type
// that occurs once is a plain object. Numbers stay decimal, so 0x1234 reads 4660 and 0x3000 reads
// 12288, and enumerated values appear by name where one exists. The timestamp stays a bare count
// and the EPC a string of hex digits, ABF8 without its length of 13 bits.
TEST(LlrpPrinter, JsonOfAReportNamesEveryParameterFieldAndValue) {
  EXPECT_EQ(formatJson(*decodedReport()),
            R"({"type":"RO_ACCESS_REPORT","id":5,"data":{"TagReportData":[)"
            R"({"EPC_96":{"EPC":"300833B2DDD9014000000001"},"AntennaID":{"AntennaID":1},)"
            R"("PeakRSSI":{"PeakRSSI":-128},"FirstSeenTimestampUTC":{"Microseconds":1700000000123456},)"
            R"("AccessSpecID":{"AccessSpecID":7},)"
            R"("C1G2ReadOpSpecResult":{"Result":"Success","OpSpecID":1,"ReadData":[4660,43981]}},)"
            R"({"EPCData":{"EPC":"ABF8"},"AntennaID":{"AntennaID":2},"PeakRSSI":{"PeakRSSI":-60},)"
            R"("C1G2_PC":{"PC_Bits":12288},)"
            R"("C1G2WriteOpSpecResult":{"Result":"Insufficient_Power","OpSpecID":2,"NumWordsWritten":0},)"
            R"("C1G2LockOpSpecResult":{"Result":99,"OpSpecID":3}}],)"
            R"("Custom":{"VendorIdentifier":25882,"ParameterSubtype":1,"Data":"0102"}}})");
}

TEST(LlrpPrinter, JsonShowsBitFieldsAndArraysAsNumbersAndLeavesReservedBitsOut) {
  auto message = Message::create(coreRegistry(), msg::GET_READER_CONFIG_RESPONSE, 1);
  message->add(par::LLRPStatus).set("StatusCode", 0);
  // ReaderID prints as numbers, 0x16 as 22 and 0x25 as 37, although Custom's Data, also set with
  // setBytes, prints as hex digits.
  message->add(par::Identification).set("IDType", 0).setBytes("ReaderID", hexBytes("00 16 25"));
  message->add(par::GPIPortCurrentState).set("GPIPortNum", 1).set("Config", 1).set("State", 1);
  Element& entry = message->add(par::C1G2UHFRFModeTableEntry);  // printing does not check the slots
  // Only three fields are set. The rest are zero and print too, and zero can itself have a name,
  // as in PR_ASK and Unknown; MValue 7 has none and stays a number.
  entry.set("DRValue", 1).set("EPCHAGTCConformance", 1).set("MValue", 7);
  // Names are looked up element by element, so one array can mix a name and a number: 1 is
  // EPCGlobalClass1Gen2 and 7 is unnamed.
  const uint8_t protocols[] = {1, 7};
  message->add(par::PerAntennaAirProtocol).set("AntennaID", 1).setBytes("ProtocolID", protocols);
  const uint32_t frequencies[] = {916800, 920400};
  message->add(par::FixedFrequencyTable).setWords("Frequency", frequencies);
  EXPECT_EQ(formatJson(*message),
            R"({"type":"GET_READER_CONFIG_RESPONSE","id":1,"data":{)"
            R"("LLRPStatus":{"StatusCode":"M_Success","ErrorDescription":""},)"
            R"("Identification":{"IDType":"MAC_Address","ReaderID":[0,22,37]},)"
            R"("GPIPortCurrentState":{"GPIPortNum":1,"Config":1,"State":"High"},)"
            R"("C1G2UHFRFModeTableEntry":{"ModeIdentifier":0,"DRValue":"DRV_64_3","EPCHAGTCConformance":1,)"
            R"("MValue":7,"ForwardLinkModulation":"PR_ASK","SpectralMaskIndicator":"Unknown","BDRValue":0,)"
            R"("PIEValue":0,"MinTariValue":0,"MaxTariValue":0,"StepTariValue":0},)"
            R"("PerAntennaAirProtocol":{"AntennaID":1,"ProtocolID":["EPCGlobalClass1Gen2",7]},)"
            R"("FixedFrequencyTable":{"Frequency":[916800,920400]}}})");
}

TEST(LlrpPrinter, JsonEscapesAnyTextAReaderSends) {
  const char kNasty[] =
      "\"\\/\n\t\r\b\f\x01\x1f\x7f"  // quotes, backslash, controls
      "\xC3\xA9\xE8\xAA\xAD\xF0\x9F\x98\x80"  // é, 読, an emoji: kept
      "\x80"              // a lone continuation byte
      "\xC0\xAF"          // an overlong '/'
      "\xED\xA0\x80"      // a surrogate
      "\xF5\x80"          // past U+10FFFF
      "\xE3\x81";         // cut short by the end
  auto message = Message::create(coreRegistry(), msg::ERROR_MESSAGE, 2);
  message->add(par::LLRPStatus).set("StatusCode", 401).setText("ErrorDescription", {kNasty, sizeof kNasty - 1});
  EXPECT_EQ(formatJson(*message),
            "{\"type\":\"ERROR_MESSAGE\",\"id\":2,\"data\":{\"LLRPStatus\":{\"StatusCode\":\"R_DeviceError\","
            "\"ErrorDescription\":\"\\\"\\\\/\\n\\t\\r\\b\\f\\u0001\\u001f\x7f"
            "\xC3\xA9\xE8\xAA\xAD\xF0\x9F\x98\x80"
            "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"}}}");
}

TEST(LlrpPrinter, TextShowsOneIndentedLinePerParameterAndField) {
  auto report = decodedReport();
  // child gives the first match, so only the first tag is emptied. It keeps its own line, and the
  // second tag shows that printing goes on after a parameter without content.
  report->child(par::TagReportData)->clearChildren();
  // The number after a name is the type number, and each level adds two spaces. A bit array adds
  // its count, since ABF8 alone could stand for 13 to 16 bits; an enumerated value shows name and
  // number, or the number alone for 99.
  EXPECT_EQ(formatText(*report),
            "RO_ACCESS_REPORT (61) MessageID 5\n"
            "  TagReportData (240)\n"
            "  TagReportData (240)\n"
            "    EPCData (241)\n"
            "      EPC: ABF8 (13 bits)\n"
            "    AntennaID (1)\n"
            "      AntennaID: 2\n"
            "    PeakRSSI (6)\n"
            "      PeakRSSI: -60\n"
            "    C1G2_PC (12)\n"
            "      PC_Bits: 12288\n"
            "    C1G2WriteOpSpecResult (350)\n"
            "      Result: Insufficient_Power(3)\n"
            "      OpSpecID: 2\n"
            "      NumWordsWritten: 0\n"
            "    C1G2LockOpSpecResult (352)\n"
            "      Result: 99\n"
            "      OpSpecID: 3\n"
            "  Custom (1023)\n"
            "    VendorIdentifier: 25882\n"
            "    ParameterSubtype: 1\n"
            "    Data: 0102\n");
}

TEST(LlrpPrinter, TextShowsTimesTextsAndHexWords) {
  auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 1);
  Element& tag = message->add(par::TagReportData);
  tag.add(par::FirstSeenTimestampUTC).set("Microseconds", 1700000000123456);
  const uint16_t words[] = {0x1234, 0x00AB};
  tag.add(par::C1G2ReadOpSpecResult).setWords("ReadData", words);
  auto status = Message::create(coreRegistry(), msg::ERROR_MESSAGE, 1);
  status->add(par::LLRPStatus).set("StatusCode", 101).setText("ErrorDescription", "bad \"field\"");
  // Only single lines are looked for, so the other fields do not matter here; the newline in each
  // pattern proves that nothing follows on the line.
  std::string text = formatText(*message) + formatText(*status);
  EXPECT_NE(text.find("Microseconds: 1700000000123456 (2023-11-14T22:13:20.123456Z)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ReadData: [1234 00AB]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("StatusCode: M_FieldError(101)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ErrorDescription: \"bad \\\"field\\\"\"\n"), std::string::npos) << text;
}

// The date is worked out by the printer itself, the same on every platform:
// the epoch, a leap day, the end of a century year that is no leap year, and
// the largest count the field holds.
TEST(LlrpPrinter, TimesShowTheirUtcDateForAnyCount) {
  // The count splits into seconds and a six-digit fraction: 951782400000001 is 951782400 seconds,
  // exactly 11016 days, and .000001. UINT64_MAX would be negative as a signed 64-bit number, so it
  // must stay unsigned until it is divided, and its year needs more than four digits.
  const struct {
    uint64_t micros;
    const char* shown;
  } cases[] = {
      {0, "(1970-01-01T00:00:00.000000Z)"},
      {951782400000001, "(2000-02-29T00:00:00.000001Z)"},
      {4107542399999999, "(2100-02-28T23:59:59.999999Z)"},
      {UINT64_MAX, "(586524-01-19T08:01:49.551615Z)"},
  };
  for (const auto& c : cases) {
    auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 1);
    message->add(par::TagReportData).add(par::FirstSeenTimestampUTC).set("Microseconds", c.micros);
    const std::string text = formatText(*message);
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
  }
}

TEST(LlrpPrinter, ErrorSummaryNamesCodeTextTypeAndField) {
  // One ErrorDetails serves all the decodes, so each has to replace what the last one left; a type
  // kept from before would show up in brackets after "message truncated".
  ErrorDetails error;
  // The tag's length of 10 leaves six bytes: the type byte 8D and five of the twelve EPC bytes.
  decodeFromBytes(coreRegistry(), hexBytes("04 3D 00 00 00 14 00 00 00 01  00 F0 00 0A  8D 30 08 33 B2 DD"), &error);
  EXPECT_EQ(formatError(error), "114 underrun at field (EPC_96.EPC)");
  // The tag holds only an AntennaID. The name after the dot is here the slot that stayed empty and
  // not a field.
  decodeFromBytes(coreRegistry(), hexBytes("04 3D 00 00 00 11 00 00 00 01  00 F0 00 07  81 00 01"), &error);
  EXPECT_EQ(formatError(error), "118 missing parameter (TagReportData.EPCParameter)");
  // 80 would be TV type 0, which no parameter has, so the error can name only the enclosing tag.
  decodeFromBytes(coreRegistry(), hexBytes("04 3D 00 00 00 0F 00 00 00 01  00 F0 00 05 80"), &error);
  EXPECT_EQ(formatError(error), "119 unknown TV parameter type (TagReportData)");
  // Two bytes are less than a header, so there is no type to name and the brackets are left out.
  decodeFromBytes(coreRegistry(), hexBytes("04 3E"), &error);
  EXPECT_EQ(formatError(error), "110 message truncated");
  EXPECT_EQ(formatError(ErrorDetails{105, "timeout"}), "105 timeout");
}

}  // namespace
}  // namespace llrp
