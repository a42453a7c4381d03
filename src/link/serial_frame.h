// The serial frame format: start byte 0x02, frame type, 16-bit big-endian
// payload length L, the payload and the FCC, the two's complement of the sum
// of the bytes from the frame type to the end of the payload. LLRP data frames
// carry whole LLRP messages; link-command frames open and close the link.
#pragma once

#include <cstddef>
#include <cstdint>

namespace serialframe {

inline constexpr uint8_t kStartByte = 0x02;
inline constexpr uint8_t kTypeLlrpData = 0x81;
inline constexpr uint8_t kTypeLinkCommand = 0x80;
inline constexpr size_t kHeaderSize = 4;   // start byte, type, two length bytes
inline constexpr size_t kOverhead = 5;     // the header and the FCC

inline constexpr int kHeaderBadType = -20;
inline constexpr int kHeaderZeroLength = -30;

inline constexpr size_t kLinkCommandSize = 9;
inline constexpr uint8_t kLinkConnect[kLinkCommandSize] = {0x02, 0x80, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x7C};
inline constexpr uint8_t kLinkDisconnect[kLinkCommandSize] = {0x02, 0x80, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x7B};

// The two's complement, modulo 256, of the sum of count bytes; 0 for none.
uint8_t computeFcc(const uint8_t* bytes, size_t count);
// The payload length L of the frame at the start of buffer.
size_t payloadLength(const uint8_t* frame);
// 0 for an LLRP data frame with a payload, kHeaderBadType or kHeaderZeroLength.
int checkHeader(const uint8_t* frame);
// Whether the frame's FCC byte matches its type, length and payload.
bool checkFcc(const uint8_t* frame);

}  // namespace serialframe
