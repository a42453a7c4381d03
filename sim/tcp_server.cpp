// Listening, accepting, reading whole LLRP messages, writing, over the
// platform's sockets (link/tcp_socket.h).
#include "sim/tcp_server.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "link/tcp_socket.h"
#include "llrp/codec.h"

namespace sim {

using tcpsocket::kNoSocket;
using tcpsocket::Socket;

// What a byte into the wake socket asks of the server's thread.
constexpr uint8_t kStopByte = 0;
constexpr uint8_t kClientClosedByte = 1;

// The write end of the server's wake pair. A connection closed from another
// thread wakes the server's wait through it: a shutdown of the socket alone
// wakes a wait on Linux, but not Wine's WSAPoll, and Windows does not promise
// it either. Retired when the server stops, so that a connection that outlives the
// server never writes to a closed socket.
class ServerWake {
public:
  explicit ServerWake(Socket writeEnd) : writeEnd_(writeEnd) {}
  ~ServerWake() { retire(); }
  ServerWake(const ServerWake&) = delete;
  ServerWake& operator=(const ServerWake&) = delete;

  void signal(uint8_t byte) {
    std::lock_guard lock(lock_);
    if (writeEnd_ != kNoSocket) tcpsocket::sendAll(writeEnd_, &byte, 1);
  }
  void retire() {
    std::lock_guard lock(lock_);
    tcpsocket::close(writeEnd_);
    writeEnd_ = kNoSocket;
  }

private:
  std::mutex lock_;
  Socket writeEnd_;
};

namespace {

constexpr size_t kReadChunk = 65536;

class TcpClientConnection : public ClientConnection {
public:
  TcpClientConnection(Socket socket, std::shared_ptr<ServerWake> wake) : socket_(socket), wake_(std::move(wake)) {}
  ~TcpClientConnection() override { tcpsocket::close(socket_); }

  bool send(std::span<const uint8_t> message) override {
    std::lock_guard lock(sendMutex_);
    if (closed_) return false;
    if (!tcpsocket::sendAll(socket_, message.data(), message.size())) {
      close();
      return false;
    }
    return true;
  }

  // The socket stays open until the last owner lets go, so that its number is
  // never reused under a sender; the server's thread is woken to end it.
  void close() override {
    const bool wasOpen = !closed_.exchange(true);
    tcpsocket::shutdown(socket_);
    if (wasOpen) wake_->signal(kClientClosedByte);
  }

  bool closed() const { return closed_; }
  Socket socket() const { return socket_; }

private:
  Socket socket_;
  std::shared_ptr<ServerWake> wake_;
  std::mutex sendMutex_;
  std::atomic<bool> closed_{false};
};

uint32_t announcedLength(const std::vector<uint8_t>& bytes) {
  return uint32_t(bytes[2]) << 24 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 8 | bytes[5];
}

}  // namespace

TcpServer::TcpServer(LinkHandler& handler, LogSink log) : handler_(handler), log_(std::move(log)) {}

TcpServer::~TcpServer() { stop(); }

int TcpServer::start(const std::string& bindAddress, uint16_t port) {
  if (tcpsocket::listen(bindAddress, port, listenSocket_, port_, error_) != 0) return -1;
  Socket wakeWrite = kNoSocket;
  if (!tcpsocket::makeWakePair(wakeRead_, wakeWrite)) {
    error_ = "no wake socket for " + bindAddress + ":" + std::to_string(port);
    stop();
    return -1;
  }
  wake_ = std::make_shared<ServerWake>(wakeWrite);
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
    wake_->signal(kStopByte);
    thread_.join();
  }
  if (wake_) wake_->retire();
  for (Socket* socket : {&listenSocket_, &wakeRead_}) {
    tcpsocket::close(*socket);
    *socket = kNoSocket;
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
    const Socket sockets[3] = {wakeRead_, listenSocket_, client ? client->socket() : kNoSocket};
    bool ready[3] = {};
    if (tcpsocket::waitReadable(sockets, ready, -1) < 0) break;
    if (ready[0]) {
      uint8_t asked[64];
      const long n = tcpsocket::receive(wakeRead_, asked, sizeof asked);
      if (n <= 0 || std::find(asked, asked + n, kStopByte) != asked + n) break;
    }
    // A client closed by this thread or another is ended before anything
    // else, so that a client connecting after it is served.
    if (client && client->closed()) {
      endClient();
      continue;
    }

    if (ready[1]) {
      const Socket accepted = tcpsocket::accept(listenSocket_);
      if (accepted != kNoSocket) {
        if (client) {
          const std::vector<uint8_t> refusal = handler_.refusal();
          tcpsocket::sendAll(accepted, refusal.data(), refusal.size());
          tcpsocket::close(accepted);
        } else {
          client = std::make_shared<TcpClientConnection>(accepted, wake_);
          log("--- client connected");
          handler_.onConnected(client);
        }
      }
    }

    if (client && ready[2]) {
      const long n = tcpsocket::receive(client->socket(), chunk.data(), chunk.size());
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
    }
  }
  if (client) endClient();
}

}  // namespace sim
