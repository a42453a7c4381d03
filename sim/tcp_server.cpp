// Listening, accepting, reading whole LLRP messages, writing, over the
// platform's sockets (link/tcp_socket.h).
#include "sim/tcp_server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "link/tcp_socket.h"
#include "llrp/codec.h"

namespace sim {

namespace {

using tcpsocket::kNoSocket;
using tcpsocket::Socket;

constexpr size_t kReadChunk = 65536;

class TcpClientConnection : public ClientConnection {
public:
  explicit TcpClientConnection(Socket socket) : socket_(socket) {}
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
  // never reused under a sender; shutting it down wakes the reader thread.
  void close() override {
    closed_ = true;
    tcpsocket::shutdown(socket_);
  }

  bool closed() const { return closed_; }
  Socket socket() const { return socket_; }

private:
  Socket socket_;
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
  if (!tcpsocket::makeWakePair(wakeRead_, wakeWrite_)) {
    error_ = "no wake socket for " + bindAddress + ":" + std::to_string(port);
    stop();
    return -1;
  }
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
    const uint8_t stopByte = 0;
    tcpsocket::sendAll(wakeWrite_, &stopByte, 1);
    thread_.join();
  }
  for (Socket* socket : {&listenSocket_, &wakeRead_, &wakeWrite_}) {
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
    if (ready[0]) break;

    if (ready[1]) {
      const Socket accepted = tcpsocket::accept(listenSocket_);
      if (accepted != kNoSocket) {
        if (client) {
          const std::vector<uint8_t> refusal = handler_.refusal();
          tcpsocket::sendAll(accepted, refusal.data(), refusal.size());
          tcpsocket::close(accepted);
        } else {
          client = std::make_shared<TcpClientConnection>(accepted);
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
      // A closed client is ended when the wait reports its shutdown.
    }
  }
  if (client) endClient();
}

}  // namespace sim
