// The receiving side of the serial frame format as a state machine fed one
// byte at a time: it hunts for the start byte, checks the header, collects
// the payload and the FCC, and says when a good LLRP data frame is complete.
// Whatever is not a good LLRP data frame is dropped and the hunt goes on. It
// does no I/O, so the serial link feeds it from the port and tests feed it
// bytes directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "llrp/codec.h"
#include "llrp/element.h"
#include "llrp/types.h"

class SerialFrameReceiver {
public:
  enum class Step {
    More,      // the byte was taken; the frame is not complete yet
    Dropped,   // the frame so far was dropped (bad header, too long); hunting again
    BadFcc,    // a whole frame arrived with a wrong FCC and was dropped; hunting again
    Complete,  // a good LLRP data frame is complete: see payload()
  };

  // capacity: the whole frame, header and FCC included, must fit.
  explicit SerialFrameReceiver(size_t capacity);

  Step feed(uint8_t byte);
  // Back to hunting, dropping the frame so far.
  void reset();

  // The payload of the frame just completed.
  const uint8_t* payload() const;
  size_t payloadLength() const;

private:
  enum class State { Hunting, Header, Body };

  size_t capacity_;
  std::unique_ptr<uint8_t[]> frame_;
  size_t count_ = 0;
  size_t frameLength_ = 0;  // header, payload and FCC, once the header is good
  State state_ = State::Hunting;
};

// Decodes the LLRP messages that lie back to back in a frame's payload and
// appends them to queue. 0, or the failure of the first message that does not
// decode (with the messages before it queued) recorded in error.
int decodeSerialPayload(const llrp::TypeRegistry& registry, const uint8_t* payload, size_t length,
                        std::deque<std::unique_ptr<llrp::Message>>& queue, llrp::ErrorDetails& error);
