// The serial transport: frames out through the port's locked write, frames in
// through the byte-by-byte receiver. Decisions where the frame format leaves
// room: a frame announcing more than the receive buffer holds is dropped and
// the hunt goes on; an inner message that does not lie wholly in the payload
// fails to decode (the messages before it stay queued); a read that brings no
// byte is retried at the same position until the time limit; the port is
// closed when the link commands cannot be written, so it can be opened again.
#include "link/serial_link.h"

#include "eventlog/event_log.h"
#include "link/link_result.h"
#include "link/serial_frame.h"

namespace {

constexpr int kLinkFailed = -1;
// Room for the encoded message: the buffer less the header and the FCC.
constexpr size_t kMessageRoom = CSerialLink::kBufferSize - serialframe::kOverhead;
// The largest payload whose frame fits the receive buffer.
constexpr size_t kMaxReceivedPayload = CSerialLink::kBufferSize - serialframe::kOverhead;

uint32_t readBigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

CSerialLink::CSerialLink(const llrp::TypeRegistry* registry)
    : CLinkMessageLayer(registry),
      sendBuffer_(std::make_unique<uint8_t[]>(kBufferSize)),
      receiveBuffer_(std::make_unique<uint8_t[]>(kBufferSize)) {}

CSerialLink::~CSerialLink() {
  if (isOpen()) close();
}

int CSerialLink::open(const std::string& devicePath, int baudRate) {
  if (isOpen()) return kLinkFailed;
  const int result = port_.InitSerial(devicePath, baudRate);
  if (result != 0) {
    LogMessage("InitSerial error\r\n");
    return result;
  }
  if (!SendLLRPConnCommand()) {
    LogMessage("SendLLRPConnCommand error\r\n");
    port_.closePort();
    return kLinkFailed;
  }
  return 0;
}

int CSerialLink::close() {
  if (!isOpen()) return kLinkFailed;
  const bool disconnected = SendLLRPDisconnCommand();
  if (!disconnected) LogMessage("SendLLRPDisconnCommand error\r\n");
  port_.closePort();
  return disconnected ? 0 : kLinkFailed;
}

bool CSerialLink::SendLLRPConnCommand() {
  return port_.writeLocked(serialframe::kLinkConnect, serialframe::kLinkCommandSize);
}

bool CSerialLink::SendLLRPDisconnCommand() {
  return port_.writeLocked(serialframe::kLinkDisconnect, serialframe::kLinkCommandSize);
}

int CSerialLink::sendMessage(const llrp::Message& message) {
  sendError_.clear();
  if (!isOpen()) {
    linkresult::recordFailure(sendError_, linkresult::kMiscFailure, linkresult::kTextNotConnected);
    return sendError_.resultCode;
  }
  llrp::FrameEncoder encoder(sendBuffer_.get() + serialframe::kHeaderSize, kMessageRoom);
  encoder.encode(message);
  sendError_ = encoder.error();
  if (sendError_.resultCode != 0) return sendError_.resultCode;

  const size_t length = encoder.length();
  uint8_t* frame = sendBuffer_.get();
  frame[0] = serialframe::kStartByte;
  frame[1] = serialframe::kTypeLlrpData;
  frame[2] = static_cast<uint8_t>(length >> 8);
  frame[3] = static_cast<uint8_t>(length);
  frame[serialframe::kHeaderSize + length] = serialframe::computeFcc(frame + 1, length + serialframe::kHeaderSize - 1);
  sendLength_ = length + serialframe::kOverhead;

  if (!port_.writeLocked(frame, sendLength_))
    linkresult::recordFailure(sendError_, linkresult::kSendFailed, linkresult::kTextSendIoError);
  return sendError_.resultCode;
}

int CSerialLink::readInput(int /*waitMs: the port bounds each read itself*/, std::time_t timeLimit) {
  return readFrame(timeLimit);
}

int CSerialLink::readFrame(std::time_t timeLimit) {
  enum class State { Hunting, Header, Body };
  receiveError_.clear();
  uint8_t* frame = receiveBuffer_.get();
  State state = State::Hunting;
  size_t counter = 0;
  size_t bodyBytes = 0;
  receiveIndex_ = 0;
  auto reset = [&] {
    receiveIndex_ = 0;
    state = State::Hunting;
    counter = 0;
  };

  for (;;) {
    if (timeLimitPassed(timeLimit)) {
      linkresult::recordFailure(receiveError_, linkresult::kTimeout, linkresult::kTextTimeout);
      return receiveError_.resultCode;
    }
    const int read = port_.readPortByte(frame + receiveIndex_);
    if (read < 0) {
      reset();
      continue;
    }
    if (read == 0) continue;  // no byte within the port's time-out: same position again
    ++receiveIndex_;

    switch (state) {
      case State::Hunting:
        if (frame[0] == serialframe::kStartByte)
          state = State::Header;
        else
          receiveIndex_ = 0;
        break;
      case State::Header:
        if (++counter < serialframe::kHeaderSize - 1) break;
        counter = 0;
        if (serialframe::checkHeader(frame) != 0 || serialframe::payloadLength(frame) > kMaxReceivedPayload) {
          reset();
          break;
        }
        bodyBytes = serialframe::payloadLength(frame) + 1;
        state = State::Body;
        break;
      case State::Body:
        if (++counter < bodyBytes) break;
        if (!serialframe::checkFcc(frame)) {
          LogMessage("checkFcc error\r\n");
          reset();
          break;
        }
        return decodeFrame(bodyBytes - 1);
    }
  }
}

int CSerialLink::decodeFrame(size_t payloadLength) {
  const uint8_t* payload = receiveBuffer_.get() + serialframe::kHeaderSize;
  size_t position = 0;
  while (position < payloadLength) {
    // The decoder sees only the rest of the payload, so a message whose
    // header runs past it fails with the decoder's own result code.
    llrp::FrameDecoder decoder(*registry_, payload + position, payloadLength - position);
    std::unique_ptr<llrp::Message> message = decoder.decodeMessage();
    receiveError_ = decoder.error();
    if (message == nullptr) {
      linkresult::recordFailure(receiveError_, linkresult::kMiscFailure, linkresult::kTextNullMessage);
      return receiveError_.resultCode;
    }
    inputQueue_.push_back(std::move(message));
    position += readBigEndian32(payload + position + 2);
  }
  return receiveError_.resultCode;
}
