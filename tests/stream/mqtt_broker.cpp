// Starting Mosquitto: the configuration file, a free port outside the range
// the kernel hands out for outgoing connections (so that no client takes it
// while the broker is stopped), and the wait for its listener.
#include "mqtt_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace mqtttest {
namespace {

constexpr int kFirstCandidatePort = 20000;
constexpr int kCandidatePorts = 12000;  // below the ephemeral range, which starts at 32768
constexpr int kPortAttempts = 20;
constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kStartPoll = std::chrono::milliseconds(20);

int loopbackSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool portIsFree(int port) {
  const int fd = loopbackSocket();
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = loopback(port);
  const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

bool accepts(int port) {
  const int fd = loopbackSocket();
  const sockaddr_in address = loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Mosquitto started as root drops to the user "mosquitto", which could not
// write the test's folder: it is told to stay the user it was started as.
std::string currentUserName() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry ? entry->pw_name : "root";
}

}  // namespace

MqttBroker::MqttBroker(std::filesystem::path folder, std::optional<BrokerSecurity> security)
    : folder_(std::move(folder)), security_(std::move(security)) {}

MqttBroker::~MqttBroker() { stop(); }

bool MqttBroker::start() {
  if (port_ != 0) return startOn(port_);
  std::mt19937 random(static_cast<unsigned>(::getpid()) ^
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> candidates(kFirstCandidatePort, kFirstCandidatePort + kCandidatePorts - 1);
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    const int port = candidates(random);
    if (portIsFree(port) && startOn(port)) {
      port_ = port;
      return true;
    }
  }
  return false;
}

bool MqttBroker::startOn(int port) {
  const std::filesystem::path configuration = folder_ / "mosquitto.conf";
  std::ofstream file(configuration);
  file << "listener " << port << " 127.0.0.1\n";
  if (security_) {
    file << "certfile " << security_->certFile.string() << "\n"
         << "keyfile " << security_->keyFile.string() << "\n"
         << "allow_anonymous false\n"
         << "password_file " << security_->passwordFile.string() << "\n"
         << security_->moreConfiguration;
  } else {
    file << "allow_anonymous true\n";
  }
  file << "persistence true\n"
       << "persistence_location " << folder_.string() << "/\n"
       << "max_queued_messages 0\n"
       << "max_inflight_messages 100\n"
       << "set_tcp_nodelay true\n"
       << "user " << currentUserName() << "\n";
  file.close();
  process_ = std::make_unique<testtools::Subprocess>(
      MOSQUITTO_BROKER_PATH, std::vector<std::string>{"-c", configuration.string()}, folder_);
  const auto giveUp = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < giveUp) {
    if (process_->hasEnded()) return false;  // the port was taken after all
    if (accepts(port)) return true;
    std::this_thread::sleep_for(kStartPoll);
  }
  return false;
}

void MqttBroker::stop() {
  if (!process_) return;
  process_->terminate();
  process_->wait();
  process_.reset();
}

void MqttBroker::forgetSavedState() { std::filesystem::remove(folder_ / "mosquitto.db"); }

std::string MqttBroker::output() const {
  std::ifstream file(folder_ / "stderr.txt");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace mqtttest
