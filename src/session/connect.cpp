// The connect sequence: open the link, wait for the reader's connection
// event, clear the reader, read its configuration, take the antenna settings
// from the settings file and install ROSpec 1 (once more with the reader's
// own settings when the first attempt fails).
#include "llrp/type_numbers.h"
#include "session/operations.h"
#include "session/session.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace {

constexpr int kConnectionEventWaitMs = 10000;
constexpr uint64_t kConnectionAttemptSuccess = 0;

}  // namespace

int32_t CReaderSession::CheckConnectionEvent() {
  int type = connection ? connection->connectionType() : 0;
  if (type != 1 && type != 2) return -1;
  std::unique_ptr<llrp::Message> message = connection->receiveMessage(kConnectionEventWaitMs);
  if (!message || message->typeNumber() != llrp::msg::READER_EVENT_NOTIFICATION) return -1;
  const llrp::Element* data = message->child(llrp::par::ReaderEventNotificationData);
  const llrp::Element* attempt = data ? data->child(llrp::par::ConnectionAttemptEvent) : nullptr;
  return attempt && attempt->get("Status") == kConnectionAttemptSuccess ? 0 : -1;
}

int32_t CReaderSession::ScrubReader() {
  if (resetConfigurationToFactoryDefaults(this) != 0) return -1;
  if (deleteAllROSpecs(this) != 0) return -2;
  if (deleteAllAccessSpecs(this) != 0) return -3;
  return 0;
}

void CReaderSession::readAntennaSettingsFile() {
  const std::string path = settings::settingsFilePath();
  antennaSettings.channelIndex = static_cast<uint16_t>(settings::getProfileInt(
      settings::kAntennaConfig, settings::kChannelIndex, settings::kChannelIndexDefault, path));
  for (int k = 1; k <= kAntennaCount; ++k)
    antennaSettings.transmitPower[k - 1] = static_cast<uint16_t>(settings::getProfileInt(
        settings::kAntennaConfig, settings::transmitPowerKey(k), settings::kTransmitPowerDefault, path));
  for (int k = 1; k <= kAntennaCount; ++k)
    antennaSettings.useAntenna[k - 1] = settings::getProfileInt(settings::kAntennaConfig, settings::useAntennaKey(k),
                                                                settings::kUseAntennaDefault, path);
}

int32_t CReaderSession::Connect(const std::optional<std::string>& host, const std::optional<std::string>& portPath,
                                int baudRate) {
  if (!connection) return -1;
  if (connection->connectionType() != 0) return -3;
  int opened = host ? connection->openTcp(*host) : connection->openSerial(portPath.value_or(""), baudRate);
  if (opened != 0) return -3;
  if (CheckConnectionEvent() != 0) return -4;
  if (ScrubReader() != 0) return -5;
  if (getReaderConfig(this) != 0) return -6;
  readAntennaSettingsFile();
  if (addROSpec(this) == 0) return 0;
  // Once more with the reader's own powers and channel.
  if (getReaderConfig(this) != 0) return -6;
  return addROSpec(this) == 0 ? 0 : -7;
}
