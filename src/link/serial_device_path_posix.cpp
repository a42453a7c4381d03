// The device behind a Windows-style port path: "\\.\COMn" (n 1 to 255) is
// looked up in the [SerialPorts] section of the settings file and otherwise
// becomes /dev/ttyS(n-1), the kernel's name for the same legacy port.
#include <string_view>

#include "link/serial_port.h"
#include "settings/settings_keys.h"

namespace {

constexpr std::string_view kDeviceNamespacePrefix = "\\\\.\\";
constexpr std::string_view kComPortStem = "COM";
constexpr int kLastComPort = 255;
constexpr std::string_view kLegacySerialDevice = "/dev/ttyS";

bool isComStem(std::string_view text) {
  if (text.size() != kComPortStem.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char upper = (text[i] >= 'a' && text[i] <= 'z') ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (upper != kComPortStem[i]) return false;
  }
  return true;
}

// The port number of "COMn" written without leading zeros; 0 when it is none.
int comPortNumber(std::string_view name) {
  if (name.size() <= kComPortStem.size() || !isComStem(name.substr(0, kComPortStem.size()))) return 0;
  const std::string_view digits = name.substr(kComPortStem.size());
  if (digits.front() == '0' || digits.size() > 3) return 0;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number <= kLastComPort ? number : 0;
}

}  // namespace

std::string resolveSerialDevicePath(const std::string& devicePath) {
  const std::string_view path = devicePath;
  if (!path.starts_with(kDeviceNamespacePrefix)) return devicePath;
  const int number = comPortNumber(path.substr(kDeviceNamespacePrefix.size()));
  if (number == 0) return devicePath;
  const std::string mapped = settings::serialPortDevice(std::string(kComPortStem) + std::to_string(number));
  if (!mapped.empty()) return mapped;
  return std::string(kLegacySerialDevice) + std::to_string(number - 1);
}
