// veltrane-cli's command line: the command and its options.
#pragma once

#include <optional>
#include <string>

namespace cli {

enum class Command { Inventory, Read, Write };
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
  bool help = false;
};

// Fills options from argv; false with a reason in error on a usage error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
const char* usageText();

}  // namespace cli
