// A real Mosquitto broker for tests and benchmarks: started from a generated
// configuration on a free loopback port of 127.0.0.1, with persistence in a
// folder of its own, and stopped and started again on the same port.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "subprocess.h"

namespace mqtttest {

class MqttBroker {
public:
  // The broker's configuration, database and output live in folder.
  explicit MqttBroker(std::filesystem::path folder);
  ~MqttBroker();
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  // Starts the broker and waits until it accepts connections; the first
  // start picks the port, later ones reuse it. False when it did not come up.
  bool start();
  // SIGTERM, as a service manager stops it: the broker saves its
  // database, so persistent sessions and their queued messages survive.
  void stop();

  int port() const { return port_; }
  // The running broker's process ID, 0 while stopped.
  pid_t pid() const { return process_ ? process_->pid() : 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // What the broker wrote (its log), for failure messages.
  std::string output() const;

private:
  bool startOn(int port);

  std::filesystem::path folder_;
  int port_ = 0;
  std::unique_ptr<testtools::Subprocess> process_;
};

}  // namespace mqtttest
