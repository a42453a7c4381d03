// Building frames, good and spoilt, for the serial transport.
#include "sim/serial_faults.h"

#include "link/serial_frame.h"

namespace sim {

namespace {

// Bytes a noisy line could carry; none of them is the start byte.
constexpr uint8_t kNoise[] = {0xFF, 0x00, 0x55, 0xAA, 0x13, 0x7E};
// The largest value the two length bytes of a header can express.
constexpr size_t kMaxAnnouncedLength = 0xFFFF;

// The length goes high byte first: 300 bytes give 0x01, 0x2C. Two bytes hold no more than 65535,
// so a longer payload would be announced with a truncated length.
std::vector<uint8_t> frame(uint8_t type, std::span<const uint8_t> payload) {
  std::vector<uint8_t> bytes = {serialframe::kStartByte, type, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  // The check covers type, length and payload but not the start byte, hence the offset of 1.
  bytes.push_back(serialframe::computeFcc(bytes.data() + 1, bytes.size() - 1));
  return bytes;
}

}  // namespace

std::optional<SerialFault> parseSerialFault(std::string_view text) {
  if (text == "serial:noise") return SerialFault::Noise;
  if (text == "serial:bad-fcc") return SerialFault::BadFcc;
  if (text == "serial:wrong-type") return SerialFault::WrongType;
  if (text == "serial:zero-length") return SerialFault::ZeroLength;
  if (text == "serial:overlong") return SerialFault::Overlong;
  return std::nullopt;
}

std::vector<uint8_t> framedWithFault(std::span<const uint8_t> message, std::optional<SerialFault> fault) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> good = frame(serialframe::kTypeLlrpData, message);
  if (fault == SerialFault::Noise) bytes.assign(std::begin(kNoise), std::end(kNoise));
  if (fault == SerialFault::BadFcc) {
    bytes = good;
    // Adding 1 modulo 256 gives a different value whatever the byte was; 0xFF becomes 0x00.
    bytes.back() = uint8_t(bytes.back() + 1);
  }
  // The check byte is computed for the changed type, so only the type is wrong here.
  if (fault == SerialFault::WrongType) bytes = frame(serialframe::kTypeLinkCommand, message);
  if (fault == SerialFault::ZeroLength) bytes = {serialframe::kStartByte, serialframe::kTypeLlrpData, 0x00, 0x00};
  if (fault == SerialFault::Overlong) {
    bytes = {serialframe::kStartByte, serialframe::kTypeLlrpData, uint8_t(kMaxAnnouncedLength >> 8),
             uint8_t(kMaxAnnouncedLength)};
    bytes.insert(bytes.end(), std::begin(kNoise), std::end(kNoise));
  }
  // With no fault bytes is still empty here, and the result is the good frame alone.
  bytes.insert(bytes.end(), good.begin(), good.end());
  return bytes;
}

}  // namespace sim
