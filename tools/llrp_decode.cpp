// Walks a capture message by message using each header's length, so one
// malformed message does not stop the rest from being read.
#include "llrp_decode.h"

#include <algorithm>

#include "llrp/codec.h"
#include "llrp/printer.h"

namespace llrp_decode {

namespace {

// Offset of the first byte where a and b differ, or the shorter length.
size_t firstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<size_t>(ia - a.begin());
}

}  // namespace

int decodeStream(const llrp::TypeRegistry& registry, std::span<const uint8_t> bytes, const Options& options,
                 std::ostream& out, std::ostream& err) {
  int status = 0;
  size_t offset = 0;
  while (offset < bytes.size()) {
    std::span<const uint8_t> rest = bytes.subspan(offset);
    llrp::MessageHeader header;
    if (!llrp::peekHeader(rest, header)) {
      err << "offset " << offset << ": " << rest.size() << " bytes left, too few for a message header\n";
      return 1;
    }
    // A length the capture cannot hold, or one below the header, leaves no
    // way to find the next message.
    bool lengthUsable = header.length >= llrp::kMessageHeaderSize && header.length <= rest.size();
    std::span<const uint8_t> messageBytes = lengthUsable ? rest.first(header.length) : rest;

    llrp::FrameDecoder decoder(registry, messageBytes.data(), messageBytes.size());
    std::unique_ptr<llrp::Message> message = decoder.decodeMessage();
    if (!message) {
      status = 1;
      err << "offset " << offset << ": message type " << header.type << " ID " << header.messageId
          << ": " << llrp::formatError(decoder.error()) << "\n";
      if (!lengthUsable) return status;
      offset += header.length;
      continue;
    }

    out << (options.json ? llrp::formatJson(*message) : llrp::formatText(*message)) << "\n";

    if (options.roundtrip) {
      llrp::ErrorDetails encodeError;
      std::vector<uint8_t> again = llrp::encodeToBytes(*message, &encodeError);
      if (encodeError.resultCode != 0) {
        status = 1;
        err << "offset " << offset << ": " << message->name() << " does not re-encode: "
            << llrp::formatError(encodeError) << "\n";
      } else if (!std::equal(again.begin(), again.end(), messageBytes.begin(), messageBytes.end())) {
        status = 1;
        err << "offset " << offset << ": " << message->name() << " re-encodes differently from byte "
            << firstDifference(messageBytes, again) << " (" << messageBytes.size() << " bytes in, "
            << again.size() << " out)\n";
      }
    }
    offset += header.length;
  }
  return status;
}

}  // namespace llrp_decode
