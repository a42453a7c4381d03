// The device behind a port path on Windows: "\\.\COMn" is the port itself,
// so every path is opened as given and no [SerialPorts] map is read.
#include "link/serial_port.h"

std::string resolveSerialDevicePath(const std::string& devicePath) { return devicePath; }
