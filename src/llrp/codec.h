// Binary LLRP 1.0.1 frames: the encoder writes one message into a caller's
// buffer, the decoder reads one message from a caller's buffer. Both report
// failures as ErrorDetails with a result code from the table below, never by
// exception, and never read or write outside the buffers they were given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "llrp/element.h"
#include "llrp/types.h"

namespace llrp {

struct ErrorDetails {
  int resultCode = 0;                  // 0: no error
  const char* whatText = nullptr;      // constant text, or null
  const TypeDesc* refType = nullptr;   // the message or parameter being coded
  const FieldDesc* refField = nullptr; // the field being coded
  int otherDetail = 0;                 // byte offset in the frame where it happened; for
                                       // kErrMissingParameter the index of the unfilled
                                       // slot in refType->slots

  void clear() { *this = ErrorDetails{}; }
};

// The kit's result codes. The link layer owns 100 to 108; the kit starts at 110.
enum KitResult : int {
  kOk = 0,
  kErrMessageTruncated = 110,       // "message truncated"
  kErrBadMessageLength = 111,       // "bad message length"
  kErrUnknownMessageType = 112,     // "unknown message type"
  kErrUnsupportedVersion = 113,     // "unsupported version"
  kErrUnderrunAtField = 114,        // "underrun at field"
  kErrOverrunAtField = 115,         // "overrun at field"
  kErrUnknownParameterType = 116,   // "unknown parameter type"
  kErrUnexpectedParameter = 117,    // "unexpected parameter"
  kErrMissingParameter = 118,       // "missing parameter"
  kErrUnknownTvType = 119,          // "unknown TV parameter type"
  kErrParameterPastParent = 120,    // "parameter length runs past its parent"
  kErrBadParameterLength = 121,     // "bad parameter length"
  kErrNestingTooDeep = 122,         // "nesting too deep"
  kErrFieldValueTooLarge = 123,     // "field value too large"
};

// Deepest parameter nesting the decoder accepts; core messages nest seven deep at most.
inline constexpr int kMaxNestingDepth = 16;
inline constexpr size_t kMessageHeaderSize = 10;

class FrameEncoder {
public:
  FrameEncoder(uint8_t* buffer, size_t capacity);

  // Encodes one message at the start of the buffer. Returns the result code;
  // on success length() is the number of bytes written.
  int encode(const Message& message);
  size_t length() const { return length_; }
  const ErrorDetails& error() const { return error_; }

private:
  uint8_t* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  ErrorDetails error_;
};

class FrameDecoder {
public:
  FrameDecoder(const TypeRegistry& registry, const uint8_t* data, size_t length);

  // Decodes the one message at the start of the buffer, as long as its header
  // says; bytes after it are not looked at. Returns null on failure, with
  // error() saying why.
  std::unique_ptr<Message> decodeMessage();
  const ErrorDetails& error() const { return error_; }

private:
  const TypeRegistry& registry_;
  const uint8_t* data_;
  size_t length_;
  ErrorDetails error_;
};

// Conveniences over the two classes, for tools and tests.
std::vector<uint8_t> encodeToBytes(const Message& message, ErrorDetails* error = nullptr);
std::unique_ptr<Message> decodeFromBytes(const TypeRegistry& registry, std::span<const uint8_t> bytes,
                                         ErrorDetails* error = nullptr);

// Reads the fields of a message header without decoding: returns false when
// fewer than 10 bytes are given.
struct MessageHeader {
  uint8_t version = 0;
  uint16_t type = 0;
  uint32_t length = 0;
  uint32_t messageId = 0;
};
bool peekHeader(std::span<const uint8_t> bytes, MessageHeader& header);

}  // namespace llrp
