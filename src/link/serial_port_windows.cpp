// CSerialPort on the Win32 serial API: CreateFile with overlapped I/O, a DCB
// and COMMTIMEOUTS, EscapeCommFunction for DTR and RTS, ClearCommError for
// the CTS hold, PurgeComm, and a manual-reset event for the read and one for
// the write. A read or write whose wait ran out is cancelled and waited for
// before its completion record goes, so a record is never reused while the
// system still holds it.
//
// A port that reports no modem status (GetCommModemStatus fails) has no
// modem-control lines: then, as on POSIX, the DTR/RTS steps and the CTS wait
// are skipped. Every real COM port has them; under Wine a COM port that is a
// pseudo-terminal has none.
#include <windows.h>

#include <string>

#include "eventlog/event_log.h"
#include "link/serial_port.h"
#include "link/serial_port_results.h"

namespace {

using namespace serialportresult;

// The completion wait of a write: four times the line time at 10 bits per
// byte, plus 2000 ms.
constexpr double kWriteWaitBaseMs = 2000.0;
constexpr double kWriteWaitMsBitsPerByteFactor = 40000.0;
constexpr DWORD kReadWaitMs = 1000;
// Status reads while output is held for CTS before the write gives up.
constexpr int kCtsStatusReads = 101;

std::wstring widePath(const std::string& path) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

int lastError() { return static_cast<int>(::GetLastError()); }

// An operation whose wait did not end in its completion is cancelled, and
// its end awaited, before the record it uses is released or reused.
void cancelAndSettle(HANDLE port, OVERLAPPED& record) {
  ::CancelIoEx(port, &record);
  DWORD ignored = 0;
  ::GetOverlappedResult(port, &record, &ignored, TRUE);
}

// The port's read time-out ended a read without a byte (how Wine reports it).
bool endedByReadTimeout(DWORD error) { return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT; }

}  // namespace

struct CSerialPort::Device {
  HANDLE port = INVALID_HANDLE_VALUE;
  HANDLE readEvent = nullptr;
  HANDLE writeEvent = nullptr;
  bool hasModemLines = false;
};

CSerialPort::CSerialPort() = default;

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
  line.fDtrControl = DTR_CONTROL_DISABLE;
  line.fRtsControl = RTS_CONTROL_ENABLE;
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
  if (!::PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return lastError();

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
    if (!::ClearCommError(device_->port, &errors, &status)) {
      LogMessage("ClearCommError():error = %d\r\n", static_cast<int>(errors));
      return kWriteStatusReadFailed;
    }
    if (!status.fCtsHold) return 0;
  }
  purgePort();
  return kWriteHeldForCts;
}

int CSerialPort::sendAll(const uint8_t* bytes, size_t count) {
  const double waitMs =
      kWriteWaitBaseMs + kWriteWaitMsBitsPerByteFactor * static_cast<double>(count) / static_cast<uint32_t>(baudRate_);
  const HANDLE port = device_->port;
  OVERLAPPED record{};
  record.hEvent = device_->writeEvent;
  DWORD written = 0;
  if (::WriteFile(port, bytes, static_cast<DWORD>(count), &written, &record)) return kWriteDone;
  if (::GetLastError() != ERROR_IO_PENDING) {
    LogMessage("GetLastError() = %d\r\n", lastError());
    return kWriteStartFailed;
  }
  switch (::WaitForSingleObject(record.hEvent, static_cast<DWORD>(waitMs))) {
    case WAIT_OBJECT_0:
      if (::GetOverlappedResult(port, &record, &written, FALSE)) return kWriteDone;
      LogMessage("error: write ovelapped!\r\n");
      return kWriteFailedAfterStart;
    case WAIT_TIMEOUT:
      // Cancelled, so that a request its sender gave up on never reaches
      // the reader late.
      cancelAndSettle(port, record);
      LogMessage("send timeout!\r\n");
      return kWriteTimedOut;
    default:
      LogMessage("error.[%d]\r\n", lastError());
      cancelAndSettle(port, record);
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

int CSerialPort::readPortByte(uint8_t* dest) {
  if (!isOpen()) return kReadPortClosed;
  if (!dest) return kReadNoDestination;
  *dest = 0;
  const HANDLE port = device_->port;
  OVERLAPPED record{};
  record.hEvent = device_->readEvent;
  DWORD received = 0;
  int result = kReadNoByte;
  if (::ReadFile(port, dest, 1, &received, &record)) {
    result = static_cast<int>(received);
  } else if (endedByReadTimeout(::GetLastError())) {
    result = kReadNoByte;
  } else if (::GetLastError() != ERROR_IO_PENDING) {
    LogMessage("GetLastError() = %d\r\n", lastError());
    result = kReadFailed;
  } else {
    switch (::WaitForSingleObject(record.hEvent, kReadWaitMs)) {
      case WAIT_OBJECT_0:
        if (::GetOverlappedResult(port, &record, &received, FALSE)) {
          result = static_cast<int>(received);
        } else if (endedByReadTimeout(::GetLastError())) {
          result = kReadNoByte;
        } else {
          LogMessage("error: read overlapped!\r\n");
          result = kReadCompletedWithFailure;
        }
        break;
      case WAIT_TIMEOUT:
        cancelAndSettle(port, record);
        LogMessage("read timeout!\r\n");
        result = kReadTimedOut;
        break;
      default:
        LogMessage("error.[%d]\r\n", lastError());
        cancelAndSettle(port, record);
        result = kReadWaitFailed;
        break;
    }
  }
  ::ResetEvent(record.hEvent);
  return result;
}

void CSerialPort::purgePort() {
  DWORD errors = 0;
  COMSTAT status{};
  if (isOpen()) ::ClearCommError(device_->port, &errors, &status);
  LogMessage("ClearCommError() : error = %d\r\n", static_cast<int>(errors));
  if (isOpen()) ::PurgeComm(device_->port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void CSerialPort::closePort() {
  purgePort();
  if (isOpen()) releaseDevice();
}
