// CSerialPort on termios and poll(): a non-blocking descriptor stands in for
// overlapped I/O, poll() for the completion events, and the modem-control
// ioctls for the RTS/DTR functions. Irregularities go to the event log with
// the system's own texts (their spelling included). Calls the event log and,
// for "\\.\COMn" names, the settings file (see serial_device_path_posix.cpp).
#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "eventlog/event_log.h"
#include "link/serial_port_results.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

using namespace serialportresult;

// The completion wait of a write: four times the line time at 10 bits per
// byte, plus 2000 ms.
constexpr double kWriteWaitBaseMs = 2000.0;
constexpr double kWriteWaitMsBitsPerByteFactor = 40000.0;
// Status reads while output is held for CTS before the write gives up.
constexpr int kCtsStatusReads = 101;
// The port's read time-out for one byte: 500 ms between bytes plus 10 ms
// per requested byte. It ends every read well inside the 1000 ms bound.
constexpr Milliseconds kReadTimeout{510};
// Linux keeps no communication error mask to read and clear at a purge.
constexpr int kNoLineErrors = 0;

struct BaudRateSpeed {
  int baudRate;
  speed_t speed;
};

constexpr BaudRateSpeed kBaudRateSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool speedForBaudRate(int baudRate, speed_t& speed) {
  for (const BaudRateSpeed& entry : kBaudRateSpeeds) {
    if (entry.baudRate == baudRate) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool setModemLine(int fd, unsigned long request, int line) { return ::ioctl(fd, request, &line) == 0; }

}  // namespace

struct CSerialPort::Device {
  int fd;
  bool hasModemLines;
};

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
  if (isOpen()) releaseDevice();
}

