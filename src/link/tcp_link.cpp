// The TCP transport on POSIX sockets. The receive count survives from one
// input read to the next, so a message may arrive over several reads; each
// receive asks for no more than the current message still lacks, so a read
// never takes bytes of the next message. A header announcing more than the
// receive buffer holds is a framing error, and closing or reopening drops a
// partly received message, so bytes of an old connection never glue onto a
// new one.
#include "link/tcp_link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "link/link_result.h"

namespace {

constexpr int kOpenFailed = -1;
constexpr int kNoSocket = -3;
constexpr int kConnectFailed = -4;

uint32_t readBigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The first IPv4 address of host, with the LLRP port. The host text is only
// ever handed to the resolver as data.
bool resolveIpv4(const std::string& host, sockaddr_in& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0) return false;
  const bool found = results != nullptr && results->ai_addrlen >= sizeof(sockaddr_in);
  if (found) {
    std::memcpy(&address, results->ai_addr, sizeof(sockaddr_in));
    address.sin_port = htons(kLlrpPort);
  }
  ::freeaddrinfo(results);
  return found;
}

// The words a caller shows for a failed connect.
const char* connectFailureText(int error) {
  switch (error) {
    case ECONNREFUSED: return "connection refused";
    case EHOSTUNREACH:
    case ENETUNREACH: return "no route";
    case ETIMEDOUT: return "timed out";
    default: return std::strerror(error);
  }
}

// Connects fd without blocking for longer than timeoutMs: 0, or the errno
// value of the failure (ETIMEDOUT when the time ran out).
int connectWithin(int fd, const sockaddr_in& address, int timeoutMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ETIMEDOUT;
      pollfd writable{fd, POLLOUT, 0};
      const int ready = ::poll(&writable, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return errno;
      if (ready > 0) break;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    if (error != 0) return error;
  }
  // The transport's reads and writes wait in poll() and block afterwards.
  if (::fcntl(fd, F_SETFL, flags) < 0) return errno;
  return 0;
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
  sockaddr_in address{};
  if (!resolveIpv4(host, address)) {
    openFailure_ = "name not found";
    return kOpenFailed;
  }

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    openFailure_ = std::strerror(errno);
    return kNoSocket;
  }
  if (const int error = connectWithin(fd, address, kConnectTimeoutMs); error != 0) {
    openFailure_ = connectFailureText(error);
    ::close(fd);
    return kConnectFailed;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  socket_ = fd;
  openFailure_.clear();
  return 0;
}

int CTcpLink::close() {
  if (!isOpen()) return -1;
  ::close(socket_);
  socket_ = -1;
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
  size_t sent = 0;
  while (sent < sendLength_) {
    const ssize_t n = ::send(socket_, sendBuffer_.get() + sent, sendLength_ - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      linkresult::recordFailure(sendError_, linkresult::kSendFailed, linkresult::kTextSendIoError);
      break;
    }
    sent += static_cast<size_t>(n);
  }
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
      pollfd readable{socket_, POLLIN, 0};
      const int ready = ::poll(&readable, 1, waitMs);
      // A signal is no failure: the loop waits again, up to the time limit.
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        linkresult::recordFailure(receiveError_, linkresult::kReceiveFailed, linkresult::kTextPollFailed);
        return receiveError_.resultCode;
      }
      if (ready == 0) {
        linkresult::recordFailure(receiveError_, linkresult::kTimeout, linkresult::kTextTimeout);
        return receiveError_.resultCode;
      }
    }
    const ssize_t received = ::recv(socket_, receiveBuffer_.get() + receiveCount_, needed, 0);
    if (received < 0 && errno == EINTR) continue;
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
  if (socket_ < 0) return -1;
  const int on = 1;
  const int seconds = std::max(1, (idleMs + 999) / 1000);
  const bool set = ::setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
                   ::setsockopt(socket_, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds) == 0 &&
                   ::setsockopt(socket_, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds) == 0 &&
                   ::setsockopt(socket_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
  return set ? 0 : -1;
}

