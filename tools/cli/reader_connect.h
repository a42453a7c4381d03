// How veltrane-cli connects a session the way the connection dialog does:
// the three settings it gives the session first, the TCP or serial connect
// and why it failed, and the teardown. Shared by the one-shot commands and
// stream, which connects again after a lost reader.
#pragma once

#include <cstdint>
#include <string>

#include "cli/options.h"
#include "session/session.h"

namespace cli {

inline constexpr int kSerialBaudRate = 115200;

// "COMn" becomes the device-namespace path the serial link expects; anything
// else is taken as a device path.
std::string serialDevicePath(const std::string& port);

// Session, TagPopulation and N from the settings file, as the connection
// dialog stores them before connecting.
void applyConnectionSettings(CReaderSession& session);

// CReaderSession::Connect to --host or --port.
int32_t connectReader(CReaderSession& session, const Options& options);
// Where the failed connect went and why, for the line after "Connect to RFID
// reader error": "192.168.0.2:5084: connection refused".
std::string connectFailureText(CReaderSession& session, const Options& options, int32_t result);

// The connection dialog's teardown, results ignored: from now on no start is
// taken (inventoryState 0), then all ROSpecs and AccessSpecs deleted and
// CLOSE_CONNECTION, once the worker has left the link (or its wait ran out:
// the link serialises the calls all the same). The link stays open for what
// the caller still takes from it.
void tearDownReader(CReaderSession& session);

// Destroys the process-wide session as the connection dialog does: its
// inventoryState 0 first, so that the worker ends without stop steps.
void destroySession(CReaderSession& session);

}  // namespace cli
