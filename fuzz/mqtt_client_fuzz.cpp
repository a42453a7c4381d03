// Everything the stream's MQTT client reads from a broker: arbitrary bytes
// as the broker's side of a connection, through a channel that hands them
// over in pieces of a size the first byte chooses, so that packets split at
// every point. The client has three messages in flight, so that PUBACKs,
// CONNACKs and every packet it must refuse meet its real reaction. Each
// input is one connection, which ends with the bytes; the client then stops.
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "link/tcp_socket.h"
#include "mqtt/mqtt_channel.h"
#include "mqtt/mqtt_client.h"

namespace {

class PiecewiseChannel : public mqtt::Channel {
public:
  PiecewiseChannel(tcpsocket::Socket socket, size_t piece) : Channel(socket), piece_(piece) {}
  long read(char* bytes, size_t size) override { return Channel::read(bytes, std::min(size, piece_)); }

private:
  size_t piece_;
};

// Tells when the client has stopped by itself.
class Ending : public mqtt::ClientEvents {
public:
  void connected() override {}
  void refused(const char*, bool final) override {
    if (final) end();
  }
  void untrusted(const char*) override { end(); }
  void unreachable(const char*) override {}
  void disconnected(bool, const char*) override {}
  void published(int) override {}
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
  }

private:
  void end() {
    std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  tcpsocket::Socket clientEnd = tcpsocket::kNoSocket;
  tcpsocket::Socket brokerEnd = tcpsocket::kNoSocket;
  if (!tcpsocket::makeWakePair(clientEnd, brokerEnd) || !tcpsocket::setNonBlocking(clientEnd)) std::abort();
  // The broker's bytes, then its end; what the client sends stays unread.
  tcpsocket::sendAll(brokerEnd, data + 1, size - 1);
  ::shutdown(brokerEnd, SHUT_WR);

  Ending events;
  mqtt::ClientSettings settings;
  settings.clientId = "fuzz";
  settings.host = "broker";
  settings.maxInflight = 2;
  settings.reconnectDelayFirst = 0;
  settings.reconnectDelayLongest = 0;
  bool opened = false;
  settings.openChannel = [&](std::string& failure, bool& final) -> std::unique_ptr<mqtt::Channel> {
    if (!opened) {
      opened = true;
      return std::make_unique<PiecewiseChannel>(clientEnd, piece);
    }
    failure = "the input is over";
    final = true;
    return nullptr;
  };
  std::string error;
  std::unique_ptr<mqtt::Client> client = mqtt::Client::create(settings, events, error);
  if (!client) std::abort();
  for (const char* payload : {"one", "two", "three"}) client->publish("t", payload, false, nullptr);
  client->start();
  client->flush();
  events.wait();
  client.reset();
  tcpsocket::close(brokerEnd);
  return 0;
}
