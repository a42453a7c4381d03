// CSerialPort on the Win32 serial API: CreateFile with overlapped I/O, a DCB
// and COMMTIMEOUTS, EscapeCommFunction for DTR and RTS, ClearCommError for
// the CTS hold and the output queue, PurgeComm, and a manual-reset event for
// the read and one for the write. The line is raw: no XON/XOFF either way,
// no null stripping, no error character, no stop of every request after a
// line error, no DSR flow or sensitivity, whatever the driver or an earlier
// program left set. A write ended by the driver's write time-out with fewer
// bytes than asked is a time-out. A read or write whose wait ran out is
// cancelled and its end awaited for a bounded time; a request that does not
// end even then leaves the port failed (every later request fails at once)
// and its record, buffer and events are never freed, as the system may still
// write to them. Closing lets the output queued in the driver go out (for a
// bounded time) before it purges.
//
// A port that reports no modem status (GetCommModemStatus fails) has no
// modem-control lines: then, as on POSIX, the DTR and RTS steps are skipped.
// The CTS wait before a write reads the driver's own hold flag on every
// port; a driver without the line never reports output held. Every real COM
// port has the lines; under Wine a COM port that is a pseudo-terminal has
// none.
#include "link/serial_port_windows.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "eventlog/event_log.h"
#include "link/serial_port.h"
#include "link/serial_port_results.h"

namespace {

using namespace serialportresult;

// The completion wait of a write: four times the line time at 10 bits per
// byte, plus 2000 ms. Closing waits as long for the queued output to go.
constexpr double kWriteWaitBaseMs = 2000.0;
constexpr double kWriteWaitMsBitsPerByteFactor = 40000.0;
constexpr DWORD kReadWaitMs = 1000;
// How long a cancelled request may take to end.
constexpr DWORD kCancelWaitMs = 2000;
// Between two looks at the output queue while closing.
constexpr DWORD kDrainPollMs = 10;
// Status reads while output is held for CTS before the write gives up.
constexpr int kCtsStatusReads = 101;

std::wstring widePath(const std::string& path) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

int lastError() { return static_cast<int>(::GetLastError()); }

double writeWaitMs(size_t count, int baudRate) {
  return kWriteWaitBaseMs +
         kWriteWaitMsBitsPerByteFactor * static_cast<double>(count) / static_cast<uint32_t>(baudRate);
}

// The port's read time-out ended a read without a byte (how Wine reports it).
bool endedByReadTimeout(DWORD error) { return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT; }

}  // namespace

struct CSerialPort::Device {
  HANDLE port = INVALID_HANDLE_VALUE;
  HANDLE readEvent = nullptr;
  HANDLE writeEvent = nullptr;
  bool hasModemLines = false;
  // What the system holds while a request is under way.
  OVERLAPPED readRecord{};
  OVERLAPPED writeRecord{};
  uint8_t readByte = 0;
  std::vector<uint8_t> writeBytes;
  // A cancelled request did not end: the port serves no further request.
  bool requestOutstanding = false;
};

namespace {

// An operation whose wait did not end in its completion is cancelled, and
// its end awaited, before the record it uses is released or reused. False
// when it has not ended within the bound.
bool cancelAndSettle(const SerialPortCalls& calls, HANDLE port, OVERLAPPED& record) {
  ::CancelIoEx(port, &record);
  DWORD ignored = 0;
  if (calls.getOverlappedResultEx(port, &record, &ignored, kCancelWaitMs)) return true;
  const DWORD error = ::GetLastError();
  if (error != WAIT_TIMEOUT && error != ERROR_IO_INCOMPLETE) return true;
  LogMessage("cancel did not complete!\r\n");
  return false;
}

}  // namespace

CSerialPort::CSerialPort() : calls_(std::make_unique<SerialPortCalls>()) {}

CSerialPort::CSerialPort(const SerialPortCalls& calls) : calls_(std::make_unique<SerialPortCalls>(calls)) {}

CSerialPort::~CSerialPort() {
  if (isOpen()) releaseDevice();
}

int CSerialPort::InitSerial(const std::string& devicePath, int baudRate) {
  if (devicePath.empty()) return kNoPathGiven;
  if (isOpen()) closePort();
  baudRate_ = baudRate;

  const HANDLE port = ::CreateFileW(widePath(resolveSerialDevicePath(devicePath)).c_str(),
                                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) return lastError();
  device_ = std::make_unique<Device>();
  device_->port = port;
  device_->readEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  device_->writeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!device_->readEvent || !device_->writeEvent) {
    const int error = lastError();
    releaseDevice();
    return error;
  }

  if (const int error = configureLine()) {
    LogMessage("GetLastError() = %d\r\n", error);
    // Closed again at once, so that a later attempt can open the port.
    releaseDevice();
    return error;
  }
  ::SetCommMask(device_->port, EV_RXCHAR);
  return 0;
}

