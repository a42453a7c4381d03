// veltrane-cli: a headless front over the reader session for scripting a
// reader or running it without a desktop. It connects as the connection
// dialog does (settings from Veltrane.ini, placed as the application places
// it), runs one command, and tears the connection down as the connection
// dialog does when it closes; stream manages its connections itself,
// reconnecting a lost reader.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/reader_connect.h"
#include "eventlog/event_log.h"
#include "locations/file_locations.h"
#include "session/session.h"

namespace cli {
std::atomic<bool> interrupted{false};
}  // namespace cli

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int runCommand(CReaderSession& session, const cli::Options& options) {
  switch (options.command) {
    case cli::Command::Inventory: return cli::runInventory(session, options);
    case cli::Command::Read: return cli::runTagRead(session, options);
    case cli::Command::Write: return cli::runTagWrite(session, options);
    case cli::Command::Stream: break;  // connects by itself, see main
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

  cli::installInterruptHandlers();
  locations::useFileLocationsOfThisProcess();
  OpenEventLog();
  if (options.command == cli::Command::Stream) {
    // stream connects, and connects again after a lost reader, by itself.
    const int streamStatus = cli::runStream(options);
    CloseEventLog();
    return streamStatus;
  }

  int status = kExitFailure;
  CReaderSession* session = CReaderSession::GetInstance();
  if (session) {
    cli::applyConnectionSettings(*session);
    int32_t result = cli::connectReader(*session, options);
    if (result != 0) {
      std::fprintf(stderr, "Connect to RFID reader error\n");
      std::fprintf(stderr, "%s\n", cli::connectFailureText(*session, options, result).c_str());
    } else {
      status = runCommand(*session, options);
      cli::tearDownReader(*session);
      session->connection->close();
    }
    cli::destroySession(*session);
  } else {
    std::fprintf(stderr, "Connect to RFID reader error\n");
  }
  CloseEventLog();
  return status;
}
