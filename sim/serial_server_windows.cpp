// The serial side of the simulator on Windows: not served. It is made of a
// pseudo-terminal, which Windows does not have; veltrane-sim.exe serves LLRP
// over TCP only, and a Windows client's COM port meets the Linux simulator
// (under Wine, a prefix's dosdevices/comN links to its pseudo-terminal).
#include "sim/serial_server.h"

namespace sim {

class SerialConnection {};

SerialServer::SerialServer(LinkHandler& handler, LogSink log) : handler_(handler), log_(std::move(log)) {}

SerialServer::~SerialServer() = default;

int SerialServer::start(const std::string&) {
  error_ = "serial mode needs a pseudo-terminal, which Windows does not have: veltrane-sim.exe serves TCP only";
  return -1;
}

void SerialServer::stop() {}

void SerialServer::injectFault(SerialFault) {}

void SerialServer::pullAdapter() {}

}  // namespace sim
