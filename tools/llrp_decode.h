// llrp-decode: turns a capture of back-to-back binary LLRP messages into
// readable text or JSON lines, and optionally checks that every message
// re-encodes to the same bytes. The program's main is a thin shell over
// decodeStream so that tests can drive it with byte strings.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "llrp/types.h"

namespace llrp_decode {

struct Options {
  bool json = false;       // one JSON object per line and message
  bool roundtrip = false;  // re-encode and report messages whose bytes differ
};

// Decodes every message in bytes, printing to out and reporting malformed
// messages and round-trip differences to err. Returns the exit status: 0, or
// 1 when a message was malformed or did not round-trip.
int decodeStream(const llrp::TypeRegistry& registry, std::span<const uint8_t> bytes, const Options& options,
                 std::ostream& out, std::ostream& err);

}  // namespace llrp_decode
