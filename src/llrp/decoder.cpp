// The frame decoder: reads one message from the caller's buffer into a
// Message, checking every count and length against the bytes that its
// enclosing message or parameter still holds, and every sub-parameter
// against the slots of its parent's type. It reads nothing outside the
// buffer, trusts no length, and recurses at most kMaxNestingDepth deep.
//
// Where a failure is reported (ErrorDetails):
//  - otherDetail is the byte offset in the frame where it was found, except
//    for kErrMissingParameter, where it is the index of the unfilled slot in
//    refType->slots (refType being the parent that lacks it);
//  - refType is the message or parameter whose bytes were being read, except
//    for kErrUnexpectedParameter, where it is the unexpected parameter's type;
//  - refField is the field being read, for kErrUnderrunAtField.
//
// Speed: types and fields are found by index, never by name; every element
// and array lives in the message's arena, whose first block is sized from
// the frame's length, and each child list is reserved once at its exact size.
#include <algorithm>
#include <climits>

#include "llrp/codec.h"
#include "llrp/result_texts.h"

namespace llrp {

namespace {

constexpr uint8_t kTvMarker = 0x80;
constexpr uint8_t kTvTypeMask = 0x7F;
constexpr uint16_t kTlvTypeMask = 0x3FF;
constexpr uint16_t kMessageTypeMask = 0x3FF;
constexpr unsigned kVersionShift = 10;
constexpr unsigned kVersionMask = 0x7;
constexpr uint8_t kSupportedVersion = 1;
constexpr size_t kTlvHeaderSize = 4;
constexpr size_t kU96Bytes = 12;
// A decoded element costs about 30 arena bytes per frame byte (an element
// and its field values are some 150 bytes, most parameters 2 to 13 bytes).
constexpr size_t kArenaBytesPerFrameByte = 32;
constexpr size_t kMinArenaBytes = 1024;
constexpr size_t kMaxInitialArenaBytes = size_t{1} << 20;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint64_t be64(const uint8_t* p) { return static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4); }

size_t remaining(const uint8_t* p, const uint8_t* end) { return static_cast<size_t>(end - p); }

}  // namespace

namespace detail {

class FrameReader {
public:
  FrameReader(const TypeRegistry& registry, const uint8_t* frame, ErrorDetails& error)
      : registry_(registry), frame_(frame), error_(error) {}

  std::unique_ptr<Message> readMessage(size_t available) {
    if (available < kMessageHeaderSize) return failMessage(kErrMessageTruncated, nullptr, 0);
    uint16_t versionAndType = be16(frame_);
    uint32_t length = be32(frame_ + 2);
    if (length < kMessageHeaderSize) return failMessage(kErrBadMessageLength, nullptr, 2);
    if (length > available) return failMessage(kErrMessageTruncated, nullptr, 2);
    if (((versionAndType >> kVersionShift) & kVersionMask) != kSupportedVersion)
      return failMessage(kErrUnsupportedVersion, nullptr, 0);
    const TypeDesc* type = registry_.message(versionAndType & kMessageTypeMask);
    if (!type) return failMessage(kErrUnknownMessageType, nullptr, 0);

    size_t arenaBytes = std::clamp(length * kArenaBytesPerFrameByte, kMinArenaBytes, kMaxInitialArenaBytes);
    // The constructor is private to the kit: only its factories make messages.
    std::unique_ptr<Message> message(new Message(registry_, *type, be32(frame_ + 6), arenaBytes));
    message_ = message.get();
    const uint8_t* p = frame_ + kMessageHeaderSize;
    if (!readContent(*message, p, frame_ + length, 0)) return nullptr;
    return message;
  }

private:
  bool readContent(Element& element, const uint8_t*& p, const uint8_t* end, int depth) {
    return readFields(element, p, end) && readChildren(element, p, end, depth);
  }

