// A scripted LLRP reader for link tests: listens on one loopback address at
// the LLRP port, accepts the client, sends exactly the bytes a test gives it
// and hands back what the client sent. Every wait is bounded generously.
// Each test gives it its own address from common/loopback_block.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/tcp_socket.h"

class ScriptedPeer {
public:
  explicit ScriptedPeer(std::string address);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  const std::string& address() const { return address_; }
  bool listening() const { return listener_ != tcpsocket::kNoSocket; }

  // Accepts the next client connection; the client connects first.
  bool accept();
  bool send(const std::vector<uint8_t>& bytes);
  // The next count bytes from the client, fewer when it closes or stops sending.
  std::vector<uint8_t> receive(size_t count);
  // Everything the client sends until it closes the connection.
  std::vector<uint8_t> receiveUntilClosed();
  void closeConnection();

private:
  bool waitReadable(tcpsocket::Socket socket);

  std::string address_;
  tcpsocket::Socket listener_ = tcpsocket::kNoSocket;
  tcpsocket::Socket connection_ = tcpsocket::kNoSocket;
};
