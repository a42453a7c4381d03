// CReaderConnection: the one front through which the session and the dialogs
// exchange LLRP messages with the reader. It owns the TCP and the serial
// transport, opens at most one of them, and dispatches every send and receive
// on connectionType (0 none, 1 TCP, 2 serial). It has no lock: one thread at
// a time uses it.
#pragma once

#include <memory>
#include <string>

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
  // -3 (no socket), -4 (connect failed).
  int openTcp(const std::string& host);
  // 0, -1, or the operating system's error code from opening the port.
  int openSerial(const std::string& devicePath, int baudRate);
  // 0, or -1 when the open transport could not be closed cleanly.
  int close();

  // The response to request (its response type, or ERROR_MESSAGE, with its
  // message ID), or null. The request stays the caller's.
  std::unique_ptr<llrp::Message> transact(const llrp::Message& request);
  // Why the last transact failed: the open transport's send record when it
  // holds a failure, else its receive record; null when no link is open.
  const llrp::ErrorDetails* transactError() const;
  // The next received message, waiting up to timeoutMs (0: only what has
  // already arrived), or null.
  std::unique_ptr<llrp::Message> receiveMessage(int timeoutMs);

  CTcpLink& tcpLink() { return *tcp_; }
  CSerialLink& serialLink() { return *serial_; }

private:
  int connectionType_ = 0;
  std::unique_ptr<CTcpLink> tcp_;
  std::unique_ptr<CSerialLink> serial_;
};
