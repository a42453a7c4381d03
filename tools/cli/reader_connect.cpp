// The connection dialog's settings and connect, for veltrane-cli.
#include "cli/reader_connect.h"

#include <algorithm>

#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace cli {

std::string serialDevicePath(const std::string& port) {
  if (port.rfind("COM", 0) == 0) return "\\\\.\\" + port;
  return port;
}

void applyConnectionSettings(CReaderSession& session) {
  using settings::getProfileInt;
  constexpr unsigned kHighestSession = 3;
  const std::string path = settings::settingsFilePath();
  unsigned sessionNumber =
      static_cast<unsigned>(getProfileInt(settings::kAntennaConfig, settings::kSession, settings::kSessionDefault, path)) &
      0xFF;
  session.singulationSession = static_cast<uint8_t>(std::min(sessionNumber, kHighestSession));
  session.tagPopulation = static_cast<uint16_t>(
      getProfileInt(settings::kAntennaConfig, settings::kTagPopulation, settings::kTagPopulationDefault, path));
  session.reportN = static_cast<uint16_t>(
      getProfileInt(settings::kROReportSpec, settings::kReportN, settings::kReportNDefault, path));
}

int32_t connectReader(CReaderSession& session, const Options& options) {
  if (options.host) return session.Connect(options.host, std::nullopt, 0);
  return session.Connect(std::nullopt, serialDevicePath(*options.port), kSerialBaudRate);
}

}  // namespace cli
