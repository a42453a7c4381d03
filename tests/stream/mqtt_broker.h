// A real Mosquitto broker for tests and benchmarks: started from a generated
// configuration on a free loopback port of 127.0.0.1, with persistence in a
// folder of its own, and stopped and started again on the same port.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "subprocess.h"

namespace mqtttest {

// A broker that speaks only TLS with this certificate and key, and lets in
// only the users of a password file made by mosquitto_passwd.
struct BrokerSecurity {
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
  std::filesystem::path passwordFile;
  std::string moreConfiguration;  // lines for the TLS listener (tls_version, require_certificate)
};

class MqttBroker {
public:
  // The broker's configuration, database and output live in folder. With
  // security its one listener is TLS; no plain listener is opened.
  explicit MqttBroker(std::filesystem::path folder, std::optional<BrokerSecurity> security = std::nullopt);
  ~MqttBroker();
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  // Starts the broker and waits until it accepts connections; the first
  // start picks the port, later ones reuse it. False when it did not come up.
  bool start();
  // SIGTERM, as a service manager stops it: the broker saves its
  // database, so persistent sessions and their queued messages survive.
  void stop();
  // Removes the database a stop saved, as a broker whose disk was lost:
  // the next start knows no retained message and no session.
  void forgetSavedState();

  int port() const { return port_; }
  // The running broker's process ID, 0 while stopped.
  pid_t pid() const { return process_ ? process_->pid() : 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // What the broker wrote (its log), for failure messages.
  std::string output() const;

private:
  bool startOn(int port);

  std::filesystem::path folder_;
  std::optional<BrokerSecurity> security_;
  int port_ = 0;
  std::unique_ptr<testtools::Subprocess> process_;
};

}  // namespace mqtttest
