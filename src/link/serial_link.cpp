// The serial transport: frames out through the port's locked write, frames in
// through the byte-by-byte receiver (serial_frame_receiver.h). Decisions where
// the frame format leaves room: a read that brings no byte is retried at the
// same position until the time limit; the port is closed when the link
// commands cannot be written, so it can be opened again.
#include "link/serial_link.h"

#include "eventlog/event_log.h"
#include "link/link_result.h"
#include "link/serial_frame.h"

namespace {

constexpr int kLinkFailed = -1;
// Room for the encoded message: the buffer less the header and the FCC.
constexpr size_t kMessageRoom = CSerialLink::kBufferSize - serialframe::kOverhead;
}  // namespace

CSerialLink::CSerialLink(const llrp::TypeRegistry* registry)
    : CLinkMessageLayer(registry),
      sendBuffer_(std::make_unique<uint8_t[]>(kBufferSize)),
      receiver_(kBufferSize) {}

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
  receiveError_.clear();
  receiver_.reset();
  for (;;) {
    if (timeLimitPassed(timeLimit)) {
      linkresult::recordFailure(receiveError_, linkresult::kTimeout, linkresult::kTextTimeout);
      return receiveError_.resultCode;
    }
    uint8_t byte = 0;
    const int read = port_.readPortByte(&byte);
    if (read < 0) {
      // Every failed read here means the port is closed or the device is
      // gone (an adapter pulled, the far end of a pseudo-terminal closed);
      // hunting on would wait out the time limit and report a quiet line.
      receiver_.reset();
      linkresult::recordFailure(receiveError_, linkresult::kReceiveFailed, linkresult::kTextRecvIoError);
      return receiveError_.resultCode;
    }
    if (read == 0) continue;  // no byte within the port's time-out: same position again

    switch (receiver_.feed(byte)) {
      case SerialFrameReceiver::Step::More:
      case SerialFrameReceiver::Step::Dropped:
        break;
      case SerialFrameReceiver::Step::BadFcc:
        LogMessage("checkFcc error\r\n");
        break;
      case SerialFrameReceiver::Step::Complete:
        return decodeSerialPayload(*registry_, receiver_.payload(), receiver_.payloadLength(), inputQueue_,
                                   receiveError_);
    }
  }
}
