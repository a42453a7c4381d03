// The TCP socket calls on POSIX sockets: close-on-exec sockets, a connect
// made non-blocking and bounded with poll(), MSG_NOSIGNAL sends, and a
// Unix-domain socket pair for waking a waiting thread.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "link/tcp_socket.h"

namespace tcpsocket {
namespace {

constexpr int kListenBacklog = 4;

// A descriptor is an int, so narrowing the pointer-sized Socket loses nothing, and kNoSocket comes
// out as -1.
int fdOf(Socket socket) { return static_cast<int>(socket); }

// The result is ignored because a socket without the option still carries every byte, only with
// small sends possibly held back.
void setNoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// The first IPv4 address of host, with port.
bool resolveIpv4(const std::string& host, uint16_t port, sockaddr_in& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0) return false;
  // The length check keeps the copy below from reading past a shorter address.
  const bool found = results != nullptr && results->ai_addrlen >= sizeof(sockaddr_in);
  if (found) {
    std::memcpy(&address, results->ai_addr, sizeof(sockaddr_in));
    // The lookup was made without a service, so the result carries no port; it is filled in here
    // in network byte order.
    address.sin_port = htons(port);
  }
  ::freeaddrinfo(results);
  return found;
}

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
    // An interrupted connect goes on in the background just like one in progress, and calling it
    // again would report an error, so both cases wait below for the outcome.
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    // Fixed once before the loop, so that signals cannot stretch the wait: with 20000 ms allowed
    // and a signal after 5000, the next poll gets about 15000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The cast drops fractions, so less than 1 ms left counts as run out. It also keeps a
      // negative value from reaching poll(), which would then wait without limit.
      if (left.count() <= 0) return ETIMEDOUT;
      pollfd writable{fd, POLLOUT, 0};
      const int ready = ::poll(&writable, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return errno;
      if (ready > 0) break;
    }
    // Writable means only that the attempt has ended, not that it succeeded; SO_ERROR holds how it
    // ended, 0 for a connection.
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    if (error != 0) return error;
  }
  // Reads and writes wait in poll() and block afterwards.
  if (::fcntl(fd, F_SETFL, flags) < 0) return errno;
  return 0;
}

}  // namespace

int connect(const std::string& host, uint16_t port, int timeoutMs, Socket& connected, std::string& failure) {
  sockaddr_in address{};
  if (!resolveIpv4(host, port, address)) {
    failure = "name not found";
    return kNameNotFound;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    failure = std::strerror(errno);
    return kNoSocketMade;
  }
  // The reason comes from the returned value and not from errno, which later calls may change. The
  // descriptor is closed before returning, and connected is left untouched.
  if (const int error = connectWithin(fd, address, timeoutMs); error != 0) {
    failure = connectFailureText(error);
    ::close(fd);
    return kConnectFailed;
  }
  setNoDelay(fd);
  connected = fd;
  return 0;
}

// The caller must drop its own copy of the value afterwards, since the system may give the same
// number to the next descriptor opened.
void close(Socket socket) {
  if (socket != kNoSocket) ::close(fdOf(socket));
}

// The descriptor stays open and still needs close().
void shutdown(Socket socket) { ::shutdown(fdOf(socket), SHUT_RDWR); }

int waitReadable(std::span<const Socket> sockets, std::span<bool> ready, int timeoutMs) {
  std::vector<pollfd> fds;
  // poll() skips a negative descriptor and reports nothing for it, so the empty entries stay in
  // the list and fds[i] keeps matching sockets[i].
  for (const Socket socket : sockets) fds.push_back({socket == kNoSocket ? -1 : fdOf(socket), POLLIN, 0});
  for (;;) {
    const int count = ::poll(fds.data(), fds.size(), timeoutMs);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? -1 : 0;
    // A hang-up or error counts as ready too, so that the caller's next receive meets it. ready
    // must be at least as long as sockets, and is written only when 1 is returned.
    for (size_t i = 0; i < fds.size(); ++i) ready[i] = fds[i].revents != 0;
    return 1;
  }
}

