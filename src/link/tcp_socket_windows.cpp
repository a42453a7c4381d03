// The TCP socket calls on Winsock 2: WSAStartup once per process, closesocket,
// a connect made non-blocking and bounded with select(), WSAPoll for the
// input waits, and a loopback connection for waking a waiting thread.
// Windows raises no signal for a send to a closed connection.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "link/tcp_socket.h"

namespace tcpsocket {
namespace {

// Gives the portable socket calls their Winsock form, with a Socket value being the SOCKET handle
// itself. Both connect() and listen() start Winsock before anything else, so a process has to go
// through one of them before the other calls can work. Sockets from connect() are left blocking,
// which receive() and sendAll() rely on; after setNonBlocking() a socket belongs with sendSome(),
// receiveSome() and waitForTraffic() instead. makeWakePair() builds on listen() and connect() to
// make a socket that the two wait functions can watch along with the others. Errors come back as
// return values, with a text where a string is passed in.
constexpr int kListenBacklog = 4;

SOCKET handleOf(Socket socket) { return static_cast<SOCKET>(socket); }

// Winsock is started once and left running until the process ends.
bool startWinsock() {
  // call_once makes threads that arrive together wait for the first one's WSAStartup, so none sees
  // ready too early. A failed start is remembered too: later calls return false without trying
  // again.
  static std::once_flag started;
  static bool ready = false;
  std::call_once(started, [] {
    WSADATA data{};
    ready = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return ready;
}

std::string systemText(int error) {
  // Without the ignore-inserts flag, a system message holding a placeholder such as %1 would look
  // for arguments that are not passed here.
  char text[256] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  // A failed lookup gives length 0 and so an empty string, which turns into the number, such as
  // "error 12345". System messages end in a full stop and a line break; both are trimmed so that
  // the text can stand inside a longer sentence.
  std::string words(text, length);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
  return words.empty() ? "error " + std::to_string(error) : words;
}

// Gives fixed words to the common failures, so these do not depend on the system's language.
// WSAETIMEDOUT covers both the limit in connectWithin() and the network stack giving up by itself.
std::string connectFailureText(int error) {
  switch (error) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH: return "no route";
    case WSAETIMEDOUT: return "timed out";
    default: return systemText(error);
  }
}

void setNoDelay(SOCKET handle) {
  const BOOL on = TRUE;
  ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}

bool setBlocking(SOCKET handle, bool blocking) {
  // FIONBIO takes the opposite sense of the parameter: 1 turns waiting off, 0 turns it on.
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(handle, FIONBIO, &nonBlocking) == 0;
}

// An empty name is no reader: Windows' resolver would give this computer's
// own addresses for it.
bool resolveIpv4(const std::string& host, uint16_t port, sockaddr_in& address) {
  if (host.empty()) return false;
  addrinfo hints{};
  // Asking for IPv4 alone is what allows the result to be copied as a sockaddr_in below.
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0) return false;
  // Only the first address is used; a name with several does not get the others tried.
  const bool found = results != nullptr && results->ai_addrlen >= sizeof(sockaddr_in);
  if (found) {
    std::memcpy(&address, results->ai_addr, sizeof(sockaddr_in));
    // The lookup was given no service name, so the port has to be filled in here, in network byte
    // order.
    address.sin_port = htons(port);
  }
  ::freeaddrinfo(results);
  return found;
}

// 0, or the Winsock error of the failure (WSAETIMEDOUT when the time ran out).
int connectWithin(SOCKET handle, const sockaddr_in& address, int timeoutMs) {
  // A blocking connect would wait as long as the system likes; non-blocking mode lets select()
  // apply timeoutMs. On every failure path the socket is left as it is, since the caller closes
  // it.
  if (!setBlocking(handle, false)) return ::WSAGetLastError();
  if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int started = ::WSAGetLastError();
    // WSAEWOULDBLOCK means the attempt is under way; any other error is final.
    if (started != WSAEWOULDBLOCK) return started;
    fd_set writable;
    // Winsock reports a failed non-blocking connect in the exception set, not the write set, so
    // both must be watched or a refusal would look like a timeout.
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(handle, &writable);
    FD_SET(handle, &failed);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument, which other systems need as the highest descriptor plus
    // one.
    const int ready = ::select(0, nullptr, &writable, &failed, &limit);
    if (ready == SOCKET_ERROR) return ::WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    if (FD_ISSET(handle, &failed)) {
      // select() tells only that the attempt failed; SO_ERROR holds the reason. If that reads 0, a
      // refusal is reported, because returning 0 would mean success to the caller.
      int error = 0;
      int length = sizeof(error);
      if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return ::WSAGetLastError();
      return error != 0 ? error : WSAECONNREFUSED;
    }
  }
  // Reads and writes wait in WSAPoll and block afterwards.
  if (!setBlocking(handle, true)) return ::WSAGetLastError();
  return 0;
}

}  // namespace

