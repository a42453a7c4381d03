// Feeds arbitrary bytes, cut into chunks of varying size, through a real
// loopback connection to CTcpLink's input read, which cuts the stream into
// LLRP messages by their header lengths and decodes them. The first byte of
// the input seeds the chunk sizes. Every input gets a fresh connection, so a
// partly received message never carries over to the next input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/loopback_block.h"
#include "link/link_result.h"
#include "link/tcp_link.h"
#include "llrp/codec.h"

namespace {

// This process's own loopback block keeps it apart from the tests and from another run.
const std::string& listenAddress() {
  static const std::string address = loopback::address(1);
  return address;
}

int listenOnce() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kLlrpPort);
  ::inet_pton(AF_INET, listenAddress().c_str(), &address.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) std::abort();
  return fd;
}

// Reads what has arrived until the link has to wait; false once it can read no further.
bool readArrived(CTcpLink& link) {
  for (;;) {
    const int result = link.readInput(0, 0);
    while (link.receiveMessage(0) != nullptr) {
    }
    if (result == linkresult::kTimeout) return true;
    if (result == linkresult::kFramingError || result == linkresult::kEndOfFile ||
        result == linkresult::kReceiveFailed)
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto registry = llrp::TypeRegistry::createCore();
  static const int listener = listenOnce();
  if (size == 0) return 0;

  CTcpLink link(registry.get());
  if (link.open(listenAddress()) != 0) std::abort();
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) std::abort();

  unsigned chunkSeed = data[0];
  size_t position = 1;
  bool reading = true;
  while (reading && position < size) {
    chunkSeed = chunkSeed * 1103515245u + 12345u;
    const size_t chunk = std::min(size - position, size_t{1} + (chunkSeed >> 16) % 97);
    if (::send(peer, data + position, chunk, MSG_NOSIGNAL) != static_cast<ssize_t>(chunk)) std::abort();
    position += chunk;
    reading = readArrived(link);
  }
  ::close(peer);
  if (reading) readArrived(link);
  link.close();
  return 0;
}
