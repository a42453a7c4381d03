// The frame encoder: writes one message into the caller's buffer by walking
// its elements against their type descriptions. Every write is checked
// against the capacity first; the first failure stops the encoding and says
// which type and field it met.
#include <algorithm>
#include <climits>
#include <cstring>

#include "llrp/codec.h"
#include "llrp/result_texts.h"

namespace llrp {

namespace {

constexpr uint16_t kVersionBits = 1u << 10;  // version 1 above the 10-bit type
constexpr uint8_t kTvMarker = 0x80;
// A TLV parameter starts with a 16-bit type and a 16-bit length, and that length counts these four
// bytes too, so an empty parameter has length 4.
constexpr size_t kTlvHeaderSize = 4;
constexpr size_t kMaxTlvLength = 0xFFFF;
constexpr size_t kMaxArrayCount = 0xFFFF;
constexpr size_t kMaxMessageLength = 0xFFFFFFFF;
constexpr size_t kU96Bytes = 12;
constexpr size_t kInitialEncodeCapacity = 4096;

// The error detail holds an int, so an offset beyond INT_MAX is clamped instead of wrapping to a
// negative number.
int offsetDetail(size_t offset) { return static_cast<int>(std::min<size_t>(offset, INT_MAX)); }

// Keeps pos_ <= capacity_ throughout. The put and patch helpers do no checking of their own, so a
// caller must have passed room() for the bytes first. Each write method returns false once an
// error is recorded, and its callers return at once.
class FrameWriter {
public:
  FrameWriter(uint8_t* buffer, size_t capacity, ErrorDetails& error)
      : buffer_(buffer), capacity_(capacity), error_(error) {}

  size_t length() const { return pos_; }

  bool writeMessage(const Message& message) {
    const TypeDesc& type = message.type();
    // One check covers the ten header bytes put below: type, length and message id.
    if (!room(kMessageHeaderSize, type, nullptr)) return false;
    // The type sits in the low ten bits, so message type 10 gives 0x040A.
    put16(static_cast<uint16_t>(kVersionBits | type.number));
    put32(0);  // the length, patched below
    put32(message.messageId());
    if (!writeContent(message)) return false;
    if (pos_ > kMaxMessageLength) return fail(kErrFieldValueTooLarge, type, nullptr, 0);
    // The length field starts at byte 2, after the version and type, and counts the whole message
    // with its header.
    patch32(2, static_cast<uint32_t>(pos_));
    return true;
  }

private:
  // Fields come before sub-parameters on the wire. Fields are matched to their descriptions by
  // index, so the element must hold one value per entry of type.fields. Sub-parameters go out in
  // stored order and are not compared with the type's slots.
  bool writeContent(const Element& element) {
    const TypeDesc& type = element.type();
    for (size_t i = 0; i < type.fields.size(); ++i)
      if (!writeField(type, type.fields[i], element.field(i))) return false;
    for (const Element* child : element.children())
      if (!writeParameter(*child)) return false;
    return true;
  }

  bool writeParameter(const Element& parameter) {
    const TypeDesc& type = parameter.type();
    size_t start = pos_;
    if (type.isTV) {
      if (!room(1, type, nullptr)) return false;
      // The set top bit tells a TV parameter from a TLV one, whose type is at most 1023 and so
      // leaves that bit clear. Type 13 becomes 0x8D. A TV carries no length, since its size is
      // fixed by its type.
      put8(static_cast<uint8_t>(kTvMarker | type.number));
      return writeContent(parameter);
    }
    if (!room(kTlvHeaderSize, type, nullptr)) return false;
    put16(type.number);
    put16(0);  // the length, patched below
    if (!writeContent(parameter)) return false;
    size_t length = pos_ - start;
    // The length is known only after the content is written. On failure those bytes stay in the
    // buffer, and the error points at the parameter's start rather than its end.
    if (length > kMaxTlvLength) return fail(kErrFieldValueTooLarge, type, nullptr, start);
    patch16(start + 2, static_cast<uint16_t>(length));
    return true;
  }

