// The calls of the Windows serial unit whose outcomes a real COM port shows
// and Wine's pseudo-terminal does not (a write the driver's time-out ends
// short, a cancelled request that does not end, output still queued in the
// driver), passed to CSerialPort so that a test can make each one return as
// it does on a real desk. The defaults are the system's own.
#pragma once

#include <windows.h>

#include <functional>

struct SerialPortCalls {
  std::function<BOOL(HANDLE, const void*, DWORD, DWORD*, OVERLAPPED*)> writeFile =
      [](HANDLE port, const void* bytes, DWORD count, DWORD* written, OVERLAPPED* record) {
        return ::WriteFile(port, bytes, count, written, record);
      };
  std::function<BOOL(HANDLE, OVERLAPPED*, DWORD*, DWORD waitMs)> getOverlappedResultEx =
      [](HANDLE port, OVERLAPPED* record, DWORD* transferred, DWORD waitMs) {
        return ::GetOverlappedResultEx(port, record, transferred, waitMs, FALSE);
      };
  std::function<BOOL(HANDLE, DWORD*, COMSTAT*)> clearCommError = [](HANDLE port, DWORD* errors, COMSTAT* status) {
    return ::ClearCommError(port, errors, status);
  };
  std::function<BOOL(HANDLE, DWORD)> purgeComm = [](HANDLE port, DWORD what) { return ::PurgeComm(port, what); };
};
