// The scripted peer on the link's own socket calls (link/tcp_socket.h), so
// that it serves the same cases on Linux and on Windows.
#include "scripted_peer.h"

#include <utility>

#include "link/tcp_link.h"
#include "link/tcp_socket.h"

namespace {
constexpr int kGenerousWaitMs = 10000;
}

ScriptedPeer::ScriptedPeer(std::string address) : address_(std::move(address)) {
  uint16_t boundPort = 0;
  std::string error;
  // A failed listen does not throw: the reset makes listening() return false, and accept() then
  // fails without waiting.
  if (tcpsocket::listen(address_, kLlrpPort, listener_, boundPort, error) != 0) listener_ = tcpsocket::kNoSocket;
}

ScriptedPeer::~ScriptedPeer() {
  closeConnection();
  tcpsocket::close(listener_);
}

bool ScriptedPeer::waitReadable(tcpsocket::Socket socket) {
  // With no connection this returns at once, so both receive loops end with what they have instead
  // of waiting.
  if (socket == tcpsocket::kNoSocket) return false;
  bool ready = false;
  return tcpsocket::waitReadable({&socket, 1}, {&ready, 1}, kGenerousWaitMs) == 1 && ready;
}

bool ScriptedPeer::accept() {
  // The previous connection is dropped first, even if no new client comes, so the peer holds one
  // connection at most.
  closeConnection();
  if (!listening() || !waitReadable(listener_)) return false;
  connection_ = tcpsocket::accept(listener_);
  return connection_ != tcpsocket::kNoSocket;
}

bool ScriptedPeer::send(const std::vector<uint8_t>& bytes) {
  return connection_ != tcpsocket::kNoSocket && tcpsocket::sendAll(connection_, bytes.data(), bytes.size());
}

std::vector<uint8_t> ScriptedPeer::receive(size_t count) {
  std::vector<uint8_t> bytes(count);
  size_t received = 0;
  while (received < count && waitReadable(connection_)) {
    const long n = tcpsocket::receive(connection_, bytes.data() + received, count - received);
    if (n <= 0) break;
    received += static_cast<size_t>(n);
  }
  // Cuts off the unfilled rest: if 8 of 14 bytes came before the loop ended, the caller gets 8.
  bytes.resize(received);
  return bytes;
}

std::vector<uint8_t> ScriptedPeer::receiveUntilClosed() {
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  // Silence for the whole wait ends this loop too, just as a close does.
  while (waitReadable(connection_)) {
    const long n = tcpsocket::receive(connection_, chunk, sizeof(chunk));
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

void ScriptedPeer::closeConnection() {
  tcpsocket::close(connection_);
  // After the reset, send() returns false and receive() returns no bytes until accept() succeeds
  // again.
  connection_ = tcpsocket::kNoSocket;
}