int CSerialPort::InitSerial(const std::string& devicePath, int baudRate) {
  if (devicePath.empty()) return kNoPathGiven;
  if (isOpen()) closePort();
  baudRate_ = baudRate;

  const int fd = ::open(resolveSerialDevicePath(devicePath).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // Exclusive use: TIOCEXCL refuses further opens, the lock also refuses
  // them to a privileged process, which TIOCEXCL lets through.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return error;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  device_ = std::make_unique<Device>(Device{fd, false});

  if (const int error = configureLine()) {
    LogMessage("GetLastError() = %d\r\n", error);
    // Closed again at once, so that a later attempt can open the port.
    releaseDevice();
    return error;
  }
  return 0;
}

int CSerialPort::configureLine() {
  termios line{};
  if (::tcgetattr(device_->fd, &line) != 0) {
    LogMessage("GetLastError() = %d\r\n", errno);
    line = termios{};
  }
  ::cfmakeraw(&line);
  line.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
  line.c_cflag |= CS8 | CLOCAL | CREAD | CRTSCTS;
  line.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  speed_t speed = B0;
  if (!speedForBaudRate(baudRate_, speed)) return EINVAL;
  if (::cfsetispeed(&line, speed) != 0 || ::cfsetospeed(&line, speed) != 0) return errno;
  if (::tcsetattr(device_->fd, TCSANOW, &line) != 0) return errno;
  if (::tcflush(device_->fd, TCIOFLUSH) != 0) return errno;

  int lines = 0;
  device_->hasModemLines = ::ioctl(device_->fd, TIOCMGET, &lines) == 0;
  if (device_->hasModemLines) {
    if (!setModemLine(device_->fd, TIOCMBIC, TIOCM_DTR)) return errno;
    if (!setModemLine(device_->fd, TIOCMBIS, TIOCM_RTS)) return errno;
  }
  return 0;
}

void CSerialPort::releaseDevice() {
  // A pseudo-terminal keeps its exclusive flag while its master lives.
  ::ioctl(device_->fd, TIOCNXCL);
  ::close(device_->fd);
  device_.reset();
}

bool CSerialPort::writeLocked(const uint8_t* bytes, size_t count) {
  const std::lock_guard lock(writeLock_);
  return writePort(bytes, count) > 0;
}

int CSerialPort::writePort(const uint8_t* bytes, size_t count) {
  if (!bytes || count == 0) {
    LogMessage("arugment error = %d\r\n", errno);
    return finishWrite(kWriteArgumentError);
  }
  if (!isOpen()) {
    LogMessage("EscapeCommFunction:GetLastError() = %d\r\n", EBADF);
    return kWriteRtsClearFailed;
  }
  if (device_->hasModemLines && !setModemLine(device_->fd, TIOCMBIC, TIOCM_RTS)) {
    LogMessage("EscapeCommFunction:GetLastError() = %d\r\n", errno);
    return finishWrite(kWriteRtsClearFailed);
  }
  if (device_->hasModemLines) {
    if (const int held = awaitClearToSend()) return finishWrite(held);
  }
  return finishWrite(sendAll(bytes, count));
}

int CSerialPort::awaitClearToSend() {
  for (int read = 0; read < kCtsStatusReads; ++read) {
    int lines = 0;
    if (::ioctl(device_->fd, TIOCMGET, &lines) != 0) {
      LogMessage("ClearCommError():error = %d\r\n", errno);
      return kWriteStatusReadFailed;
    }
    if (lines & TIOCM_CTS) return 0;
  }
  purgePort();
  return kWriteHeldForCts;
}

int CSerialPort::sendAll(const uint8_t* bytes, size_t count) {
  const double waitMs =
      kWriteWaitBaseMs + kWriteWaitMsBitsPerByteFactor * static_cast<double>(count) / static_cast<uint32_t>(baudRate_);
  const Clock::time_point deadline = Clock::now() + Milliseconds(static_cast<int64_t>(waitMs));
  size_t sent = 0;
  while (sent < count) {
    const ssize_t n = ::write(device_->fd, bytes + sent, count - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (sent == 0) {
        LogMessage("GetLastError() = %d\r\n", errno);
        return kWriteStartFailed;
      }
      LogMessage("error: write ovelapped!\r\n");
      return kWriteFailedAfterStart;
    }
    pollfd room{device_->fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, millisecondsUntil(deadline));
    if (ready == 0) {
      // Drop the rest, so that a request its sender gave up on never
      // reaches the reader late.
      ::tcflush(device_->fd, TCOFLUSH);
      LogMessage("send timeout!\r\n");
      return kWriteTimedOut;
    }
    if (ready < 0 && errno != EINTR) {
      LogMessage("error.[%d]\r\n", errno);
      return kWriteWaitFailed;
    }
  }
  return kWriteDone;
}

int CSerialPort::finishWrite(int result) {
  if (isOpen() && device_->hasModemLines && !setModemLine(device_->fd, TIOCMBIS, TIOCM_RTS)) return kWriteRtsSetFailed;
  return result;
}

int CSerialPort::readPortByte(uint8_t* dest) {
  if (!isOpen()) return kReadPortClosed;
  if (!dest) return kReadNoDestination;
  *dest = 0;
  const Clock::time_point deadline = Clock::now() + kReadTimeout;
  for (;;) {
    pollfd input{device_->fd, POLLIN, 0};
    const int ready = ::poll(&input, 1, millisecondsUntil(deadline));
    if (ready == 0) return kReadNoByte;
    if (ready < 0) {
      if (errno == EINTR) continue;
      LogMessage("error.[%d]\r\n", errno);
      return kReadWaitFailed;
    }
    const ssize_t n = ::read(device_->fd, dest, 1);
    if (n == 1) return kReadOneByte;
    const bool hungUp = (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (n < 0 && errno == EINTR) continue;
    // With VMIN and VTIME 0 a tty read finding nothing returns 0 or EAGAIN.
    if (!hungUp && (n == 0 || errno == EAGAIN)) continue;

    // The device is gone (unplugged, or the far end of a pseudo-terminal
    // closed): report it like a failed read. Waiting out the read time-out
    // first keeps a caller that retries from spinning and flooding the log.
    int result = kReadCompletedWithFailure;
    if (n < 0 && errno != EAGAIN) {
      LogMessage("GetLastError() = %d\r\n", errno);
      result = kReadFailed;
    } else {
      LogMessage("error: read overlapped!\r\n");
    }
    *dest = 0;
    std::this_thread::sleep_until(deadline);
    return result;
  }
}

void CSerialPort::purgePort() {
  LogMessage("ClearCommError() : error = %d\r\n", kNoLineErrors);
  if (isOpen()) ::tcflush(device_->fd, TCIOFLUSH);
}

// Only the input is discarded here: a write returns once its bytes are
// queued, not sent, so discarding the output would lose the link-disconnect
// command written just before (on a pseudo-terminal, before the reader side
// has even read it). Closing the device lets the queued bytes go out.
void CSerialPort::closePort() {
  LogMessage("ClearCommError() : error = %d\r\n", kNoLineErrors);
  if (!isOpen()) return;
  ::tcflush(device_->fd, TCIFLUSH);
  releaseDevice();
}