bool setNonBlocking(Socket socket) {
  const int flags = ::fcntl(fdOf(socket), F_GETFL);
  return flags >= 0 && ::fcntl(fdOf(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

long sendSome(Socket socket, const uint8_t* bytes, size_t size) {
  for (;;) {
    const ssize_t n = ::send(fdOf(socket), bytes, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // A full send buffer is no failure: 0 tells the caller to keep the bytes and try again once
    // there is room.
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

long receiveSome(Socket socket, uint8_t* bytes, size_t size) {
  for (;;) {
    const ssize_t n = ::recv(fdOf(socket), bytes, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // Nothing to read needs a value of its own here, because 0 already means that the peer closed.
    return errno == EAGAIN || errno == EWOULDBLOCK ? kNothingYet : -1;
  }
}

int waitForTraffic(Socket socket, bool wantRoom, Socket wake, Traffic& traffic, int timeoutMs) {
  // Room is asked for only on demand: an idle connection nearly always has some, and the wait
  // would then return at once each time.
  pollfd fds[2] = {{fdOf(socket), static_cast<short>(POLLIN | (wantRoom ? POLLOUT : 0)), 0},
                   {wake == kNoSocket ? -1 : fdOf(wake), POLLIN, 0}};
  for (;;) {
    const int count = ::poll(fds, 2, timeoutMs);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? -1 : 0;
    traffic.input = (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    traffic.room = (fds[0].revents & POLLOUT) != 0;
    traffic.woken = fds[1].revents != 0;
    return 1;
  }
}

void setInputThreshold(Socket socket, int bytes) {
  ::setsockopt(fdOf(socket), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
}

// May return fewer bytes than asked, so the caller has to count. size must not be 0, as the
// resulting 0 would read as a close; CTcpLink asks only while at least one byte is lacking.
long receive(Socket socket, uint8_t* bytes, size_t size) {
  for (;;) {
    const ssize_t n = ::recv(fdOf(socket), bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

bool sendAll(Socket socket, const uint8_t* bytes, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    // The system may take only part: of 10000 bytes with 4000 taken, the next round sends 6000
    // from offset 4000.
    const ssize_t n = ::send(fdOf(socket), bytes + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool enableKeepaliveProbes(Socket socket, int idleMs, int probes) {
  const int fd = static_cast<int>(socket);
  const int on = 1;
  // Rounded up to whole seconds, with 1 as the least: 1500 ms gives 2, and 0 gives 1.
  const int seconds = std::max(1, (idleMs + 999) / 1000);
  // The chain stops at the first refusal, and options set before it stay set.
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

int listen(const std::string& bindAddress, uint16_t port, Socket& listening, uint16_t& boundPort,
           std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(bindAddress.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve " + bindAddress + ": " + ::gai_strerror(rc);
    return -1;
  }
  // Frees the address list on every return from here on, while found stays usable for bind.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Must be called straight after the failing call, as it reads errno; the text is built before
  // close() can change it.
  auto fail = [&](const std::string& what) {
    error = what + " " + bindAddress + ":" + service + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  };
  if (fd < 0) return fail("socket for");
  // Lets a restarted server bind its port again while connections of the previous run linger in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0) return fail("cannot bind");
  if (::listen(fd, kListenBacklog) != 0) return fail("cannot listen on");
  // With port 0 the system picks the number at bind, so it is read back from the socket.
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  boundPort = ntohs(bound.sin_port);
  listening = fd;
  return 0;
}

Socket accept(Socket listening) {
  // The close-on-exec flag is set in the same call, leaving no moment in which a program started
  // by another thread could inherit the client.
  const int fd = ::accept4(fdOf(listening), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return kNoSocket;
  setNoDelay(fd);
  return fd;
}

// The caller owns both ends and closes each; on failure neither argument is changed.
bool makeWakePair(Socket& readEnd, Socket& writeEnd) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  readEnd = pair[0];
  writeEnd = pair[1];
  return true;
}

}  // namespace tcpsocket