  bool readFields(Element& element, const uint8_t*& p, const uint8_t* end) {
    const TypeDesc& type = element.type();
    uint8_t bitSource = 0;
    unsigned bitsLeft = 0;  // unread bits of bitSource
    for (size_t i = 0; i < type.fields.size(); ++i) {
      const FieldDesc& field = type.fields[i];
      FieldValue& value = element.fields_[i];
      switch (field.kind) {
        case FieldKind::U1:
        case FieldKind::U2:
        case FieldKind::Reserved: {
          unsigned width = field.kind == FieldKind::U1 ? 1 : field.kind == FieldKind::U2 ? 2 : field.reservedBits;
          uint64_t bits = 0;
          while (width > 0) {
            if (bitsLeft == 0) {
              if (p == end) return underrun(type, field, p);
              bitSource = *p++;
              bitsLeft = 8;
            }
            unsigned take = std::min(width, bitsLeft);
            bits = bits << take | ((bitSource >> (bitsLeft - take)) & ((1u << take) - 1));
            bitsLeft -= take;
            width -= take;
          }
          value.number = bits;
          break;
        }
        case FieldKind::U8:
          if (p == end) return underrun(type, field, p);
          value.number = *p++;
          break;
        case FieldKind::S8:
          if (p == end) return underrun(type, field, p);
          value.number = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(*p++)));
          break;
        case FieldKind::U16:
          if (remaining(p, end) < 2) return underrun(type, field, p);
          value.number = be16(p);
          p += 2;
          break;
        case FieldKind::S16:
          if (remaining(p, end) < 2) return underrun(type, field, p);
          value.number = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(be16(p))));
          p += 2;
          break;
        case FieldKind::U32:
          if (remaining(p, end) < 4) return underrun(type, field, p);
          value.number = be32(p);
          p += 4;
          break;
        case FieldKind::U64:
          if (remaining(p, end) < 8) return underrun(type, field, p);
          value.number = be64(p);
          p += 8;
          break;
        case FieldKind::U96:
          if (remaining(p, end) < kU96Bytes) return underrun(type, field, p);
          value.bytes.assign(p, p + kU96Bytes);
          p += kU96Bytes;
          break;
        case FieldKind::U1V: {
          if (remaining(p, end) < 2) return underrun(type, field, p);
          uint16_t bitCount = be16(p);
          size_t byteCount = (bitCount + 7u) / 8u;
          if (remaining(p, end) - 2 < byteCount) return underrun(type, field, p);
          value.number = bitCount;
          value.bytes.assign(p + 2, p + 2 + byteCount);
          p += 2 + byteCount;
          break;
        }
        case FieldKind::U8V:
        case FieldKind::UTF8V: {
          if (remaining(p, end) < 2) return underrun(type, field, p);
          size_t count = be16(p);
          if (remaining(p, end) - 2 < count) return underrun(type, field, p);
          value.bytes.assign(p + 2, p + 2 + count);
          p += 2 + count;
          break;
        }
        case FieldKind::U16V: {
          if (remaining(p, end) < 2) return underrun(type, field, p);
          size_t count = be16(p);
          if (remaining(p, end) - 2 < count * 2) return underrun(type, field, p);
          p += 2;
          value.words.resize(count);
          for (uint32_t& word : value.words) {
            word = be16(p);
            p += 2;
          }
          break;
        }
        case FieldKind::U32V: {
          if (remaining(p, end) < 2) return underrun(type, field, p);
          size_t count = be16(p);
          if (remaining(p, end) - 2 < count * 4) return underrun(type, field, p);
          p += 2;
          value.words.resize(count);
          for (uint32_t& word : value.words) {
            word = be32(p);
            p += 4;
          }
          break;
        }
        case FieldKind::BytesToEnd:
          value.bytes.assign(p, end);
          p = end;
          break;
      }
    }
    return true;
  }

  // Which slot of the parent each sub-parameter fills, in wire order.
  struct SlotCursor {
    const std::vector<ParamSlot>& slots;
    size_t index = 0;
    unsigned filled = 0;  // sub-parameters in slots[index]

    // The first required slot before `to` that stays unfilled when the
    // cursor moves on to `to`, or `to` when there is none.
    size_t firstMissing(size_t to) const {
      for (size_t i = index; i < to; ++i)
        if (slots[i].minCount > 0 && (i > index || filled == 0)) return i;
      return to;
    }
  };

  bool readChildren(Element& parent, const uint8_t*& p, const uint8_t* end, int depth) {
    SlotCursor cursor{parent.type().slots};
    if (p < end) {
      if (depth >= kMaxNestingDepth) return fail(kErrNestingTooDeep, &parent.type(), nullptr, p);
      parent.children_.reserve(countChildren(p, end));
    }
    while (p < end) {
      const uint8_t* start = p;
      if (*p & kTvMarker) {
        const TypeDesc* type = registry_.parameter(*p & kTvTypeMask);
        if (!type || !type->isTV) return fail(kErrUnknownTvType, &parent.type(), nullptr, start);
        if (!fillSlot(cursor, parent.type(), *type, start)) return false;
        ++p;
        if (!readFields(addChild(parent, *type), p, end)) return false;
        continue;
      }
      if (remaining(p, end) < kTlvHeaderSize) return fail(kErrParameterPastParent, &parent.type(), nullptr, start);
      uint16_t length = be16(p + 2);
      if (length < kTlvHeaderSize) return fail(kErrBadParameterLength, &parent.type(), nullptr, start);
      if (length > remaining(p, end)) return fail(kErrParameterPastParent, &parent.type(), nullptr, start);
      const TypeDesc* type = registry_.parameter(be16(p) & kTlvTypeMask);
      if (!type || type->isTV) return fail(kErrUnknownParameterType, &parent.type(), nullptr, start);
      if (!fillSlot(cursor, parent.type(), *type, start)) return false;
      const uint8_t* childEnd = p + length;
      p += kTlvHeaderSize;
      if (!readContent(addChild(parent, *type), p, childEnd, depth + 1)) return false;
    }
    size_t missing = cursor.firstMissing(cursor.slots.size());
    if (missing < cursor.slots.size()) return failMissing(parent.type(), missing);
    return true;
  }

  bool fillSlot(SlotCursor& cursor, const TypeDesc& parentType, const TypeDesc& type, const uint8_t* at) {
    const std::vector<ParamSlot>& slots = cursor.slots;
    if (cursor.index < slots.size() && slots[cursor.index].allows(&type) &&
        (cursor.filled == 0 || slots[cursor.index].many)) {
      ++cursor.filled;
      return true;
    }
    for (size_t next = cursor.index + 1; next < slots.size(); ++next) {
      if (!slots[next].allows(&type)) continue;
      size_t missing = cursor.firstMissing(next);
      if (missing < next) return failMissing(parentType, missing);
      cursor.index = next;
      cursor.filled = 1;
      return true;
    }
    return fail(kErrUnexpectedParameter, &type, nullptr, at);
  }

  Element& addChild(Element& parent, const TypeDesc& type) {
    Element& child = message_->newElement(type);
    parent.children_.push_back(&child);
    return child;
  }

  // How many whole sub-parameters stand in [p, end), stopping at the first
  // that is not one; only sizes the child list, the reading checks for real.
  size_t countChildren(const uint8_t* p, const uint8_t* end) const {
    size_t count = 0;
    while (p < end) {
      size_t size;
      if (*p & kTvMarker) {
        const TypeDesc* type = registry_.parameter(*p & kTvTypeMask);
        if (!type || !type->isTV) break;
        size = type->tvSize;
      } else {
        if (remaining(p, end) < kTlvHeaderSize) break;
        size = be16(p + 2);
        if (size < kTlvHeaderSize) break;
      }
      if (size > remaining(p, end)) break;
      p += size;
      ++count;
    }
    return count;
  }

  bool underrun(const TypeDesc& type, const FieldDesc& field, const uint8_t* at) {
    return fail(kErrUnderrunAtField, &type, &field, at);
  }

  bool failMissing(const TypeDesc& parentType, size_t slotIndex) {
    detail::setError(error_, kErrMissingParameter, &parentType, nullptr, static_cast<int>(slotIndex));
    return false;
  }

  bool fail(KitResult code, const TypeDesc* type, const FieldDesc* field, const uint8_t* at) {
    size_t offset = static_cast<size_t>(at - frame_);
    detail::setError(error_, code, type, field, static_cast<int>(std::min<size_t>(offset, INT_MAX)));
    return false;
  }

  std::unique_ptr<Message> failMessage(KitResult code, const TypeDesc* type, size_t offset) {
    fail(code, type, nullptr, frame_ + offset);
    return nullptr;
  }

  const TypeRegistry& registry_;
  const uint8_t* frame_;
  ErrorDetails& error_;
  Message* message_ = nullptr;
};

}  // namespace detail

FrameDecoder::FrameDecoder(const TypeRegistry& registry, const uint8_t* data, size_t length)
    : registry_(registry), data_(data), length_(length) {}

std::unique_ptr<Message> FrameDecoder::decodeMessage() {
  error_.clear();
  detail::FrameReader reader(registry_, data_, error_);
  return reader.readMessage(length_);
}

std::unique_ptr<Message> decodeFromBytes(const TypeRegistry& registry, std::span<const uint8_t> bytes,
                                         ErrorDetails* error) {
  FrameDecoder decoder(registry, bytes.data(), bytes.size());
  std::unique_ptr<Message> message = decoder.decodeMessage();
  if (error) *error = decoder.error();
  return message;
}

bool peekHeader(std::span<const uint8_t> bytes, MessageHeader& header) {
  if (bytes.size() < kMessageHeaderSize) return false;
  uint16_t versionAndType = be16(bytes.data());
  header.version = static_cast<uint8_t>((versionAndType >> kVersionShift) & kVersionMask);
  header.type = versionAndType & kMessageTypeMask;
  header.length = be32(bytes.data() + 2);
  header.messageId = be32(bytes.data() + 6);
  return true;
}

}  // namespace llrp
