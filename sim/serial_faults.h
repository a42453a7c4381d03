// Faults of the serial line, injected before the next LLRP data frame the
// simulator sends; that frame still follows them whole, so a client that
// drops the bad bytes and hunts on loses nothing. Written as text for --fault:
//   serial:noise          stray bytes that hold no start byte
//   serial:bad-fcc        a copy of the frame with a wrong check byte first
//   serial:wrong-type     a complete frame of type 0x80 first
//   serial:zero-length    a frame header announcing length 0 first
//   serial:overlong       a frame header announcing 0xFFFF bytes first, then noise
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sim {

enum class SerialFault : uint8_t { Noise, BadFcc, WrongType, ZeroLength, Overlong };

// The fault a "serial:..." text names, if it names one.
std::optional<SerialFault> parseSerialFault(std::string_view text);

// The bytes written for a message under a fault: what goes before it, then its frame.
std::vector<uint8_t> framedWithFault(std::span<const uint8_t> message, std::optional<SerialFault> fault);

}  // namespace sim
