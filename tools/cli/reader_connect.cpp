// The connection dialog's settings, connect and teardown, for veltrane-cli.
#include "cli/reader_connect.h"

#include <algorithm>
#include <mutex>

#include "link/tcp_link.h"
#include "session/operations.h"
#include "session/stop_protocol.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace cli {
namespace {

// How long the teardown waits for the worker to leave the link: a stop's wait.
constexpr int kTeardownRestPolls = 100;

}  // namespace

std::string serialDevicePath(const std::string& port) {
  // Searching from position 0 matches only a leading, upper-case "COM": "COM12" becomes \\.\COM12,
  // while "/dev/ttyUSB0" and "com3" pass unchanged.
  if (port.rfind("COM", 0) == 0) return "\\\\.\\" + port;
  return port;
}

void applyConnectionSettings(CReaderSession& session) {
  using settings::getProfileInt;
  constexpr unsigned kHighestSession = 3;
  const std::string path = settings::settingsFilePath();
  // Only the low byte counts, and it is masked before the clamp: 5 gives 3, 256 gives 0, and -1
  // becomes 255 and then 3.
  unsigned sessionNumber =
      static_cast<unsigned>(getProfileInt(settings::kAntennaConfig, settings::kSession, settings::kSessionDefault, path)) &
      0xFF;
  session.singulationSession = static_cast<uint8_t>(std::min(sessionNumber, kHighestSession));
  session.tagPopulation = static_cast<uint16_t>(
      getProfileInt(settings::kAntennaConfig, settings::kTagPopulation, settings::kTagPopulationDefault, path));
  // The cast keeps the low 16 bits, so 65536 gives 0. Stream raises a 0 to 1 after this call, so
  // the call must come first.
  session.reportN = static_cast<uint16_t>(
      getProfileInt(settings::kROReportSpec, settings::kReportN, settings::kReportNDefault, path));
}

int32_t connectReader(CReaderSession& session, const Options& options) {
  // The host wins when both are set. Without one, port must hold a value, since it is dereferenced
  // unchecked.
  if (options.host) return session.Connect(options.host, std::nullopt, 0);
  return session.Connect(std::nullopt, serialDevicePath(*options.port), kSerialBaudRate);
}

// Call this before destroySession: for -3 the reason is read from the session's own connection.
std::string connectFailureText(CReaderSession& session, const Options& options, int32_t result) {
  const std::string where = options.host ? *options.host + ":" + std::to_string(kLlrpPort) : *options.port;
  std::string cause;
  switch (result) {
    case -3:
      // With no connection object the cause stays empty and the text ends after the colon.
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
  return where + ": " + cause;
}

namespace {

// Takes the lock requestStop also holds. That function changes only kStartRequested and kRunning,
// so a later stop leaves kNoWorker in place.
void storeNoWorker(CReaderSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  session.inventoryState = kNoWorker;
}

}  // namespace

void tearDownReader(CReaderSession& session) {
  storeNoWorker(session);
  // The result is dropped, so the deletes and the close still go out after a timeout.
  waitForWorkerAtRest(session, kTeardownRestPolls);
  deleteAllROSpecs(&session);
  deleteAllAccessSpecs(&session);
  closeConnection(&session);
}

void destroySession(CReaderSession& session) {
  storeNoWorker(session);
  // Callers must not use their reference after this; stream calls GetInstance again for each
  // attempt.
  CReaderSession::DestroyInstance();
}

}  // namespace cli
