// The byte-at-a-time receiver of the serial frame format and the decoding of
// a frame's payload into LLRP messages. A frame announcing more than the
// receive buffer holds is dropped and the hunt goes on; an inner message that
// does not lie wholly in the payload fails to decode with the decoder's own
// result code, since the decoder sees only the rest of the payload.
#include "link/serial_frame_receiver.h"

#include "link/link_result.h"
#include "link/serial_frame.h"

namespace {

uint32_t readBigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

SerialFrameReceiver::SerialFrameReceiver(size_t capacity)
    : capacity_(capacity), frame_(std::make_unique<uint8_t[]>(capacity)) {}

void SerialFrameReceiver::reset() {
  count_ = 0;
  frameLength_ = 0;
  state_ = State::Hunting;
}

SerialFrameReceiver::Step SerialFrameReceiver::feed(uint8_t byte) {
  switch (state_) {
    case State::Hunting:
      if (byte != serialframe::kStartByte) return Step::More;
      frame_[0] = byte;
      count_ = 1;
      state_ = State::Header;
      return Step::More;
    case State::Header:
      frame_[count_++] = byte;
      if (count_ < serialframe::kHeaderSize) return Step::More;
      if (serialframe::checkHeader(frame_.get()) != 0 ||
          serialframe::payloadLength(frame_.get()) + serialframe::kOverhead > capacity_) {
        reset();
        return Step::Dropped;
      }
      frameLength_ = serialframe::payloadLength(frame_.get()) + serialframe::kOverhead;
      state_ = State::Body;
      return Step::More;
    case State::Body:
      frame_[count_++] = byte;
      if (count_ < frameLength_) return Step::More;
      if (!serialframe::checkFcc(frame_.get())) {
        reset();
        return Step::BadFcc;
      }
      // The payload stays readable until the next byte is fed.
      state_ = State::Hunting;
      return Step::Complete;
  }
  return Step::More;
}

const uint8_t* SerialFrameReceiver::payload() const { return frame_.get() + serialframe::kHeaderSize; }

size_t SerialFrameReceiver::payloadLength() const { return serialframe::payloadLength(frame_.get()); }

int decodeSerialPayload(const llrp::TypeRegistry& registry, const uint8_t* payload, size_t length,
                        std::deque<std::unique_ptr<llrp::Message>>& queue, llrp::ErrorDetails& error) {
  size_t position = 0;
  while (position < length) {
    llrp::FrameDecoder decoder(registry, payload + position, length - position);
    std::unique_ptr<llrp::Message> message = decoder.decodeMessage();
    error = decoder.error();
    if (message == nullptr) {
      linkresult::recordFailure(error, linkresult::kMiscFailure, linkresult::kTextNullMessage);
      return error.resultCode;
    }
    queue.push_back(std::move(message));
    position += readBigEndian32(payload + position + 2);
  }
  return error.resultCode;
}
