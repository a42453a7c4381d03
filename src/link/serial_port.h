// The serial port layer under the serial transport: opening and configuring
// a port (8N1 raw, the baud rate, CTS output flow control, DTR cleared, RTS
// set), the locked block write with its RTS handling and completion wait, the
// one-byte read with its 1000 ms bound, purging and closing (which lets the
// output already written go out first). Every irregularity goes to the event
// log with the system's own texts. One unit per platform:
// serial_port_windows.cpp on the Win32 serial API (overlapped I/O),
// serial_port_posix.cpp on termios and poll(). A port without modem-control
// lines (a pseudo-terminal, also as Wine's COM port) is detected at open and
// the RTS/DTR steps are skipped there; the POSIX unit skips its CTS wait
// too, while the Windows unit reads the driver's hold flag, which such a
// port never sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#ifdef _WIN32
struct SerialPortCalls;  // serial_port_windows.h
#endif

class CSerialPort {
public:
  CSerialPort();
#ifdef _WIN32
  // Through the given calls instead of the system's own.
  explicit CSerialPort(const SerialPortCalls& calls);
#endif
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // 0; -1 when no path is given; otherwise the errno of opening or configuring.
  // "\\.\COMn" names the port (on POSIX it is mapped to a device, see
  // resolveSerialDevicePath).
  int InitSerial(const std::string& devicePath, int baudRate);
  bool isOpen() const { return device_ != nullptr; }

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
  int configureLine();   // the system's error of the first failing step, else 0
  void releaseDevice();  // closes the port, giving up exclusive use
  int awaitClearToSend();
  int sendAll(const uint8_t* bytes, size_t count);
  int finishWrite(int result);  // sets RTS again; its failure overrides the result
#ifdef _WIN32
  void awaitOutputSent();  // bounded: the output the driver still holds goes out before a close
#endif

  struct Device;  // the open port and what the platform keeps with it
  std::unique_ptr<Device> device_;
#ifdef _WIN32
  std::unique_ptr<const SerialPortCalls> calls_;
#endif
  int baudRate_ = 0;
  std::mutex writeLock_;
};

// On POSIX "\\.\COMn" becomes the device that the [SerialPorts] section of
// the settings file maps COMn to, else /dev/ttyS(n-1); on Windows it is the
// port itself. Any other path stands as it is.
std::string resolveSerialDevicePath(const std::string& devicePath);
