// llrp-decode over byte strings: text and JSON output, malformed messages in
// the middle of a capture, and the round-trip check.
#include <gtest/gtest.h>

#include <sstream>

#include "llrp/codec.h"
#include "llrp/type_numbers.h"
#include "llrp_decode.h"

namespace {

// Builds LLRP captures in memory, runs the decoder on them and checks its status, its output text
// and its error text. encoded() makes one valid message, which the tests join to others or damage
// in one byte, and decode() feeds the bytes to decodeStream with string streams in place of
// standard output and error. Encoding and decoding share the one registry built here on first use,
// so both sides work from the same message definitions.
const llrp::TypeRegistry& registry() {
  static const auto instance = llrp::TypeRegistry::createCore();
  return *instance;
}

// Gives the 10-byte header followed by the 4-byte ROSpecID, 14 bytes in all. The tests that patch
// a byte by index rely on this layout.
std::vector<uint8_t> encoded(uint16_t type, uint32_t id, uint32_t rospecId) {
  auto message = llrp::Message::create(registry(), type, id);
  message->set("ROSpecID", rospecId);
  return llrp::encodeToBytes(*message);
}

struct DecodeRun {
  int status;
  std::string out;
  std::string err;
};

DecodeRun decode(const std::vector<uint8_t>& bytes, llrp_decode::Options options = {}) {
  std::ostringstream out, err;
  int status = llrp_decode::decodeStream(registry(), bytes, options, out, err);
  return {status, out.str(), err.str()};
}

TEST(LlrpDecode, PrintsEveryMessageOfACaptureWithItsNames) {
  std::vector<uint8_t> capture = encoded(llrp::msg::DELETE_ROSPEC, 102, 0);
  std::vector<uint8_t> second = encoded(llrp::msg::ENABLE_ROSPEC, 202, 1);
  capture.insert(capture.end(), second.begin(), second.end());

  DecodeRun run = decode(capture);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("DELETE_ROSPEC"), std::string::npos);
  EXPECT_NE(run.out.find("ENABLE_ROSPEC"), std::string::npos);
  EXPECT_NE(run.out.find("ROSpecID"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(LlrpDecode, JsonGivesOneLinePerMessage) {
  std::vector<uint8_t> capture = encoded(llrp::msg::DELETE_ROSPEC, 102, 0);
  std::vector<uint8_t> second = encoded(llrp::msg::DISABLE_ROSPEC, 202, 0);
  capture.insert(capture.end(), second.begin(), second.end());

  // Only json is named, so the other options keep their defaults. The comparison is exact and
  // fixes the key order, the lack of spaces and the newline after each object.
  DecodeRun run = decode(capture, {.json = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "{\"type\":\"DELETE_ROSPEC\",\"id\":102,\"data\":{\"ROSpecID\":0}}\n"
            "{\"type\":\"DISABLE_ROSPEC\",\"id\":202,\"data\":{\"ROSpecID\":0}}\n");
}

TEST(LlrpDecode, MalformedMessageIsReportedAndTheNextOneStillDecodes) {
  // An unknown message type 999 with a usable length, then a good message.
  std::vector<uint8_t> capture = {0x07, 0xE7, 0, 0, 0, 10, 0, 0, 0, 5};
  // The bad message's length of 10 covers just its own header, so the decoder can step over it and
  // find this one at offset 10.
  std::vector<uint8_t> good = encoded(llrp::msg::DELETE_ROSPEC, 102, 0);
  capture.insert(capture.end(), good.begin(), good.end());

  DecodeRun run = decode(capture);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("112 unknown message type"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("DELETE_ROSPEC"), std::string::npos);
}

TEST(LlrpDecode, LengthPastTheCaptureStopsWithAReport) {
  std::vector<uint8_t> capture = encoded(llrp::msg::DELETE_ROSPEC, 102, 0);
  // Byte 5 is the lowest byte of the big-endian length in bytes 2 to 5, so 14 becomes 64.
  capture[5] = 0x40;  // announces 64 bytes, 14 present

  DecodeRun run = decode(capture);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("110 message truncated"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(LlrpDecode, RoundTripReportsMessagesThatReEncodeDifferently) {
  // Reserved bits set in the header of an otherwise valid message: they are
  // ignored on reading and written as 0, so the bytes differ.
  std::vector<uint8_t> capture = encoded(llrp::msg::DELETE_ROSPEC, 102, 0);
  // The top bit of byte 0 is one of the reserved bits, so the first difference is at offset 0, the
  // position expected in the report.
  capture[0] |= 0x80;

  DecodeRun clean = decode(encoded(llrp::msg::DELETE_ROSPEC, 102, 0), {.roundtrip = true});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");

  DecodeRun dirty = decode(capture, {.roundtrip = true});
  EXPECT_EQ(dirty.status, 1);
  EXPECT_NE(dirty.err.find("re-encodes differently from byte 0"), std::string::npos) << dirty.err;
}

}  // namespace
