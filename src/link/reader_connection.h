// CReaderConnection: the one front through which the session and the dialogs
// exchange LLRP messages with the reader. It owns the TCP and the serial
// transport, opens at most one of them, and dispatches every send and receive
// on connectionType (0 none, 1 TCP, 2 serial). The inventory worker and the
// window's (or command line's) thread both use it: each call takes the link's
// turn lock, and a transact holds it from its send until its response, so no
// two threads are ever inside a transport at once and every caller gets the
// response to its own request.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "link/turn_lock.h"
#include "llrp/codec.h"
#include "llrp/element.h"

class CTcpLink;
class CSerialLink;

class CReaderConnection {
public:
  // The registry stays the caller's and must outlive the connection.
  explicit CReaderConnection(const llrp::TypeRegistry* registry);
  ~CReaderConnection();
  CReaderConnection(const CReaderConnection&) = delete;
  CReaderConnection& operator=(const CReaderConnection&) = delete;

  int connectionType() const { return connectionType_; }

  // 0, or the transport's failure: -1 (already open or no such host),
  // -3 (no socket), -4 (connect failed or timed out).
  int openTcp(const std::string& host);
  // 0, -1, or the operating system's error code from opening the port.
  int openSerial(const std::string& devicePath, int baudRate);
  // 0, or -1 when the open transport could not be closed cleanly.
  int close();
  // Why the last open failed, in words ("connection refused", "timed out",
  // ...); empty after a successful open.
  std::string openFailure() const;

  // The response to request (its response type, or ERROR_MESSAGE, with its
  // message ID), or null; then failure, when given, receives why. The request
  // stays the caller's.
  std::unique_ptr<llrp::Message> transact(const llrp::Message& request, llrp::ErrorDetails* failure = nullptr);
  // Why the last transact failed: the open transport's send record when it
  // holds a failure, else its receive record; null when no link is open. The
  // record is the transport's own: another thread's exchange may change it,
  // so a thread that shares the link asks transact for its failure instead.
  const llrp::ErrorDetails* transactError() const;
  // The next received message, waiting up to timeoutMs (0: only what has
  // already arrived), or null; then failure, when given, receives why.
  std::unique_ptr<llrp::Message> receiveMessage(int timeoutMs, llrp::ErrorDetails* failure = nullptr);

  // Sends one message that has no response (KEEPALIVE_ACK): 0, or the
  // transport's result code; failure, when given, receives why.
  int send(const llrp::Message& message, llrp::ErrorDetails* failure = nullptr);
  // How long since the reader was last heard from (a response or a received
  // message), or since the link opened.
  std::chrono::steady_clock::duration silence() const;
  // TCP keepalive probes on the open TCP link: after idleMs without traffic,
  // every idleMs, `probes` of them unanswered close it. False when no TCP
  // link is open or the socket refused the options.
  bool enableTcpKeepalive(int idleMs, int probes);

  CTcpLink& tcpLink() { return *tcp_; }
  CSerialLink& serialLink() { return *serial_; }

private:
  const llrp::ErrorDetails* transactErrorLocked() const;
  void heardNow();

  mutable TurnLock turns_;
  std::atomic<int> connectionType_{0};
  std::atomic<std::chrono::steady_clock::rep> heardAt_{0};
  std::string openFailure_;
  std::unique_ptr<CTcpLink> tcp_;
  std::unique_ptr<CSerialLink> serial_;
};