  bool writeField(const TypeDesc& type, const FieldDesc& field, const FieldValue& value) {
    switch (field.kind) {
      case FieldKind::U1: return writeBits(value.number & 0x1, 1, type, field);
      case FieldKind::U2: return writeBits(value.number & 0x3, 2, type, field);
      // Reserved bits go out as zero, whatever number the element stores for them.
      case FieldKind::Reserved: return writeBits(0, field.reservedBits, type, field);
      case FieldKind::U8:
      case FieldKind::S8:
        if (!room(1, type, &field)) return false;
        // Signed values are stored sign-extended, so keeping the low byte gives the two's
        // complement form: -1 becomes 0xFF.
        put8(static_cast<uint8_t>(value.number));
        return true;
      case FieldKind::U16:
      case FieldKind::S16:
        if (!room(2, type, &field)) return false;
        put16(static_cast<uint16_t>(value.number));
        return true;
      case FieldKind::U32:
        if (!room(4, type, &field)) return false;
        put32(static_cast<uint32_t>(value.number));
        return true;
      case FieldKind::U64:
        if (!room(8, type, &field)) return false;
        put32(static_cast<uint32_t>(value.number >> 32));
        put32(static_cast<uint32_t>(value.number));
        return true;
      case FieldKind::U96:
        // A u96 has no count on the wire, so exactly 12 bytes are required; a shorter value is
        // refused with the same code as a longer one.
        if (value.bytes.size() != kU96Bytes) return fail(kErrFieldValueTooLarge, type, &field, pos_);
        if (!room(kU96Bytes, type, &field)) return false;
        putBytes(value.bytes.data(), kU96Bytes);
        return true;
      case FieldKind::U1V: return writeBitArray(value, type, field);
      case FieldKind::U8V:
      // writeCounted has already checked room for the count and the bytes together, so putBytes
      // may follow without a check.
      case FieldKind::UTF8V: return writeCounted(value.bytes.size(), 1, type, field) && putBytes(value.bytes);
      case FieldKind::U16V:
        if (!writeCounted(value.words.size(), 2, type, field)) return false;
        for (uint32_t word : value.words) put16(static_cast<uint16_t>(word));
        return true;
      case FieldKind::U32V:
        if (!writeCounted(value.words.size(), 4, type, field)) return false;
        for (uint32_t word : value.words) put32(word);
        return true;
      case FieldKind::BytesToEnd:
        // These bytes carry no count; they simply run on from the current position.
        return room(value.bytes.size(), type, &field) && putBytes(value.bytes);
    }
    return false;
  }

  // Bit fields and reserved bits fill bytes from the most significant bit;
  // the registry guarantees that every run of them ends on a byte boundary.
  bool writeBits(uint64_t bits, unsigned width, const TypeDesc& type, const FieldDesc& field) {
    while (width > 0) {
      // A fresh byte is checked and cleared before the first bits are ORed in, because the
      // caller's buffer may hold old data.
      if (bitPos_ == 0) {
        if (!room(1, type, &field)) return false;
        buffer_[pos_] = 0;
      }
      unsigned take = std::min(width, 8u - bitPos_);
      // Takes the highest bits not yet written. For a u1 of 1, a u2 of 2 and 5 reserved bits, the
      // byte grows from 0x80 to 0xC0 and stays there; the eighth bit then moves pos_ on.
      unsigned chunk = static_cast<unsigned>(bits >> (width - take)) & ((1u << take) - 1);
      buffer_[pos_] = static_cast<uint8_t>(buffer_[pos_] | (chunk << (8 - bitPos_ - take)));
      bitPos_ += take;
      width -= take;
      if (bitPos_ == 8) {
        ++pos_;
        bitPos_ = 0;
      }
    }
    return true;
  }

  // A u1v: its bit count, then its bytes, padded with zero bytes when fewer
  // are stored than the count needs.
  bool writeBitArray(const FieldValue& value, const TypeDesc& type, const FieldDesc& field) {
    // Checked before the rounding below, which could otherwise overflow for a huge bit count.
    if (value.number > kMaxArrayCount) return fail(kErrFieldValueTooLarge, type, &field, pos_);
    // Rounds up to whole bytes: 10 bits need 2 bytes. With one byte stored, one zero byte is
    // added; stored bytes beyond the second are left out.
    size_t byteCount = (value.number + 7) / 8;
    if (!room(2 + byteCount, type, &field)) return false;
    put16(static_cast<uint16_t>(value.number));
    size_t stored = std::min(byteCount, value.bytes.size());
    putBytes(value.bytes.data(), stored);
    if (size_t padding = byteCount - stored) {
      std::memset(buffer_ + pos_, 0, padding);
      pos_ += padding;
    }
    return true;
  }