int CSerialPort::configureLine() {
  const HANDLE port = device_->port;
  DCB line{};
  line.DCBlength = sizeof line;
  if (!::GetCommState(port, &line)) {
    LogMessage("GetLastError() = %d\r\n", lastError());
    line = DCB{};
    line.DCBlength = sizeof line;
  }
  line.fBinary = TRUE;
  line.fParity = FALSE;
  line.fOutxCtsFlow = TRUE;
  line.fOutxDsrFlow = FALSE;
  line.fDsrSensitivity = FALSE;
  line.fDtrControl = DTR_CONTROL_DISABLE;
  line.fRtsControl = RTS_CONTROL_ENABLE;
  // Raw: every byte value passes both ways, and a line error fails only
  // the request it hit.
  line.fOutX = FALSE;
  line.fInX = FALSE;
  line.fNull = FALSE;
  line.fErrorChar = FALSE;
  line.fAbortOnError = FALSE;
  line.ByteSize = 8;
  line.Parity = NOPARITY;
  line.StopBits = ONESTOPBIT;
  line.BaudRate = static_cast<DWORD>(baudRate_);
  if (!::SetCommState(port, &line)) return lastError();

  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 500;
  timeouts.ReadTotalTimeoutMultiplier = 10;
  timeouts.ReadTotalTimeoutConstant = 500;
  timeouts.WriteTotalTimeoutMultiplier = 10;
  timeouts.WriteTotalTimeoutConstant = 500;
  if (!::SetCommTimeouts(port, &timeouts)) return lastError();
  if (!calls_->purgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return lastError();

  DWORD modemStatus = 0;
  device_->hasModemLines = ::GetCommModemStatus(port, &modemStatus) != 0;
  if (device_->hasModemLines) {
    if (!::EscapeCommFunction(port, CLRDTR)) return lastError();
    if (!::EscapeCommFunction(port, SETRTS)) return lastError();
  }
  return 0;
}

void CSerialPort::releaseDevice() {
  if (device_->port != INVALID_HANDLE_VALUE) ::CloseHandle(device_->port);
  if (device_->requestOutstanding) {
    // The system may still complete the request into the record, its
    // buffer and its event: they are left to it.
    static_cast<void>(device_.release());
    return;
  }
  if (device_->readEvent) ::CloseHandle(device_->readEvent);
  if (device_->writeEvent) ::CloseHandle(device_->writeEvent);
  device_.reset();
}

bool CSerialPort::writeLocked(const uint8_t* bytes, size_t count) {
  const std::lock_guard lock(writeLock_);
  return writePort(bytes, count) > 0;
}

int CSerialPort::writePort(const uint8_t* bytes, size_t count) {
  if (!bytes || count == 0) {
    LogMessage("arugment error = %d\r\n", lastError());
    return finishWrite(kWriteArgumentError);
  }
  if (!isOpen()) {
    LogMessage("EscapeCommFunction:GetLastError() = %d\r\n", static_cast<int>(ERROR_INVALID_HANDLE));
    return kWriteRtsClearFailed;
  }
  if (device_->hasModemLines && !::EscapeCommFunction(device_->port, CLRRTS)) {
    LogMessage("EscapeCommFunction:GetLastError() = %d\r\n", lastError());
    return finishWrite(kWriteRtsClearFailed);
  }
  if (const int held = awaitClearToSend()) return finishWrite(held);
  return finishWrite(sendAll(bytes, count));
}

int CSerialPort::awaitClearToSend() {
  for (int read = 0; read < kCtsStatusReads; ++read) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!calls_->clearCommError(device_->port, &errors, &status)) {
      LogMessage("ClearCommError():error = %d\r\n", static_cast<int>(errors));
      return kWriteStatusReadFailed;
    }
    if (!status.fCtsHold) return 0;
  }
  purgePort();
  return kWriteHeldForCts;
}

