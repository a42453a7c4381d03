// The bytes between the MQTT client and the broker: a non-blocking TCP
// socket, plain or with TLS (OpenSSL, the broker's certificate and host name
// verified against a CA file, a client certificate when given).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "link/tcp_socket.h"

struct ssl_ctx_st;

namespace mqtt {

class Channel {
public:
  explicit Channel(tcpsocket::Socket socket) : socket_(socket) {}
  virtual ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // The bytes taken: above 0; 0 when the channel takes none now; -1 when the
  // connection failed (failure() says why).
  virtual long write(const char* bytes, size_t size);
  // The bytes read: above 0; 0 when none is there now; -1 when the broker
  // closed the connection or it failed.
  virtual long read(char* bytes, size_t size);
  // Whether the channel goes on only once the socket has room, with output
  // waiting or not (TLS may need to send for a read).
  virtual bool wantsRoom(bool outputWaiting) const { return outputWaiting; }
  // Bytes the channel holds that a wait on the socket would not show.
  virtual bool holdsInput() const { return false; }

  tcpsocket::Socket socket() const { return socket_; }
  const std::string& failure() const { return failure_; }
  // Whether the failure is the broker refusing who we are (an alert about
  // our certificate after a TLS 1.3 handshake): no retry can mend it.
  bool refusedUs() const { return refusedUs_; }

protected:
  tcpsocket::Socket socket_;
  std::string failure_;
  bool refusedUs_ = false;
};

// "connection failed: " and the system's reason for the last call that
// failed; a call that failed with no reason met the connection's end.
std::string connectionFailure();

// The TLS settings of every connection a client makes.
class TlsContext {
public:
  // Null with a reason in error when a file cannot be used.
  static std::unique_ptr<TlsContext> create(const std::string& caFile, const std::string& certFile,
                                            const std::string& keyFile, std::string& error);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  enum class Handshake { Done, Untrusted, Failed };
  // Runs the handshake on a connected non-blocking socket, for host, for at
  // most timeoutMs or until stopped() is true. Done with the channel; else
  // the reason in failure. Untrusted when no retry can mend it: a
  // certificate that does not verify, a host name it does not name (never
  // taken from the certificate's common name), or an alert from the broker
  // (it refused ours, or speaks no TLS version we do).
  Handshake open(tcpsocket::Socket socket, const std::string& host, int timeoutMs,
                 const std::function<bool()>& stopped, std::unique_ptr<Channel>& channel, std::string& failure);

private:
  explicit TlsContext(ssl_ctx_st* context) : context_(context) {}
  ssl_ctx_st* context_;
};

}  // namespace mqtt
