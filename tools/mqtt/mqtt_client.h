// The MQTT adapter over libmosquitto: one client with libmosquitto's own
// network thread (mosquitto_loop_start), QoS 1 publishes, a retained last
// will, a bounded number of messages in flight, and reconnects with
// libmosquitto's exponential backoff. Until the broker has answered once,
// the adapter itself tries again with the same backoff, since libmosquitto
// reconnects only a connection it has made. With a CA file the connection
// is TLS, the broker's certificate and host name verified; a user name and
// password go in CONNECT. Events reach the caller on the network thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct mosquitto;

namespace mqtt {

struct ClientSettings {
  std::string clientId;
  std::string host;
  int port = 1883;
  std::string willTopic;  // the will is retained, QoS 1
  std::string willPayload;
  unsigned maxInflight = 0;
  unsigned reconnectDelayFirst = 1;  // seconds; doubled up to reconnectDelayLongest
  unsigned reconnectDelayLongest = 30;
  std::string caFile;  // empty: plain TCP
  std::string certFile;  // a client certificate, with keyFile
  std::string keyFile;
  std::string user;  // empty: anonymous
  std::string password;
};

class ClientEvents {
public:
  virtual ~ClientEvents() = default;
  virtual void connected() = 0;
  // A CONNACK that refused the connection: libmosquitto's reason text;
  // final when the broker refused the credentials, and the client then
  // stops trying.
  virtual void refused(const char* reason, bool final) = 0;
  // The TLS handshake failed (the broker's certificate did not verify, or
  // ours was refused): the client stops trying.
  virtual void untrusted(const char* reason) = 0;
  // A connect attempt before the first connection failed.
  virtual void unreachable(const char* reason) = 0;
  // The connection ended; expected is false when the client did not ask for it.
  virtual void disconnected(bool expected, const char* reason) = 0;
  // The broker acknowledged the QoS 1 message with this message ID.
  virtual void published(int messageId) = 0;
};

// Whether this build has an MQTT client: false where libmosquitto was not at
// hand (the Windows build unless one is built in, see README).
bool clientAvailable();

class Client {
public:
  // Null with a reason in error when libmosquitto cannot be set up.
  static std::unique_ptr<Client> create(const ClientSettings& settings, ClientEvents& events, std::string& error);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts connecting; returns at once.
  void start();
  // Publishes with QoS 1: 0 when libmosquitto took the message, or its
  // error code. While no broker is connected a message taken waits in
  // libmosquitto and goes out once connected.
  int publish(const std::string& topic, std::string_view payload, bool retain, int* messageId);
  // Sends DISCONNECT (the broker then drops the will) and ends the network thread.
  void disconnect();

  static const char* errorText(int code);

  // libmosquitto's callbacks, on its network thread.
  void handleConnack(int result);
  void handleDisconnect(int result);
  void handlePublished(int messageId) { events_.published(messageId); }
  void noteLibraryError(const char* text);
  // The last error libmosquitto logged (OpenSSL's reason), else otherwise.
  std::string libraryErrorOr(const char* otherwise);

private:
  Client(const ClientSettings& settings, ClientEvents& events);
  void connectUntilAnswered();
  void runTlsNetwork();

  ClientSettings settings_;
  ClientEvents& events_;
  struct Destroy {
    void operator()(mosquitto* client) const;
  };
  std::unique_ptr<mosquitto, Destroy> client_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool loopRunning_ = false;
  bool stopping_ = false;
  std::string lastLibraryError_;  // libmosquitto's last logged error (OpenSSL's reason)
  bool finalFailure_ = false;  // credentials refused or a certificate untrusted: said once
  std::thread connector_;
  std::thread tlsNetwork_;
};

}  // namespace mqtt