int CSerialPort::sendAll(const uint8_t* bytes, size_t count) {
  if (device_->requestOutstanding) {
    LogMessage("GetLastError() = %d\r\n", static_cast<int>(ERROR_IO_PENDING));
    return kWriteStartFailed;
  }
  const HANDLE port = device_->port;
  device_->writeBytes.assign(bytes, bytes + count);
  OVERLAPPED& record = device_->writeRecord;
  record = OVERLAPPED{};
  record.hEvent = device_->writeEvent;
  const DWORD asked = static_cast<DWORD>(count);
  // The driver's write time-out ends a write as done, with what it sent.
  const auto allSent = [asked](DWORD written) {
    if (written == asked) return kWriteDone;
    LogMessage("send timeout!\r\n");
    return kWriteTimedOut;
  };
  DWORD written = 0;
  if (calls_->writeFile(port, device_->writeBytes.data(), asked, &written, &record)) return allSent(written);
  if (::GetLastError() != ERROR_IO_PENDING) {
    LogMessage("GetLastError() = %d\r\n", lastError());
    return kWriteStartFailed;
  }
  switch (::WaitForSingleObject(record.hEvent, static_cast<DWORD>(writeWaitMs(count, baudRate_)))) {
    case WAIT_OBJECT_0:
      if (calls_->getOverlappedResultEx(port, &record, &written, 0)) return allSent(written);
      LogMessage("error: write ovelapped!\r\n");
      return kWriteFailedAfterStart;
    case WAIT_TIMEOUT:
      // Cancelled, so that a request its sender gave up on never reaches
      // the reader late.
      if (!cancelAndSettle(*calls_, port, record)) device_->requestOutstanding = true;
      LogMessage("send timeout!\r\n");
      return kWriteTimedOut;
    default:
      LogMessage("error.[%d]\r\n", lastError());
      if (!cancelAndSettle(*calls_, port, record)) device_->requestOutstanding = true;
      return kWriteWaitFailed;
  }
}

int CSerialPort::finishWrite(int result) {
  if (!isOpen()) return result;
  ::ResetEvent(device_->writeEvent);
  if (device_->hasModemLines && !::EscapeCommFunction(device_->port, SETRTS)) return kWriteRtsSetFailed;
  return result;
}

// A read that the port's own time-out ends without a byte completes with
// none transferred; it reports 0 (see the header), so that the receiver can
// tell it from a byte 0x00. Windows completes such a read as done; Wine
// completes it as failed with a time-out code, which is taken the same way.
// The byte is read into the port's own buffer, which outlives a request
// that does not end, and copied out.

int CSerialPort::readPortByte(uint8_t* dest) {
  if (!isOpen()) return kReadPortClosed;
  if (!dest) return kReadNoDestination;
  *dest = 0;
  if (device_->requestOutstanding) {
    LogMessage("GetLastError() = %d\r\n", static_cast<int>(ERROR_IO_PENDING));
    return kReadFailed;
  }
  const HANDLE port = device_->port;
  OVERLAPPED& record = device_->readRecord;
  record = OVERLAPPED{};
  record.hEvent = device_->readEvent;
  device_->readByte = 0;
  DWORD received = 0;
  int result = kReadNoByte;
  if (::ReadFile(port, &device_->readByte, 1, &received, &record)) {
    result = static_cast<int>(received);
  } else if (endedByReadTimeout(::GetLastError())) {
    result = kReadNoByte;
  } else if (::GetLastError() != ERROR_IO_PENDING) {
    LogMessage("GetLastError() = %d\r\n", lastError());
    result = kReadFailed;
  } else {
    switch (::WaitForSingleObject(record.hEvent, kReadWaitMs)) {
      case WAIT_OBJECT_0:
        if (calls_->getOverlappedResultEx(port, &record, &received, 0)) {
          result = static_cast<int>(received);
        } else if (endedByReadTimeout(::GetLastError())) {
          result = kReadNoByte;
        } else {
          LogMessage("error: read overlapped!\r\n");
          result = kReadCompletedWithFailure;
        }
        break;
      case WAIT_TIMEOUT:
        if (!cancelAndSettle(*calls_, port, record)) device_->requestOutstanding = true;
        LogMessage("read timeout!\r\n");
        result = kReadTimedOut;
        break;
      default:
        LogMessage("error.[%d]\r\n", lastError());
        if (!cancelAndSettle(*calls_, port, record)) device_->requestOutstanding = true;
        result = kReadWaitFailed;
        break;
    }
  }
  if (result == kReadOneByte) *dest = device_->readByte;
  if (!device_->requestOutstanding) ::ResetEvent(record.hEvent);
  return result;
}

void CSerialPort::purgePort() {
  DWORD errors = 0;
  COMSTAT status{};
  if (isOpen()) calls_->clearCommError(device_->port, &errors, &status);
  LogMessage("ClearCommError() : error = %d\r\n", static_cast<int>(errors));
  if (isOpen()) calls_->purgeComm(device_->port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

// A write is done once the driver has taken its bytes, not once they are on
// the line: the link-disconnect command written just before would be lost
// to the purge. The output queue is watched until it is empty, for as long
// as a write of what it held may take (CTS kept low holds it for ever).
void CSerialPort::awaitOutputSent() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!calls_->clearCommError(device_->port, &errors, &status) || status.cbOutQue == 0) return;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(writeWaitMs(status.cbOutQue, baudRate_)));
  while (std::chrono::steady_clock::now() < deadline) {
    ::Sleep(kDrainPollMs);
    if (!calls_->clearCommError(device_->port, &errors, &status) || status.cbOutQue == 0) return;
  }
}

void CSerialPort::closePort() {
  if (isOpen() && !device_->requestOutstanding) awaitOutputSent();
  purgePort();
  if (isOpen()) releaseDevice();
}
