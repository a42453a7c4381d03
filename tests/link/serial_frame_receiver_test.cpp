// The serial frame receiver fed byte by byte: what each kind of line noise
// and bad frame does to it, and that a good frame after it still arrives.
#include <gtest/gtest.h>

#include <vector>

#include "link/serial_frame.h"
#include "link/serial_frame_receiver.h"

namespace {

using Step = SerialFrameReceiver::Step;

// The largest payload the receivers here have room for: each is built with this plus kOverhead. A
// declared length of 17 is therefore the first one too long.
constexpr size_t kSmallCapacity = 16;

// Lays out start byte, type, length with the high byte first, payload, then check byte. The
// 10-byte kPayload gets the length bytes 00 0A.
std::vector<uint8_t> frame(uint8_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes = {serialframe::kStartByte, type, static_cast<uint8_t>(payload.size() >> 8),
                                static_cast<uint8_t>(payload.size())};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  // The check byte covers everything after the start byte. It is computed before it is appended,
  // so for kPayload it runs over 13 bytes: type, two length bytes and payload.
  bytes.push_back(serialframe::computeFcc(bytes.data() + 1, bytes.size() - 1));
  return bytes;
}

const std::vector<uint8_t> kPayload = {0x04, 0x3D, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01};

struct NoiseCase {
  const char* name;
  std::vector<uint8_t> noise;
  Step lastStep;  // what the last byte of the noise gives
};

class SerialFrameReceiverNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(SerialFrameReceiverNoise, IsDroppedAndTheNextGoodFrameArrives) {
  SerialFrameReceiver receiver(kSmallCapacity + serialframe::kOverhead);
  Step step = Step::More;
  // Only the step of the last noise byte is kept. The same receiver then takes the good frame, so
  // any state left over from the noise would show there.
  for (uint8_t byte : GetParam().noise) step = receiver.feed(byte);
  EXPECT_EQ(step, GetParam().lastStep);

  const std::vector<uint8_t> good = frame(serialframe::kTypeLlrpData, kPayload);
  // Stops one short of the check byte: 14 bytes of the 15-byte frame must give More, and only the
  // last gives Complete.
  for (size_t i = 0; i + 1 < good.size(); ++i) ASSERT_EQ(receiver.feed(good[i]), Step::More) << i;
  ASSERT_EQ(receiver.feed(good.back()), Step::Complete);
  EXPECT_EQ(std::vector<uint8_t>(receiver.payload(), receiver.payload() + receiver.payloadLength()), kPayload);
}

// Flips one bit of the check byte alone, so header and length stay valid and the frame fails only
// at its last byte.
std::vector<uint8_t> withBadFcc() {
  std::vector<uint8_t> bytes = frame(serialframe::kTypeLlrpData, kPayload);
  bytes.back() ^= 0x01;
  return bytes;
}

// The Dropped cases end with the second length byte, so a bad type or length has to be refused
// from the header alone, before any payload byte comes.
INSTANTIATE_TEST_SUITE_P(
    LineNoise, SerialFrameReceiverNoise,
    ::testing::Values(NoiseCase{"BytesWithoutAStartByte", {0x00, 0xFF, 0x81, 0x7E}, Step::More},
                      NoiseCase{"ALinkCommandFrame", {0x02, 0x80, 0x00, 0x04}, Step::Dropped},
                      NoiseCase{"AnUnknownFrameType", {0x02, 0x13, 0x00, 0x01}, Step::Dropped},
                      NoiseCase{"AZeroLength", {0x02, 0x81, 0x00, 0x00}, Step::Dropped},
                      NoiseCase{"ALengthPastTheBuffer", {0x02, 0x81, 0x00, kSmallCapacity + 1}, Step::Dropped},
                      NoiseCase{"TheLargestLength", {0x02, 0x81, 0xFF, 0xFF}, Step::Dropped},
                      NoiseCase{"ABadFcc", withBadFcc(), Step::BadFcc}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted side of the size limit: 16 bytes fit, while the 17 of ALengthPastTheBuffer are
// dropped.
TEST(SerialFrameReceiver, AFrameFillingTheBufferExactlyArrives) {
  const std::vector<uint8_t> payload(kSmallCapacity, 0x5A);
  SerialFrameReceiver receiver(kSmallCapacity + serialframe::kOverhead);
  Step step = Step::More;
  for (uint8_t byte : frame(serialframe::kTypeLlrpData, payload)) step = receiver.feed(byte);
  EXPECT_EQ(step, Step::Complete);
  EXPECT_EQ(receiver.payloadLength(), kSmallCapacity);
}

}  // namespace
