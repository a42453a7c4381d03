// The Windows serial unit under Wine against a real pseudo-terminal, whose
// far end serial_far_end (a Linux program that scripts/test-windows.sh
// starts) plays as each case asks over TCP: the raw 8N1 line it sets and the
// settings read back, a read with no byte, a partial read, a write whose far
// end does not read, a line that goes away. What Wine's pseudo-terminal
// cannot show (a write the driver's time-out ends short, a cancel that does
// not end, output still queued in the driver at a close) comes through the
// unit's calls, made to return as a real port's driver does.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/serial_port.h"
#include "link/serial_port_results.h"
#include "link/serial_port_windows.h"

namespace {

using namespace serialportresult;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kBaudRate = 115200;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One line, new for each case: the test's connection to serial_far_end.
class FarEnd {
public:
  FarEnd() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    const std::string address = environment("VELTRANE_SERIAL_FAR_END");
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(std::stoi(address.substr(colon + 1))));
    ::inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer.sin_addr);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const DWORD boundMs = 10000;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&boundMs), sizeof boundMs);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return;
    ready_ = receive(6) == Bytes{'r', 'e', 'a', 'd', 'y', '\n'};
  }
  ~FarEnd() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    ::WSACleanup();
  }
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  bool ready() const { return ready_; }
  static std::string port() { return "\\\\.\\" + environment("VELTRANE_SERIAL_FAR_END_PORT"); }

  void send(const Bytes& bytes) { command('S', bytes); }
  void hold() { command('H', {}); }
  void pull() { command('C', {}); }

  // The next count bytes the port wrote, fewer when the line stays quiet.
  Bytes receive(size_t count) {
    Bytes bytes(count);
    size_t have = 0;
    while (have < count) {
      const int n = ::recv(socket_, reinterpret_cast<char*>(bytes.data() + have), static_cast<int>(count - have), 0);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    return bytes;
  }

private:
  void command(char name, const Bytes& bytes) {
    std::string message(1, name);
    if (name == 'S') message += static_cast<char>(bytes.size());
    message.append(bytes.begin(), bytes.end());
    ::send(socket_, message.data(), static_cast<int>(message.size()), 0);
  }

  SOCKET socket_ = INVALID_SOCKET;
  bool ready_ = false;
};

class WindowsSerialPort : public ::testing::Test {
protected:
  void SetUp() override {
    if (environment("VELTRANE_SERIAL_FAR_END").empty())
      GTEST_SKIP() << "needs serial_far_end (scripts/test-windows.sh starts it)";
    ASSERT_TRUE(farEnd.ready());
  }
  // Reads until count bytes came or a read ends otherwise than with a byte.
  static Bytes readBytes(CSerialPort& port, size_t count, int* lastResult = nullptr) {
    Bytes bytes;
    int result = kReadOneByte;
    while (bytes.size() < count) {
      uint8_t byte = 0;
      result = port.readPortByte(&byte);
      if (result != kReadOneByte) break;
      bytes.push_back(byte);
    }
    if (lastResult) *lastResult = result;
    return bytes;
  }
  FarEnd farEnd;
};

// Bytes that a port left with XON/XOFF, null stripping or an error
// character would lose or change.
const Bytes kBinary = {0x11, 0x13, 0x00, 0x7E, 0xFF, 0x11, 0x00};

TEST_F(WindowsSerialPort, OpensARaw8N1LineWithCtsOutputFlowWhateverThePortHadBefore) {
  {
    CSerialPort port;
    ASSERT_EQ(port.InitSerial(FarEnd::port(), kBaudRate), 0);
    farEnd.send(kBinary);
    EXPECT_EQ(readBytes(port, kBinary.size()), kBinary);
    EXPECT_EQ(port.writePort(kBinary.data(), kBinary.size()), kWriteDone);
    EXPECT_EQ(farEnd.receive(kBinary.size()), kBinary);
    port.closePort();
  }
  // The far end keeps the line with the settings the port gave it.
  const HANDLE line = ::CreateFileA(FarEnd::port().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    0, nullptr);
  ASSERT_NE(line, INVALID_HANDLE_VALUE);
  DCB settings{};
  settings.DCBlength = sizeof settings;
  ASSERT_TRUE(::GetCommState(line, &settings));
  ::CloseHandle(line);
  EXPECT_EQ(settings.BaudRate, static_cast<DWORD>(kBaudRate));
  EXPECT_EQ(settings.ByteSize, 8);
  EXPECT_EQ(settings.Parity, NOPARITY);
  EXPECT_EQ(settings.StopBits, ONESTOPBIT);
  EXPECT_TRUE(settings.fOutxCtsFlow);
  EXPECT_FALSE(settings.fOutX);
  EXPECT_FALSE(settings.fInX);
  EXPECT_FALSE(settings.fNull);
  EXPECT_FALSE(settings.fErrorChar);
  EXPECT_FALSE(settings.fAbortOnError);
  EXPECT_FALSE(settings.fDsrSensitivity);
}

TEST_F(WindowsSerialPort, AQuietLineEndsAReadWithNoByteAndAPartialFrameStopsWhereTheBytesStop) {
  CSerialPort port;
  ASSERT_EQ(port.InitSerial(FarEnd::port(), kBaudRate), 0);
  uint8_t byte = 0xAA;
  EXPECT_EQ(port.readPortByte(&byte), kReadNoByte) << "the port's own read time-out ends it, not the 1000 ms bound";
  EXPECT_EQ(byte, 0);

  const Bytes firstPart = {0x7E, 0x01, 0x00};
  farEnd.send(firstPart);
  int lastResult = kReadOneByte;
  EXPECT_EQ(readBytes(port, 10, &lastResult), firstPart);
  EXPECT_EQ(lastResult, kReadNoByte);
}

