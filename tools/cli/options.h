// veltrane-cli's command line: the command and its options.
#pragma once

#include <optional>
#include <string>

namespace cli {

enum class Command { Inventory, Read, Write, Stream };
enum class OutputFormat { Table, Csv, JsonLines };

struct Options {
  Command command = Command::Inventory;
  std::optional<std::string> host;
  std::optional<std::string> port;  // "COMn" or a device path
  int seconds = 5;
  OutputFormat format = OutputFormat::Table;
  std::string epc;
  int memoryBank = 1;  // 0 reserved, 1 EPC, 2 TID, 3 user
  std::string pointer = "2";
  std::string count = "6";
  std::string password = "00000000";
  std::string data;
  // stream: the broker (none: JSON lines on standard output), the topic
  // prefix, the reader's name in topics and payloads (none: from the
  // connection) and the bound of the in-memory read queue. Its --seconds
  // defaults to 0, which runs until SIGINT or SIGTERM.
  std::optional<std::string> mqttHost;
  int mqttPort = 0;  // 0: 1883, or 8883 with TLS
  std::string topicPrefix = "veltrane";
  std::optional<std::string> readerName;
  size_t queueBound = 1000000;
  // Reads per MQTT message at most, and how long the first of them waits
  // for the others.
  size_t batch = 1;
  int batchMs = 50;
  // The reader's keepalive period; silence for three of them is a lost reader.
  int keepaliveMs = 5000;
  // TLS (on with a CA file) and credentials for the broker. The password is
  // the first line of a file only its owner can read.
  std::optional<std::string> mqttCaFile;
  std::optional<std::string> mqttCertFile;
  std::optional<std::string> mqttKeyFile;
  std::optional<std::string> mqttUser;
  std::optional<std::string> mqttPasswordFile;
  // The MQTT keepalive: PINGREQ after this long with nothing sent; the
  // broker counts as lost after 1.5 times it with nothing heard.
  int mqttKeepaliveSeconds = 30;
  bool help = false;
};

// Fills options from argv; false with a reason in error on a usage error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
const char* usageText();

}  // namespace cli
