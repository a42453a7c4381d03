// The result codes of the serial port layer (serial_port.h), shared by its
// two platform units so that a caller sees the same value for the same fault
// on Linux and on Windows.
#pragma once

namespace serialportresult {

// InitSerial without a device path.
inline constexpr int kNoPathGiven = -1;

// writePort: 1 when every byte went out, else the step that failed.
inline constexpr int kWriteDone = 1;
inline constexpr int kWriteArgumentError = -2;
inline constexpr int kWriteFailedAfterStart = -2;
inline constexpr int kWriteRtsClearFailed = -3;
inline constexpr int kWriteStatusReadFailed = -4;
inline constexpr int kWriteTimedOut = -5;
inline constexpr int kWriteWaitFailed = -6;
inline constexpr int kWriteStartFailed = -7;
inline constexpr int kWriteRtsSetFailed = -8;
inline constexpr int kWriteHeldForCts = -9;

// readPortByte.
inline constexpr int kReadOneByte = 1;
inline constexpr int kReadNoByte = 0;  // the port's read time-out passed
inline constexpr int kReadPortClosed = -1;
inline constexpr int kReadNoDestination = -2;
// The read ended in failure: the overlapped read failed, or the line is gone.
inline constexpr int kReadCompletedWithFailure = -2;
inline constexpr int kReadFailed = -3;
inline constexpr int kReadTimedOut = -4;  // the 1000 ms bound passed first
inline constexpr int kReadWaitFailed = -5;

}  // namespace serialportresult
