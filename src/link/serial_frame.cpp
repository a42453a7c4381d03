// Header and check byte of the serial frame format.
#include "link/serial_frame.h"

namespace serialframe {

uint8_t computeFcc(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  // For the link-connect command the sum is 0x80 + 0x04 = 0x84, giving its last byte, 0x7C.
  return static_cast<uint8_t>(-sum);
}

size_t payloadLength(const uint8_t* frame) { return (size_t{frame[2]} << 8) | frame[3]; }

int checkHeader(const uint8_t* frame) {
  // frame[0] is not checked here; the receiver matched it while hunting.
  if (frame[1] != kTypeLlrpData) return kHeaderBadType;
  if (payloadLength(frame) == 0) return kHeaderZeroLength;
  return 0;
}

bool checkFcc(const uint8_t* frame) {
  const size_t length = payloadLength(frame);
  // Touches length + 5 bytes, so the receiver first drops frames too long for its buffer.
  return computeFcc(frame + 1, length + kHeaderSize - 1) == frame[kHeaderSize + length];
}

}  // namespace serialframe