// Resolves, creates and connects in that order, with a different return code for each stage that
// fails. connected is written only on success and failure only on an error. timeoutMs bounds the
// connection attempt alone; the name lookup before it is not counted.
int connect(const std::string& host, uint16_t port, int timeoutMs, Socket& connected, std::string& failure) {
  if (!startWinsock()) {
    failure = "Winsock is not available";
    return kNoSocketMade;
  }
  sockaddr_in address{};
  if (!resolveIpv4(host, port, address)) {
    failure = "name not found";
    return kNameNotFound;
  }
  // The no-inherit flag keeps child processes from getting a copy of the handle, which would hold
  // the connection open after this process closes it.
  const SOCKET handle = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) {
    failure = systemText(::WSAGetLastError());
    return kNoSocketMade;
  }
  // connectWithin() hands back the error as its value, so the closesocket() below cannot overwrite
  // it before it is turned into text.
  if (const int error = connectWithin(handle, address, timeoutMs); error != 0) {
    failure = connectFailureText(error);
    ::closesocket(handle);
    return kConnectFailed;
  }
  // Turns off the delay that gathers small writes, so a short message goes out at once.
  setNoDelay(handle);
  connected = static_cast<Socket>(handle);
  return 0;
}

// Accepts kNoSocket and does nothing, so cleanup code such as makeWakePair() can call it without
// checking first.
void close(Socket socket) {
  if (socket != kNoSocket) ::closesocket(handleOf(socket));
}

// Ends both directions but keeps the handle, so close() still has to follow.
void shutdown(Socket socket) { ::shutdown(handleOf(socket), SD_BOTH); }

// Returns 1 when some socket is ready, 0 when the time ran out and -1 on failure. ready must be at
// least as long as sockets, since both are indexed by the same i.
int waitReadable(std::span<const Socket> sockets, std::span<bool> ready, int timeoutMs) {
  // WSAPoll gets only the sockets there are; where tells whose entry is whose.
  std::vector<WSAPOLLFD> fds;
  // For sockets {kNoSocket, A, B}, fds holds two entries and where is {1, 2}; an event on fds[1]
  // therefore sets ready[2].
  std::vector<size_t> where;
  for (size_t i = 0; i < sockets.size(); ++i) {
    // Cleared before the wait, so a timeout, a failure or a skipped slot leaves false and not a
    // value from an earlier call.
    ready[i] = false;
    if (sockets[i] == kNoSocket) continue;
    fds.push_back({handleOf(sockets[i]), POLLRDNORM, 0});
    where.push_back(i);
  }
  const int count = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
  if (count <= 0) return count < 0 ? -1 : 0;
  // Any event counts, including hang-up and error, which WSAPoll reports without being asked. The
  // read that follows then finds out what happened.
  for (size_t j = 0; j < fds.size(); ++j) ready[where[j]] = fds[j].revents != 0;
  return 1;
}

