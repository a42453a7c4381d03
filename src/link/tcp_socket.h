// The TCP socket calls of the link and of the simulator's server, one unit
// per platform (tcp_socket_posix.cpp on POSIX sockets, tcp_socket_windows.cpp
// on Winsock 2), so that neither asks which platform it runs on. IPv4 only.
// Every wait and transfer goes on after a signal; a send to a peer that has
// gone fails instead of raising a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tcpsocket {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

inline constexpr int kNameNotFound = -1;
inline constexpr int kNoSocketMade = -3;
inline constexpr int kConnectFailed = -4;

// Resolves host (only ever handed to the resolver as data) and connects to
// port, giving up after timeoutMs: 0 with the socket (TCP_NODELAY, blocking),
// or kNameNotFound, kNoSocketMade or kConnectFailed with failure in words
// ("connection refused", "no route", "timed out", or the system's text).
int connect(const std::string& host, uint16_t port, int timeoutMs, Socket& connected, std::string& failure);
void close(Socket socket);
// Ends both directions; a wait for input on the socket returns.
void shutdown(Socket socket);

// Waits until one of the sockets has input (or its end), for at most
// timeoutMs (negative: no limit). kNoSocket entries are skipped. 1 with
// ready[i] set for each socket that has input, 0 when the time ran out, -1
// on failure.
int waitReadable(std::span<const Socket> sockets, std::span<bool> ready, int timeoutMs);
// What arrived, up to size bytes: the count, 0 when the peer closed, -1 on failure.
long receive(Socket socket, uint8_t* bytes, size_t size);
// Sends every byte; false when the connection failed.
bool sendAll(Socket socket, const uint8_t* bytes, size_t size);
// Lets the system probe a silent peer: the first probe after idleMs without
// traffic, then one each idleMs, the connection failing after `probes`
// unanswered ones (Windows keeps its own count of probes). False when the
// system refused.
bool enableKeepaliveProbes(Socket socket, int idleMs, int probes);

// Makes sendSome and receiveSome on socket return at once.
bool setNonBlocking(Socket socket);
inline constexpr long kNothingYet = -2;
// On a non-blocking socket: the bytes the socket took (0 when it takes none
// now), or -1 when the connection failed.
long sendSome(Socket socket, const uint8_t* bytes, size_t size);
// On a non-blocking socket: the bytes that arrived, kNothingYet when none
// has, 0 when the peer closed, -1 on failure.
long receiveSome(Socket socket, uint8_t* bytes, size_t size);

// What waitForTraffic found.
struct Traffic {
  bool input = false;  // the socket has input, or its end or an error
  bool room = false;   // the socket takes output
  bool woken = false;  // the wake socket has input
};
// Waits until socket has input, or room for output when wantRoom, or wake
// (kNoSocket: none) has input, for at most timeoutMs: 1 with traffic set, 0
// when the time ran out, -1 on failure.
int waitForTraffic(Socket socket, bool wantRoom, Socket wake, Traffic& traffic, int timeoutMs);
// A wait for input on socket returns once at least this many bytes have
// arrived (or its end, or an error); a receive takes what there is. Where
// the system has no such bound, a wait returns at the first byte.
void setInputThreshold(Socket socket, int bytes);

// A listening socket bound to bindAddress:port (port 0 takes a free one):
// 0 with the socket and the bound port, or -1 with error in words.
int listen(const std::string& bindAddress, uint16_t port, Socket& listening, uint16_t& boundPort,
           std::string& error);
// The next client (TCP_NODELAY), or kNoSocket.
Socket accept(Socket listening);
// Two connected sockets: a byte sent into writeEnd wakes a wait on readEnd.
bool makeWakePair(Socket& readEnd, Socket& writeEnd);

}  // namespace tcpsocket
