// The serial port layer under the serial transport, on termios and poll():
// opening and configuring a port (8N1 raw, the baud rate, CTS output flow
// control, DTR cleared, RTS set), the locked block write with its RTS
// handling and completion wait, the one-byte read with its 1000 ms bound,
// purging and closing. Every irregularity goes to the event log with the
// system's own texts. Pseudo-terminals have no modem-control lines: that is
// detected at open and the RTS/DTR steps are skipped there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class CSerialPort {
public:
  CSerialPort() = default;
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // 0; -1 when no path is given; otherwise the errno of opening or configuring.
  // "\\.\COMn" is mapped to a device (see resolveSerialDevicePath).
  int InitSerial(const std::string& devicePath, int baudRate);
  bool isOpen() const { return fd_ >= 0; }

  // Holds writeLock around writePort; true when writePort returned above 0.
  bool writeLocked(const uint8_t* bytes, size_t count);
  // 1 on success, otherwise a negative value.
  int writePort(const uint8_t* bytes, size_t count);
  // 1 when a byte was read into *dest, 0 when the port's read time-out passed
  // without a byte, negative on failure (-1 closed port, -2 no destination).
  int readPortByte(uint8_t* dest);
  void purgePort();
  void closePort();

private:
  int configureLine();   // errno of the first failing step, else 0
  void releaseDevice();  // closes the descriptor, giving up exclusive use
  int awaitClearToSend();
  int sendAll(const uint8_t* bytes, size_t count);
  int finishWrite(int result);  // sets RTS again; its failure overrides the result

  int fd_ = -1;
  int baudRate_ = 0;
  bool hasModemLines_ = false;
  std::mutex writeLock_;
};

// "\\.\COMn" becomes the device that the [SerialPorts] section of the settings
// file maps COMn to, else /dev/ttyS(n-1); any other path stands as it is.
std::string resolveSerialDevicePath(const std::string& devicePath);
