// How veltrane-cli connects a session the way the connection dialog does:
// the three settings it gives the session first, and the TCP or serial
// connect. Shared by the one-shot commands and stream, which connects again
// after a lost reader.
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

}  // namespace cli