// One-way: after this, sendAll() would take a full send buffer for a failure, and receive() would
// return -1 when nothing has arrived.
bool setNonBlocking(Socket socket) {
  u_long on = 1;
  return ::ioctlsocket(handleOf(socket), FIONBIO, &on) == 0;
}

// Makes one attempt and may take only part of the bytes; the caller keeps the rest. 0 means there
// is no room now, -1 that the send failed.
long sendSome(Socket socket, const uint8_t* bytes, size_t size) {
  const int n = ::send(handleOf(socket), reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0);
  if (n != SOCKET_ERROR) return n;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

// Keeps three outcomes apart: 0 when the peer has closed its side, kNothingYet when no data is
// waiting, and -1 for a failure.
long receiveSome(Socket socket, uint8_t* bytes, size_t size) {
  const int n = ::recv(handleOf(socket), reinterpret_cast<char*>(bytes), static_cast<int>(size), 0);
  if (n != SOCKET_ERROR) return n;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? kNothingYet : -1;
}

// Returns 1 with traffic filled in, 0 on timeout and -1 on failure; in the last two cases traffic
// is not touched, so old flags must not be read then.
int waitForTraffic(Socket socket, bool wantRoom, Socket wake, Traffic& traffic, int timeoutMs) {
  // Room is asked for only when there is something to send. A socket is writable nearly all the
  // time, so asking always would end each wait at once.
  WSAPOLLFD fds[2] = {{handleOf(socket), static_cast<SHORT>(POLLRDNORM | (wantRoom ? POLLWRNORM : 0)), 0},
                      {wake == kNoSocket ? INVALID_SOCKET : handleOf(wake), POLLRDNORM, 0}};
  // With no wake socket the count of 1 keeps the second entry out of the poll.
  const int count = ::WSAPoll(fds, wake == kNoSocket ? 1 : 2, timeoutMs);
  if (count <= 0) return count < 0 ? -1 : 0;
  // Hang-up and errors count as input so that the caller goes on to read and learns of the end
  // there, instead of waiting again.
  traffic.input = (fds[0].revents & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) != 0;
  traffic.room = (fds[0].revents & POLLWRNORM) != 0;
  // fds[1] was not polled when there is no wake socket, so wake is tested first.
  traffic.woken = wake != kNoSocket && fds[1].revents != 0;
  return 1;
}

// WSAPoll takes no low-water mark: a wait returns at the first byte.
void setInputThreshold(Socket, int) {}

// For a blocking socket: waits for at least one byte and may return fewer than size. 0 means the
// peer closed its side.
long receive(Socket socket, uint8_t* bytes, size_t size) {
  const int n = ::recv(handleOf(socket), reinterpret_cast<char*>(bytes), static_cast<int>(size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

// For a blocking socket. A false result does not tell how many bytes had already gone out, so the
// message cannot be resumed from here.
bool sendAll(Socket socket, const uint8_t* bytes, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    // send() may take part of the data: if 600 of 1000 bytes go, the next round starts at offset
    // 600 with 400 left.
    const int n = ::send(handleOf(socket), reinterpret_cast<const char*>(bytes + sent), static_cast<int>(size - sent), 0);
    if (n == SOCKET_ERROR || n == 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Uses idleMs twice: with 5000, the first probe goes out after 5 s of silence, and unanswered
// probes repeat every 5 s. Both values are in milliseconds.
bool enableKeepaliveProbes(Socket socket, int idleMs, int /*probes: Windows sends ten*/) {
  tcp_keepalive settings{};
  settings.onoff = 1;
  settings.keepalivetime = static_cast<ULONG>(idleMs);
  settings.keepaliveinterval = static_cast<ULONG>(idleMs);
  DWORD returned = 0;
  return ::WSAIoctl(static_cast<SOCKET>(socket), SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0,
                    &returned, nullptr, nullptr) == 0;
}

// Returns 0 or -1; listening and boundPort are written only on success. With port 0 the system
// picks a free port, and boundPort is how the caller learns which.
int listen(const std::string& bindAddress, uint16_t port, Socket& listening, uint16_t& boundPort,
           std::string& error) {
  if (!startWinsock()) {
    error = "Winsock is not available";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // The service is always a number made from port, so the resolver need not look it up as a name.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(bindAddress.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve " + bindAddress + ": " + systemText(rc);
    return -1;
  }
  // Frees the address list on every return below, while found stays usable for the bind.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  const SOCKET handle = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  // Reads the last error before closing the socket, because closesocket() may replace it. It has
  // to be called straight after the failed call for the same reason.
  auto fail = [&](const std::string& what) {
    error = what + " " + bindAddress + ":" + service + ": " + systemText(::WSAGetLastError());
    if (handle != INVALID_SOCKET) ::closesocket(handle);
    return -1;
  };
  if (handle == INVALID_SOCKET) return fail("socket for");
  // Windows lets another socket take a port in use under SO_REUSEADDR;
  // exclusive use refuses that, as a POSIX system does.
  const BOOL on = TRUE;
  ::setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  if (::bind(handle, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) return fail("cannot bind");
  if (::listen(handle, kListenBacklog) != 0) return fail("cannot listen on");
  // Asks the socket for its real address, since port may have been 0.
  sockaddr_in bound{};
  int boundLength = sizeof bound;
  ::getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  boundPort = ntohs(bound.sin_port);
  listening = static_cast<Socket>(handle);
  return 0;
}

// Waits for a connection if the listener is blocking. kNoSocket stands for any failure, with no
// reason given.
Socket accept(Socket listening) {
  const SOCKET handle = ::accept(handleOf(listening), nullptr, nullptr);
  if (handle == INVALID_SOCKET) return kNoSocket;
  setNoDelay(handle);
  return static_cast<Socket>(handle);
}

// Windows has no socket pair: a connection over loopback to a listener made
// for it, taken only when the accepted peer is that connection's own end.
bool makeWakePair(Socket& readEnd, Socket& writeEnd) {
  Socket listening = kNoSocket;
  uint16_t port = 0;
  std::string error;
  // Loopback keeps the listener out of reach of other computers, and port 0 avoids a clash with a
  // port in use.
  if (listen("127.0.0.1", 0, listening, port, error) != 0) return false;
  std::string failure;
  Socket writer = kNoSocket;
  Socket reader = kNoSocket;
  // One thread can do both halves: the system completes the connection into the listener's queue,
  // so connect() returns before accept() is called.
  if (connect("127.0.0.1", port, 5000, writer, failure) == 0) {
    // The writer's own address and port are what the accepting side must see as its peer. Another
    // local program could have reached the port first, and its connection would show a different
    // port.
    sockaddr_in writerEnd{};
    int writerLength = sizeof writerEnd;
    ::getsockname(handleOf(writer), reinterpret_cast<sockaddr*>(&writerEnd), &writerLength);
    sockaddr_in peer{};
    int peerLength = sizeof peer;
    // Only one connection is taken. If it is a stranger's, it is closed and the whole call fails
    // instead of trying the next.
    const SOCKET accepted = ::accept(handleOf(listening), reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (accepted != INVALID_SOCKET) {
      if (peer.sin_port == writerEnd.sin_port && peer.sin_addr.s_addr == writerEnd.sin_addr.s_addr)
        reader = static_cast<Socket>(accepted);
      else
        ::closesocket(accepted);
    }
  }
  close(listening);
  // Also reached when connect() failed; writer is then still kNoSocket, which close() ignores.
  if (reader == kNoSocket) {
    close(writer);
    return false;
  }
  readEnd = reader;
  writeEnd = writer;
  return true;
}

}  // namespace tcpsocket