TEST_F(WindowsSerialPort, AWriteTheFarEndDoesNotTakeEndsAsATimeOut) {
  CSerialPort port;
  ASSERT_EQ(port.InitSerial(FarEnd::port(), kBaudRate), 0);
  farEnd.hold();
  const Bytes block(4096, 0x55);
  int result = kWriteDone;
  for (int write = 0; write < 256 && result == kWriteDone; ++write) result = port.writePort(block.data(), block.size());
  EXPECT_EQ(result, kWriteTimedOut);
}

TEST_F(WindowsSerialPort, ALineThatGoesAwayFailsReadsAndWrites) {
  CSerialPort port;
  ASSERT_EQ(port.InitSerial(FarEnd::port(), kBaudRate), 0);
  farEnd.pull();
  uint8_t byte = 0;
  int result = kReadNoByte;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (result == kReadNoByte && Clock::now() < deadline) result = port.readPortByte(&byte);
  EXPECT_LT(result, 0);
  EXPECT_LT(port.writePort(kBinary.data(), kBinary.size()), 0);
}

// A driver whose write time-out ends a write as done with fewer bytes sent:
// the same failure as a write the POSIX unit could not finish.
TEST_F(WindowsSerialPort, AWriteTheDriverEndsShortIsATimeOut) {
  SerialPortCalls calls;
  calls.writeFile = [](HANDLE handle, const void* bytes, DWORD count, DWORD* written, OVERLAPPED* record) {
    return ::WriteFile(handle, bytes, count - 1, written, record);
  };
  CSerialPort port(calls);
  ASSERT_EQ(port.InitSerial(FarEnd::port(), kBaudRate), 0);
  EXPECT_EQ(port.writePort(kBinary.data(), kBinary.size()), kWriteTimedOut);
  EXPECT_EQ(farEnd.receive(kBinary.size() - 1), Bytes(kBinary.begin(), kBinary.end() - 1));
}

TEST_F(WindowsSerialPort, ACancelThatDoesNotEndLeavesThePortFailed) {
  SerialPortCalls calls;
  bool cancelAwaited = false;
  calls.getOverlappedResultEx = [&](HANDLE handle, OVERLAPPED* record, DWORD* transferred, DWORD waitMs) {
    if (waitMs == 0) return ::GetOverlappedResultEx(handle, record, transferred, 0, FALSE);
    // The request is over (the system ended it); the driver is taken not to say so.
    ::GetOverlappedResultEx(handle, record, transferred, INFINITE, FALSE);
    cancelAwaited = true;
    ::SetLastError(WAIT_TIMEOUT);
    return FALSE;
  };
  CSerialPort port(calls);
  ASSERT_EQ(port.InitSerial(FarEnd::port(), kBaudRate), 0);
  farEnd.hold();
  const Bytes block(4096, 0x55);
  int result = kWriteDone;
  for (int write = 0; write < 256 && result == kWriteDone; ++write) result = port.writePort(block.data(), block.size());
  EXPECT_EQ(result, kWriteTimedOut);
  EXPECT_TRUE(cancelAwaited);
  // A new request would end as a quiet read or a write time-out instead.
  uint8_t byte = 0;
  EXPECT_EQ(port.readPortByte(&byte), kReadFailed);
  EXPECT_EQ(port.writePort(kBinary.data(), kBinary.size()), kWriteStartFailed);
  port.closePort();
  EXPECT_FALSE(port.isOpen());
}

// The output queue as a real driver reports it while the bytes go out.
struct QueueAtClose {
  const char* what;
  int reportsWithBytes;  // then empty; -1: never empty (CTS held low)
  bool purgedAfterEmpty;
};

TEST_F(WindowsSerialPort, ClosingLetsTheQueuedOutputGoBeforeItPurgesForABoundedTime) {
  const QueueAtClose cases[] = {
      {"the queue empties after a few looks", 5, true},
      {"the queue never empties", -1, false},
  };
  for (const QueueAtClose& queue : cases) {
    SCOPED_TRACE(queue.what);
    SerialPortCalls calls;
    bool closing = false;
    int reports = 0;
    bool reportedEmpty = false;
    bool purgedAfterEmpty = false;
    bool purged = false;
    calls.clearCommError = [&](HANDLE handle, DWORD* errors, COMSTAT* status) {
      const BOOL done = ::ClearCommError(handle, errors, status);
      if (closing && !purged) {
        const bool withBytes = queue.reportsWithBytes < 0 || reports++ < queue.reportsWithBytes;
        status->cbOutQue = withBytes ? 9 : 0;
        reportedEmpty = !withBytes;
      }
      return done;
    };
    calls.purgeComm = [&](HANDLE handle, DWORD what) {
      if (closing && !purged) {
        purged = true;
        purgedAfterEmpty = reportedEmpty;
      }
      return ::PurgeComm(handle, what);
    };
    CSerialPort port(calls);
    ASSERT_EQ(port.InitSerial(FarEnd::port(), kBaudRate), 0);
    closing = true;
    const auto start = Clock::now();
    port.closePort();
    const auto took = Clock::now() - start;
    EXPECT_TRUE(purged);
    EXPECT_EQ(purgedAfterEmpty, queue.purgedAfterEmpty);
    // Bounded by the wait of a write of the 9 bytes (2003 ms).
    EXPECT_LT(took, std::chrono::seconds(10));
    if (queue.reportsWithBytes < 0) {
      EXPECT_GE(took, std::chrono::milliseconds(2000));
    }
  }
}

}  // namespace
