// The MQTT client of the stream: MQTT 3.1.1 over TCP or TLS, QoS 1
// publishes, a retained last will, a bounded number of messages in flight,
// and reconnects with an exponential backoff. One network thread of the
// client's own owns the connection. publish() only queues a message, and
// flush() wakes the thread once for a whole run of them, which then leave
// in one write; the broker's acknowledgements are read many at a time. A
// message not acknowledged when a connection ends is sent again, in order,
// on the next. With a CA file the connection is TLS, the broker's
// certificate and host name verified; a user name and password go in
// CONNECT. Events reach the caller on the network thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/tcp_socket.h"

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
  // A CONNACK that refused the connection, in words; final when the broker
  // refused the credentials, and the client then stops trying.
  virtual void refused(const char* reason, bool final) = 0;
  // The TLS handshake failed in a way no retry can mend (the broker's
  // certificate did not verify, or the broker refused ours): the client
  // stops trying.
  virtual void untrusted(const char* reason) = 0;
  // A connect attempt before the first connection failed.
  virtual void unreachable(const char* reason) = 0;
  // The connection ended; expected is false when the client did not ask for it.
  virtual void disconnected(bool expected, const char* reason) = 0;
  // The broker acknowledged the QoS 1 message with this message ID.
  virtual void published(int messageId) = 0;
};

// Whether this build speaks TLS: false where OpenSSL was not at hand (the
// Windows build unless one is built in, see README).
bool tlsAvailable();

class TlsContext;
class Channel;

class Client {
public:
  // Null with a reason in error when the client cannot be set up (a TLS
  // file that cannot be used).
  static std::unique_ptr<Client> create(const ClientSettings& settings, ClientEvents& events, std::string& error);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts connecting; returns at once.
  void start();
  // Queues a QoS 1 message: 0, with its message ID, or -1 when MQTT cannot
  // carry it. It leaves at the next flush(); while no broker is connected it
  // waits and goes out once connected.
  int publish(const std::string& topic, std::string_view payload, bool retain, int* messageId);
  // Has the network thread send what publish() queued.
  void flush();
  // Sends DISCONNECT (the broker then drops the will) and ends the network thread.
  void disconnect();

private:
  // A QoS 1 message until the broker acknowledges it.
  struct Message {
    uint16_t id = 0;
    std::string packet;  // the whole PUBLISH
    bool acknowledged = false;
  };
  enum class Session {
    Lost,     // the connection failed or the broker went silent
    Refused,  // the broker refused CONNECT; a retry may mend it
    Final,    // the broker refused the credentials
    Stopped,  // disconnect() ended it
  };

  Client(const ClientSettings& settings, ClientEvents& events);
  void run();
  // Connects, with TLS when set, and sends CONNECT: null with the reason
  // (and final set when no retry can mend it).
  std::unique_ptr<Channel> open(std::string& failure, bool& final);
  // Serves a connection from CONNECT on until it is lost, the broker refused
  // it, or a stop: accepted tells whether the broker took CONNECT.
  Session serve(Channel& channel, std::string& reason, bool& accepted);
  // Reads what arrived and handles each packet: how the connection ended,
  // with the reason, or nothing while it goes on.
  std::optional<Session> takeInput(Channel& channel, std::string& reason, bool& accepted, bool& pingOutstanding);
  // Appends the messages that may go now to output (mutex_ held).
  void takeMessages(std::string& output);
  void acknowledge(uint16_t id);
  void resendUnacknowledged();
  bool stopRequested();
  void waitForWake(int timeoutMs);

  const ClientSettings settings_;
  ClientEvents& events_;
  std::unique_ptr<TlsContext> tls_;
  std::string connectPacket_;

  // flush() sends a byte into wakeWrite_ unless one is already on its way.
  tcpsocket::Socket wakeRead_ = tcpsocket::kNoSocket;
  tcpsocket::Socket wakeWrite_ = tcpsocket::kNoSocket;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool wakePending_ = false;
  bool stopping_ = false;
  std::deque<Message> messages_;  // in the order published
  std::vector<bool> idInUse_;
  uint16_t lastId_ = 0;
  // The first messages_, which the present connection has been given; the
  // unacknowledged among them are in flight.
  size_t sentPrefix_ = 0;
  size_t inFlight_ = 0;

  // The network thread's own.
  std::string input_;
  std::vector<int> acknowledgedIds_;
  std::thread network_;
};

}  // namespace mqtt
