// The MQTT client of the stream: MQTT 3.1.1 over TCP or TLS, QoS 1
// publishes, a retained last will, a bounded number of messages in flight,
// reconnects with an exponential backoff, and a two-sided keepalive (a
// PINGREQ when nothing went out for the interval; the connection counts as
// lost when nothing at all came from the broker for 1.5 times it). What is
// read is parsed as it comes and bounded: a packet a publisher never asks
// for, or longer than any it takes, is a protocol error that closes the
// connection, which is then made again. One network thread of the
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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/tcp_socket.h"

namespace mqtt {

class Channel;

struct ClientSettings {
  std::string clientId;  // it, the will topic, the user and the password fit MQTT's strings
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
  unsigned keepaliveSeconds = 30;  // 1 to 65535
  // Opens the connection instead of TCP or TLS, for a fuzz target: null with
  // the reason, and final set when the client is to stop trying.
  std::function<std::unique_ptr<Channel>(std::string& failure, bool& final)> openChannel;
};

class ClientEvents {
public:
  virtual ~ClientEvents() = default;
  virtual void connected() = 0;
  // A CONNACK that refused the connection, in words; final when the broker
  // refused who we are (the credentials or the client ID), and the client
  // then stops trying.
  virtual void refused(const char* reason, bool final) = 0;
  // TLS failed in a way no retry can mend (the broker's certificate or name
  // did not verify, or the broker refused ours, also after a TLS 1.3
  // handshake): the client stops trying.
  virtual void untrusted(const char* reason) = 0;
  // A connect attempt before the first connection failed.
  virtual void unreachable(const char* reason) = 0;
  // The connection ended; expected is false when the client did not ask for it.
  virtual void disconnected(bool expected, const char* reason) = 0;
  // The broker acknowledged the QoS 1 message with this message ID.
  virtual void published(int messageId) = 0;
  // The broker did something harmless that it should not have (acknowledged
  // a message not in flight); the client ignored it. Once per connection.
  virtual void ignored(const char* what) { (void)what; }
};

// Whether this build speaks TLS: false where OpenSSL was not at hand (the
// Windows build unless one is built in, see README).
bool tlsAvailable();

class TlsContext;

class Client {
public:
  // Null with a reason in error when the client cannot be set up (a TLS
  // file that cannot be used, a string too long for MQTT, a keepalive out
  // of range).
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
    Broken,   // the broker broke the protocol; the client closed the connection
    Refused,  // the broker refused CONNECT; a retry may mend it
    Final,    // the broker refused who we are, or our certificate (said)
    Stopped,  // disconnect() ended it
  };
  // What the network thread keeps of a connection while it serves it.
  struct Link {
    bool accepted = false;  // the broker took CONNECT
    bool pingOutstanding = false;
    bool heard = false;  // bytes came in this turn
    bool oddityTold = false;
  };

  Client(const ClientSettings& settings, ClientEvents& events);
  void run();
  // Connects, with TLS when set, and sends CONNECT: null with the reason
  // (and final set when no retry can mend it).
  std::unique_ptr<Channel> open(std::string& failure, bool& final);
  // Serves a connection from CONNECT on until it is lost, the broker refused
  // it, or a stop: accepted tells whether the broker took CONNECT.
  Session serve(Channel& channel, std::string& reason, Link& link);
  // Reads what arrived, a bounded amount a turn, and handles each packet as
  // it comes: how the connection ended, with the reason, or nothing while
  // it goes on.
  std::optional<Session> takeInput(Channel& channel, std::string& reason, Link& link);
  // Handles the whole packets at the front of input_ and refuses at once a
  // packet the client never takes: how the connection ended, or nothing.
  std::optional<Session> takePackets(std::string& reason, Link& link);
  std::optional<Session> handle(uint8_t type, std::string_view body, std::string& reason, Link& link);
  // Appends the messages that may go now to output (mutex_ held).
  void takeMessages(std::string& output);
  // False when no message with this ID is in flight.
  bool acknowledge(uint16_t id);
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
