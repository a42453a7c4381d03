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
#include "link/tcp_link.h"
#include "locations/file_locations.h"
#include "session/operations.h"
#include "session/session.h"
#include "session/stop_protocol.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace cli {
std::atomic<bool> interrupted{false};
}  // namespace cli

namespace {

constexpr int kSerialBaudRate = 115200;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The first Ctrl-C (or SIGTERM) ends the command's waits and lets the
// teardown run; a second Ctrl-C ends the program at once.
extern "C" void onInterrupt(int signalNumber) {
  cli::interrupted = true;
  std::signal(signalNumber, SIG_DFL);
}

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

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

// How long the teardown waits for the worker to leave the link: a stop's wait.
constexpr int kTeardownRestPolls = 100;

// The connection dialog's teardown, results ignored, once the worker has left
// the link (or the wait ran out: the link serialises the calls all the same).
void tearDown(CReaderSession& session) {
  waitForWorkerAtRest(session, kTeardownRestPolls);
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

// The line after "Connect to RFID reader error": where, and why.
void printConnectFailure(CReaderSession& session, const cli::Options& options, int32_t result) {
  const std::string where = options.host ? *options.host + ":" + std::to_string(kLlrpPort) : *options.port;
  std::string cause;
  switch (result) {
    case -3:
      cause = session.connection ? session.connection->openFailure() : std::string();
      break;
    case -4:
      cause = "the reader did not report a successful connection";
      break;
    case -5:
    case -6:
    case -7:
      cause = lastOperationFailure().operation + ": " + lastOperationFailure().reason;
      break;
    default:
      cause = "the session could not be set up";
      break;
  }
  std::fprintf(stderr, "%s: %s\n", where.c_str(), cause.c_str());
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

  installInterruptHandlers();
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
      printConnectFailure(*session, options, result);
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
