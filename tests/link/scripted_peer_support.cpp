// The scripted peer on plain POSIX sockets.
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "link/tcp_link.h"

namespace {
constexpr int kGenerousWaitMs = 10000;
}

ScriptedPeer::ScriptedPeer(std::string address) : address_(std::move(address)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kLlrpPort);
  if (::inet_pton(AF_INET, address_.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return;
  }
  listener_ = fd;
}

ScriptedPeer::~ScriptedPeer() {
  closeConnection();
  if (listener_ >= 0) ::close(listener_);
}

bool ScriptedPeer::waitReadable(int fd) {
  pollfd readable{fd, POLLIN, 0};
  return ::poll(&readable, 1, kGenerousWaitMs) == 1;
}

bool ScriptedPeer::accept() {
  closeConnection();
  if (!listening() || !waitReadable(listener_)) return false;
  connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return connection_ >= 0;
}

bool ScriptedPeer::send(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> ScriptedPeer::receive(size_t count) {
  std::vector<uint8_t> bytes(count);
  size_t received = 0;
  while (received < count && waitReadable(connection_)) {
    const ssize_t n = ::recv(connection_, bytes.data() + received, count - received, 0);
    if (n <= 0) break;
    received += static_cast<size_t>(n);
  }
  bytes.resize(received);
  return bytes;
}

std::vector<uint8_t> ScriptedPeer::receiveUntilClosed() {
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  while (waitReadable(connection_)) {
    const ssize_t n = ::recv(connection_, chunk, sizeof(chunk), 0);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

void ScriptedPeer::closeConnection() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
}
