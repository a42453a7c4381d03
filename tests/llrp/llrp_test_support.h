// Helpers shared by the LLRP kit's tests: one core registry for all of them
// and hexadecimal byte listings that read like a capture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "llrp/types.h"

namespace llrp::test {

// The core registry, created once for the whole test program.
const TypeRegistry& coreRegistry();

// "04 15 00 0E" (any whitespace, comments after '#' up to the line end) to bytes.
std::vector<uint8_t> hexBytes(std::string_view listing);

// Bytes as "04 15 00 0E", so a failed comparison shows where they differ.
std::string hexText(std::span<const uint8_t> bytes);

}  // namespace llrp::test
