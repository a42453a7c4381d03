// veltrane-cli: a headless front over the reader session for scripting a
// reader or running it without a desktop. It connects as the connection
// dialog does (settings from Veltrane.ini, placed as the application places
// it), runs one command, and tears the connection down as the connection
// dialog does when it closes.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "eventlog/event_log.h"
#include "locations/file_locations.h"
#include "session/operations.h"
#include "session/session.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace cli {
std::atomic<bool> interrupted{false};
}  // namespace cli

namespace {

constexpr int kSerialBaudRate = 115200;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

extern "C" void onInterrupt(int) { cli::interrupted = true; }

// "COMn" becomes the device-namespace path the serial link expects; anything
// else is taken as a device path.
std::string serialDevicePath(const std::string& port) {
  if (port.rfind("COM", 0) == 0) return "\\\\.\\" + port;
  return port;
}

// The three values the connection dialog gives the session before connecting.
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

void storeNoWorker(CReaderSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  session.inventoryState = kNoWorker;
}

// The connection dialog's teardown, results ignored.
void tearDown(CReaderSession& session) {
  deleteAllROSpecs(&session);
  deleteAllAccessSpecs(&session);
  closeConnection(&session);
  if (session.connection) session.connection->close();
}

int runCommand(CReaderSession& session, const cli::Options& options) {
  switch (options.command) {
    case cli::Command::Inventory: return cli::runInventory(session, options);
    case cli::Command::Read: return cli::runTagRead(session, options);
    case cli::Command::Write: return cli::runTagWrite(session, options);
  }
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  cli::Options options;
  std::string error;
  if (!cli::parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "veltrane-cli: %s\n\n%s", error.c_str(), cli::usageText());
    return kExitUsage;
  }
  if (options.help) {
    const locations::FileLocations files = locations::chooseFileLocations(locations::currentSurroundings());
    std::fputs(cli::usageText(), stdout);
    std::printf("\nFiles for this run:\n  settings   %s\n  event log  %s\n", files.settingsFile.c_str(),
                files.logFile.c_str());
    return 0;
  }

  std::signal(SIGINT, onInterrupt);
  locations::useFileLocationsOfThisProcess();
  OpenEventLog();

  int status = kExitFailure;
  CReaderSession* session = CReaderSession::GetInstance();
  if (session) {
    applyConnectionSettings(*session);
    int32_t result = options.host ? session->Connect(options.host, std::nullopt, 0)
                                  : session->Connect(std::nullopt, serialDevicePath(*options.port), kSerialBaudRate);
    if (result != 0) {
      std::fprintf(stderr, "Connect to RFID reader error\n");
    } else {
      status = runCommand(*session, options);
      storeNoWorker(*session);
      tearDown(*session);
    }
    storeNoWorker(*session);
    CReaderSession::DestroyInstance();
  } else {
    std::fprintf(stderr, "Connect to RFID reader error\n");
  }
  CloseEventLog();
  return status;
}
