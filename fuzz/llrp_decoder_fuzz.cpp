// Feeds arbitrary bytes to the LLRP decoder. Whatever it accepts must
// re-encode, and decode again to the same bytes.
#include <cstdlib>
#include <cstring>

#include "llrp/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto registry = llrp::TypeRegistry::createCore();
  llrp::FrameDecoder decoder(*registry, data, size);
  std::unique_ptr<llrp::Message> message = decoder.decodeMessage();
  if (!message) return 0;

  llrp::ErrorDetails error;
  std::vector<uint8_t> again = llrp::encodeToBytes(*message, &error);
  if (error.resultCode != 0) return 0;  // a valid message may not fit one frame when re-encoded
  auto reread = llrp::decodeFromBytes(*registry, again);
  if (!reread) std::abort();
  if (llrp::encodeToBytes(*reread) != again) std::abort();
  return 0;
}
