// Feeds arbitrary bytes, one at a time, to the serial frame receiver and
// decodes the payload of every frame it completes, as the serial link does.
// A completed frame must carry a payload that fits the receive buffer.
#include <cstdlib>
#include <deque>

#include "link/serial_frame.h"
#include "link/serial_frame_receiver.h"
#include "link/serial_link.h"
#include "llrp/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto registry = llrp::TypeRegistry::createCore();
  SerialFrameReceiver receiver(CSerialLink::kBufferSize);
  std::deque<std::unique_ptr<llrp::Message>> queue;
  for (size_t i = 0; i < size; ++i) {
    if (receiver.feed(data[i]) != SerialFrameReceiver::Step::Complete) continue;
    if (receiver.payloadLength() == 0 || receiver.payloadLength() + serialframe::kOverhead > CSerialLink::kBufferSize)
      std::abort();
    llrp::ErrorDetails error;
    decodeSerialPayload(*registry, receiver.payload(), receiver.payloadLength(), queue, error);
    if (error.resultCode == 0 && queue.empty()) std::abort();  // success means at least one message
    queue.clear();
  }
  return 0;
}
