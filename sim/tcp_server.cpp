// Sockets: listening, accepting, reading whole LLRP messages, writing.
#include "sim/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "llrp/codec.h"

namespace sim {

namespace {

constexpr int kListenBacklog = 4;
constexpr size_t kReadChunk = 65536;

class TcpClientConnection : public ClientConnection {
public:
  explicit TcpClientConnection(int fd) : fd_(fd) {}
  ~TcpClientConnection() override { ::close(fd_); }

  bool send(std::span<const uint8_t> message) override {
    std::lock_guard lock(sendMutex_);
    size_t sent = 0;
    while (sent < message.size() && !closed_) {
      const ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close();
        return false;
      }
      sent += size_t(n);
    }
    return sent == message.size();
  }

  // The socket stays open until the last owner lets go, so that its number is
  // never reused under a sender; shutting it down wakes the reader thread.
  void close() override {
    closed_ = true;
    ::shutdown(fd_, SHUT_RDWR);
  }

  bool closed() const { return closed_; }
  int fd() const { return fd_; }

private:
  int fd_;
  std::mutex sendMutex_;
  std::atomic<bool> closed_{false};
};

uint32_t announcedLength(const std::vector<uint8_t>& bytes) {
  return uint32_t(bytes[2]) << 24 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 8 | bytes[5];
}

void sendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += size_t(n);
  }
}

}  // namespace

TcpServer::TcpServer(LinkHandler& handler, LogSink log) : handler_(handler), log_(std::move(log)) {}

TcpServer::~TcpServer() { stop(); }

int TcpServer::start(const std::string& bindAddress, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(bindAddress.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error_ = "cannot resolve " + bindAddress + ": " + gai_strerror(rc);
    return -1;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  auto fail = [&](const std::string& what) {
    error_ = what + " " + bindAddress + ":" + service + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return -1;
  };
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("socket for");
  const int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listenFd_, found->ai_addr, found->ai_addrlen) != 0) return fail("cannot bind");
  if (::listen(listenFd_, kListenBacklog) != 0) return fail("cannot listen on");
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  port_ = ntohs(bound.sin_port);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) return fail("no wake pipe for");
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    error_ = "cannot start the server thread";
    return -1;
  }
  return 0;
}

void TcpServer::stop() {
  if (thread_.joinable()) {
    const char stopByte = 0;
    (void)!::write(wakeWrite_, &stopByte, 1);
    thread_.join();
  }
  for (int* fd : {&listenFd_, &wakeRead_, &wakeWrite_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void TcpServer::serve() {
  std::shared_ptr<TcpClientConnection> client;
  std::vector<uint8_t> stream;
  std::vector<uint8_t> chunk(kReadChunk);
  auto log = [&](const std::string& text) {
    if (log_) log_(text);
  };
  auto endClient = [&] {
    client->close();
    handler_.onClosed(*client);
    client.reset();
    stream.clear();
  };

  for (;;) {
    pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {client ? client->fd() : -1, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;

    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (client) {
          sendAll(fd, handler_.refusal());
          ::close(fd);
        } else {
          client = std::make_shared<TcpClientConnection>(fd);
          log("--- client connected");
          handler_.onConnected(client);
        }
      }
    }

    if (client && fds[2].revents) {
      const ssize_t n = ::recv(client->fd(), chunk.data(), chunk.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        endClient();
        continue;
      }
      stream.insert(stream.end(), chunk.begin(), chunk.begin() + n);
      // Cut whole messages off the front; the header's length is checked
      // before anything is trusted to it.
      size_t used = 0;
      while (client && !client->closed() && stream.size() - used >= llrp::kMessageHeaderSize) {
        const std::vector<uint8_t> header(stream.begin() + std::ptrdiff_t(used),
                                          stream.begin() + std::ptrdiff_t(used + llrp::kMessageHeaderSize));
        const uint32_t length = announcedLength(header);
        if (length < llrp::kMessageHeaderSize || length > kMaxClientMessageLength) {
          log("--- impossible message length " + std::to_string(length) + ": closing the connection");
          client->close();
          break;
        }
        if (stream.size() - used < length) break;
        handler_.onMessage(*client, std::span<const uint8_t>(stream.data() + used, length));
        used += length;
      }
      stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(used));
      // A closed client is ended when poll reports its shutdown.
    }
  }
  if (client) endClient();
}

}  // namespace sim
