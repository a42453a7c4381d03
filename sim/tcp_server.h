// LLRP over TCP, the reader's side: listens on a bind address and port, keeps
// one client at a time (a second one gets the handler's refusal and is
// closed), and cuts each client's byte stream into LLRP messages by the length
// in their headers. All socket I/O of the simulator is here, on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "link/tcp_socket.h"
#include "sim/connection.h"
#include "sim/reader_service.h"

namespace sim {

// The longest message a client may send; a header announcing more (or fewer
// than 10 bytes) is impossible and ends the connection.
inline constexpr uint32_t kMaxClientMessageLength = 1u << 20;

class ServerWake;  // the server's wake socket, shared with its connections

class TcpServer {
public:
  TcpServer(LinkHandler& handler, LogSink log);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Binds, listens and starts serving: 0, or -1 with error() saying why.
  // Port 0 takes an ephemeral port.
  int start(const std::string& bindAddress, uint16_t port);
  void stop();
  uint16_t boundPort() const { return port_; }
  const std::string& error() const { return error_; }

private:
  void serve();

  LinkHandler& handler_;
  LogSink log_;
  tcpsocket::Socket listenSocket_ = tcpsocket::kNoSocket;
  tcpsocket::Socket wakeRead_ = tcpsocket::kNoSocket;
  std::shared_ptr<ServerWake> wake_;
  uint16_t port_ = 0;
  std::string error_;
  std::thread thread_;
};

}  // namespace sim