  // The 16-bit element count of an array, once the whole array is known to fit.
  bool writeCounted(size_t count, size_t elementSize, const TypeDesc& type, const FieldDesc& field) {
    if (count > kMaxArrayCount) return fail(kErrFieldValueTooLarge, type, &field, pos_);
    // The count is at most 65535 here, so the product cannot overflow. Checking the whole array
    // first means a failure reports the position of its count, not of some element.
    if (!room(2 + count * elementSize, type, &field)) return false;
    put16(static_cast<uint16_t>(count));
    return true;
  }

  bool room(size_t needed, const TypeDesc& type, const FieldDesc* field) {
    // Written as a subtraction because pos_ + needed could overflow; pos_ never exceeds capacity_,
    // so the difference cannot wrap.
    if (capacity_ - pos_ >= needed) return true;
    return fail(kErrOverrunAtField, type, field, pos_);
  }

  // Returns false so that a caller can record the error and leave in one statement. A null field
  // means the error concerns the type as a whole.
  bool fail(KitResult code, const TypeDesc& type, const FieldDesc* field, size_t offset) {
    detail::setError(error_, code, &type, field, offsetDetail(offset));
    return false;
  }

  void put8(uint8_t value) { buffer_[pos_++] = value; }
  // LLRP numbers are big-endian, so the high byte goes first on any host.
  void put16(uint16_t value) {
    buffer_[pos_++] = static_cast<uint8_t>(value >> 8);
    buffer_[pos_++] = static_cast<uint8_t>(value);
  }
  void put32(uint32_t value) {
    put16(static_cast<uint16_t>(value >> 16));
    put16(static_cast<uint16_t>(value));
  }
  bool putBytes(const std::pmr::vector<uint8_t>& bytes) {
    putBytes(bytes.data(), bytes.size());
    return true;
  }
  void putBytes(const uint8_t* bytes, size_t count) {
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count == 0) return;
    std::memcpy(buffer_ + pos_, bytes, count);
    pos_ += count;
  }
  // Overwrites bytes already written as a placeholder, so pos_ does not move and no room check is
  // needed.
  void patch16(size_t at, uint16_t value) {
    buffer_[at] = static_cast<uint8_t>(value >> 8);
    buffer_[at + 1] = static_cast<uint8_t>(value);
  }
  void patch32(size_t at, uint32_t value) {
    patch16(at, static_cast<uint16_t>(value >> 16));
    patch16(at + 2, static_cast<uint16_t>(value));
  }

  uint8_t* buffer_;
  size_t capacity_;
  ErrorDetails& error_;
  size_t pos_ = 0;
  unsigned bitPos_ = 0;  // bits already used in buffer_[pos_]
};

}  // namespace

FrameEncoder::FrameEncoder(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

// Error and length are reset first, so a reused encoder shows nothing of its last message. After a
// failure the length stays 0, though the buffer may hold a partial frame.
int FrameEncoder::encode(const Message& message) {
  error_.clear();
  length_ = 0;
  FrameWriter writer(buffer_, capacity_, error_);
  if (!writer.writeMessage(message)) return error_.resultCode;
  length_ = writer.length();
  return kOk;
}

// Encodes from the start again each time the buffer proves too small. A 10000-byte message fails
// at 4096 and 8192, succeeds at 16384, and the vector is then cut to 10000. Any failure yields an
// empty vector.
std::vector<uint8_t> encodeToBytes(const Message& message, ErrorDetails* error) {
  std::vector<uint8_t> bytes(kInitialEncodeCapacity);
  for (;;) {
    FrameEncoder encoder(bytes.data(), bytes.size());
    int result = encoder.encode(message);
    // Only a lack of room is worth a retry; other errors would recur at any size. Growth stops
    // once the buffer is larger than the greatest length a message can state.
    if (result == kErrOverrunAtField && bytes.size() <= kMaxMessageLength) {
      bytes.resize(bytes.size() * 2);
      continue;
    }
    // Copied on success too, so the caller's object then holds the cleared error rather than an
    // old one.
    if (error) *error = encoder.error();
    bytes.resize(result == kOk ? encoder.length() : 0);
    return bytes;
  }
}

}  // namespace llrp
