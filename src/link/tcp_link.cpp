// The TCP transport over the platform's sockets (tcp_socket.h). The receive
// count survives from one input read to the next, so a message may arrive
// over several reads; each receive asks for no more than the current
// message still lacks, so a read never takes bytes of the next message. A header announcing more than the
// receive buffer holds is a framing error, and closing or reopening drops a
// partly received message, so bytes of an old connection never glue onto a
// new one.
#include "link/tcp_link.h"

#include "link/link_result.h"
#include "link/tcp_socket.h"

namespace {

constexpr int kOpenFailed = -1;

uint32_t readBigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

CTcpLink::CTcpLink(const llrp::TypeRegistry* registry)
    : CLinkMessageLayer(registry),
      sendBuffer_(std::make_unique<uint8_t[]>(kBufferSize)),
      receiveBuffer_(std::make_unique<uint8_t[]>(kBufferSize)) {}

CTcpLink::~CTcpLink() { close(); }

int CTcpLink::open(const std::string& host) {
  if (isOpen()) {
    openFailure_ = "a link is already open";
    return kOpenFailed;
  }
  tcpsocket::Socket connected = tcpsocket::kNoSocket;
  if (const int result = tcpsocket::connect(host, kLlrpPort, kConnectTimeoutMs, connected, openFailure_); result != 0)
    return result;
  socket_ = connected;
  openFailure_.clear();
  return 0;
}

int CTcpLink::close() {
  if (!isOpen()) return -1;
  tcpsocket::close(socket_);
  socket_ = tcpsocket::kNoSocket;
  discardPartialMessage();
  return 0;
}

int CTcpLink::sendMessage(const llrp::Message& message) {
  sendError_.clear();
  if (!isOpen()) {
    linkresult::recordFailure(sendError_, linkresult::kMiscFailure, linkresult::kTextNotConnected);
    return sendError_.resultCode;
  }
  llrp::FrameEncoder encoder(sendBuffer_.get(), kBufferSize);
  encoder.encode(message);
  sendError_ = encoder.error();
  if (sendError_.resultCode != 0) return sendError_.resultCode;
  sendLength_ = encoder.length();

  // A stream socket may take part of the bytes; only a failing send is an error.
  if (!tcpsocket::sendAll(socket_, sendBuffer_.get(), sendLength_))
    linkresult::recordFailure(sendError_, linkresult::kSendFailed, linkresult::kTextSendIoError);
  return sendError_.resultCode;
}

CTcpLink::Extract CTcpLink::frameExtract(size_t& needed) const {
  if (receiveCount_ < llrp::kMessageHeaderSize) {
    needed = llrp::kMessageHeaderSize - receiveCount_;
    return Extract::NeedMore;
  }
  const uint32_t length = readBigEndian32(receiveBuffer_.get() + 2);
  if (length < llrp::kMessageHeaderSize || length > kBufferSize) return Extract::FramingError;
  if (receiveCount_ < length) {
    needed = length - receiveCount_;
    return Extract::NeedMore;
  }
  return Extract::Complete;
}

int CTcpLink::readInput(int waitMs, std::time_t timeLimit) {
  receiveError_.clear();
  for (;;) {
    size_t needed = 0;
    const Extract state = frameExtract(needed);
    if (state == Extract::FramingError) {
      linkresult::recordFailure(receiveError_, linkresult::kFramingError, linkresult::kTextFramingError);
      return receiveError_.resultCode;
    }
    if (state == Extract::Complete) return decodeStoredMessage();

    if (timeLimitPassed(timeLimit)) {
      linkresult::recordFailure(receiveError_, linkresult::kTimeout, linkresult::kTextTimeout);
      return receiveError_.resultCode;
    }
    if (waitMs >= 0) {
      bool readable = false;
      const int ready = tcpsocket::waitReadable(std::span(&socket_, 1), std::span(&readable, 1), waitMs);
      if (ready < 0) {
        linkresult::recordFailure(receiveError_, linkresult::kReceiveFailed, linkresult::kTextPollFailed);
        return receiveError_.resultCode;
      }
      if (ready == 0) {
        linkresult::recordFailure(receiveError_, linkresult::kTimeout, linkresult::kTextTimeout);
        return receiveError_.resultCode;
      }
    }
    const long received = tcpsocket::receive(socket_, receiveBuffer_.get() + receiveCount_, needed);
    if (received < 0) {
      linkresult::recordFailure(receiveError_, linkresult::kReceiveFailed, linkresult::kTextRecvIoError);
      return receiveError_.resultCode;
    }
    if (received == 0) {
      linkresult::recordFailure(receiveError_, linkresult::kEndOfFile, linkresult::kTextRecvEndOfFile);
      return receiveError_.resultCode;
    }
    receiveCount_ += static_cast<size_t>(received);
  }
}

int CTcpLink::decodeStoredMessage() {
  llrp::FrameDecoder decoder(*registry_, receiveBuffer_.get(), receiveCount_);
  std::unique_ptr<llrp::Message> message = decoder.decodeMessage();
  receiveError_ = decoder.error();
  receiveCount_ = 0;
  if (message == nullptr) {
    linkresult::recordFailure(receiveError_, linkresult::kMiscFailure, linkresult::kTextNullMessage);
    return receiveError_.resultCode;
  }
  inputQueue_.push_back(std::move(message));
  return receiveError_.resultCode;
}

int CTcpLink::enableKeepaliveProbes(int idleMs, int probes) {
  if (socket_ == tcpsocket::kNoSocket) return -1;
  return tcpsocket::enableKeepaliveProbes(socket_, idleMs, probes) ? 0 : -1;
}

