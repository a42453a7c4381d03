// CTcpLink: LLRP over a TCP connection to port 5084 of the reader, with no
// framing beyond the LLRP header; the receiver cuts the byte stream into
// messages by the length in each header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/link_message_layer.h"
#include "link/tcp_socket.h"

inline constexpr uint16_t kLlrpPort = 5084;
// A reader that drops the connect's packets would otherwise hold the caller
// for the system's whole SYN retry time, about two minutes.
inline constexpr int kConnectTimeoutMs = 20000;

class CTcpLink : public CLinkMessageLayer {
public:
  static constexpr size_t kBufferSize = 32768;

  explicit CTcpLink(const llrp::TypeRegistry* registry);
  ~CTcpLink() override;

  // Resolves host (IPv4 only) and connects to its port 5084, giving up after
  // kConnectTimeoutMs. Returns 0, -1 (a socket is already held, or host cannot
  // be resolved), -3 (no socket) or -4 (the connect failed or timed out; no
  // socket is left).
  int open(const std::string& host);
  // Why the last open failed, in words; empty after a successful open.
  const std::string& openFailure() const { return openFailure_; }
  // Closes the held socket without any LLRP exchange: 0, or -1 when none is held.
  int close();
  // Turns on TCP keepalive probes: idle and interval idleMs (whole seconds,
  // at least 1), closed after `probes` unanswered. 0, or -1.
  int enableKeepaliveProbes(int idleMs, int probes);

  bool isOpen() const override { return socket_ != tcpsocket::kNoSocket; }
  int sendMessage(const llrp::Message& message) override;

  // One input read: appends exactly one decoded message to the queue, or fails.
  int readInput(int waitMs, std::time_t timeLimit) override;

protected:
  bool readsWithoutWait() const override { return true; }

private:
  enum class Extract { NeedMore, Complete, FramingError };
  // Looks at the bytes stored so far; for NeedMore, needed is how many more
  // the current message still lacks.
  Extract frameExtract(size_t& needed) const;
  int decodeStoredMessage();
  void discardPartialMessage() { receiveCount_ = 0; }

  tcpsocket::Socket socket_ = tcpsocket::kNoSocket;
  std::string openFailure_;
  std::unique_ptr<uint8_t[]> sendBuffer_;
  size_t sendLength_ = 0;
  std::unique_ptr<uint8_t[]> receiveBuffer_;
  size_t receiveCount_ = 0;
};
