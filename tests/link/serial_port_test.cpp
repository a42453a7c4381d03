// The serial port layer on real pseudo-terminals: opening and its failures,
// exclusive use, writes and reads through the far end, the log texts of the
// irregular cases, closing, a far end that goes away, and the mapping of
// "\\.\COMn" names to devices.
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

#include "event_log_in_folder.h"
#include "link/serial_port.h"
#include "pseudo_terminal.h"
#include "settings/profile.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

constexpr int kBaudRate = 115200;

// Members are destroyed in reverse order, so the port goes first, while the pseudo-terminal and
// the log folder still exist.
class SerialPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(line.ready());
    // Keeps the settings file in the test's own folder, where the COM7 case writes its entry.
    settings::setSettingsFilePath(log.folder().file("Veltrane.ini"));
  }
  void TearDown() override { settings::setSettingsFilePath(""); }

  // A failed ASSERT returns from this helper only; the calling test still runs on, with the
  // failure recorded.
  void open() { ASSERT_EQ(port.InitSerial(line.slavePath(), kBaudRate), 0); }

  EventLogInFolder log;
  PseudoTerminal line;
  CSerialPort port;
};

TEST_F(SerialPortTest, NoPathGivesMinusOne) {
  EXPECT_EQ(port.InitSerial("", kBaudRate), -1);
  EXPECT_FALSE(port.isOpen());
}

// A missing path fails at the open, while a plain file exists but is no terminal, hence ENOTTY.
// The log is checked once, after both attempts.
TEST_F(SerialPortTest, OpenFailuresReturnTheErrorCodeAndLogNothing) {
  log.folder().write("plain-file", "");
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {log.folder().file("no-such-tty"), ENOENT},
      {log.folder().file("plain-file"), ENOTTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(port.InitSerial(c.path, kBaudRate), c.error);
    EXPECT_FALSE(port.isOpen());
  }
  EXPECT_EQ(log.texts(), Texts{});
}

// The 22 in the log is EINVAL, the same code InitSerial returns. The second attempt gives 0 and
// not EBUSY, so the failed one must have released the device.
TEST_F(SerialPortTest, UnsupportedBaudRateIsLoggedAndLeavesThePortFreeForTheNextAttempt) {
  EXPECT_EQ(port.InitSerial(line.slavePath(), 12345), EINVAL);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(log.texts(), Texts{"GetLastError() = 22\r\n"});
  EXPECT_EQ(port.InitSerial(line.slavePath(), kBaudRate), 0);
}

TEST_F(SerialPortTest, WrittenBytesArriveOnTheFarEnd) {
  open();
  // Counting up in uint8_t wraps after 255, so 300 bytes hold every byte value at least once,
  // control characters included.
  Bytes frame(300);
  std::iota(frame.begin(), frame.end(), uint8_t{0});
  // The result 1 means the whole write is done; it is not a byte count. writeLocked reports the
  // same as a bool.
  EXPECT_EQ(port.writePort(frame.data(), frame.size()), 1);
  EXPECT_EQ(line.receive(frame.size()), frame);

  const Bytes linkCommand{0x7E, 0x00, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, 0x55};
  EXPECT_TRUE(port.writeLocked(linkCommand.data(), linkCommand.size()));
  EXPECT_EQ(line.receive(linkCommand.size()), linkCommand);
  EXPECT_EQ(log.texts(), Texts{});
}

TEST_F(SerialPortTest, BytesFromTheFarEndAreReadOneByOne) {
  open();
  // Includes carriage return, line feed and the XON/XOFF codes, which a terminal line not in raw
  // mode could translate or swallow.
  const Bytes sent{0x7E, 0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13};
  ASSERT_TRUE(line.send(sent));
  Bytes read;
  for (size_t i = 0; i < sent.size(); ++i) {
    // 0xAA is not among the sent bytes, so a read that left the destination untouched would be
    // noticed.
    uint8_t byte = 0xAA;
    ASSERT_EQ(port.readPortByte(&byte), 1);
    read.push_back(byte);
  }
  EXPECT_EQ(read, sent);
}

TEST_F(SerialPortTest, SilentLineReadsNoByte) {
  open();
  uint8_t byte = 0xAA;
  EXPECT_EQ(port.readPortByte(&byte), 0);
  // The destination is cleared even when nothing came, so only the result tells silence (0) from a
  // received zero byte (1).
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(log.texts(), Texts{});
}

TEST_F(SerialPortTest, ReadWithoutDestinationGivesMinusTwo) {
  open();
  EXPECT_EQ(port.readPortByte(nullptr), -2);
}

// Zero length and a null pointer are both refused, through writePort and writeLocked alike, with
// one log line per call. Only the start and end of each line are compared.
TEST_F(SerialPortTest, WriteOfNoBytesIsAnArgumentErrorAndSendsNothing) {
  open();
  const Bytes one{0x42};
  EXPECT_EQ(port.writePort(one.data(), 0), -2);
  EXPECT_EQ(port.writePort(nullptr, 1), -2);
  EXPECT_FALSE(port.writeLocked(one.data(), 0));
  const Texts texts = log.texts();
  ASSERT_EQ(texts.size(), 3u);
  for (const std::string& text : texts) {
    EXPECT_TRUE(text.starts_with("arugment error = ") && text.ends_with("\r\n")) << text;
  }
  // The first byte on the line is the one of the next proper write.
  EXPECT_EQ(port.writePort(one.data(), one.size()), 1);
  EXPECT_EQ(line.receive(1), one);
}

TEST_F(SerialPortTest, CloseLogsThePurgeAndLaterCallsFindThePortClosed) {
  open();
  port.closePort();
  EXPECT_FALSE(port.isOpen());
  // The purge line is logged on a normal close too, with error 0, so tests that compare the log
  // after a close must expect it.
  EXPECT_EQ(log.texts(), Texts{"ClearCommError() : error = 0\r\n"});
  uint8_t byte = 0xAA;
  // A closed port gives -1, distinct from the -2 for a null destination or a line that hung up.
  EXPECT_EQ(port.readPortByte(&byte), -1);
  const Bytes one{0x42};
  EXPECT_LT(port.writePort(one.data(), one.size()), 0);
}

// The hold on the device is exclusive between port objects, even within one process, and closePort
// gives it up at once.
TEST_F(SerialPortTest, SecondOpenOfTheSameDeviceFailsUntilTheFirstCloses) {
  open();
  CSerialPort second;
  EXPECT_EQ(second.InitSerial(line.slavePath(), kBaudRate), EBUSY);
  EXPECT_FALSE(second.isOpen());
  port.closePort();
  EXPECT_EQ(second.InitSerial(line.slavePath(), kBaudRate), 0);
}

// Another object would get EBUSY here, so InitSerial has to let go of its own earlier hold for the
// second open to succeed.
TEST_F(SerialPortTest, OpeningAnOpenPortAgainReopensIt) {
  open();
  open();
  const Bytes one{0x42};
  EXPECT_EQ(port.writePort(one.data(), one.size()), 1);
  EXPECT_EQ(line.receive(1), one);
}

// The entry decides the device: without it, COM7 would map to /dev/ttyS6 by the numbering rule.
TEST_F(SerialPortTest, ComPortNameOpensTheDeviceOfItsSerialPortsEntry) {
  ASSERT_TRUE(settings::writeProfileString("SerialPorts", "COM7", line.slavePath()));
  ASSERT_EQ(port.InitSerial("\\\\.\\COM7", kBaudRate), 0);
  const Bytes one{0x7E};
  EXPECT_EQ(port.writePort(one.data(), one.size()), 1);
  EXPECT_EQ(line.receive(1), one);
}

TEST_F(SerialPortTest, FarEndGoneMakesReadsAndWritesFail) {
  open();
  line.closeMaster();
  // The read completes at the hang-up without a byte; the write cannot start.
  uint8_t byte = 0xAA;
  EXPECT_EQ(port.readPortByte(&byte), -2);
  EXPECT_EQ(byte, 0);
  // The hang-up lasts: a second read fails the same way and logs its own line, instead of passing
  // for a silent line with 0.
  EXPECT_EQ(port.readPortByte(&byte), -2);
  const Bytes one{0x42};
  EXPECT_EQ(port.writePort(one.data(), one.size()), -7);
  EXPECT_EQ(log.texts(), (Texts{"error: read overlapped!\r\n", "error: read overlapped!\r\n",
                                "GetLastError() = 5\r\n"}));
}

TEST_F(SerialPortTest, WriteThatTheFarEndNeverTakesTimesOut) {
  // At ten bits a byte the flood needs 0.5 s of line time at this rate, against about 17 s at
  // 115200, so a wait that grows with line time stays short.
  constexpr int kFastBaudRate = 4000000;
  // Far more than the pseudo-terminal buffers; the wait is 2000 ms + 2000 ms.
  ASSERT_EQ(port.InitSerial(line.slavePath(), kFastBaudRate), 0);
  const Bytes flood(200000, 0x55);
  EXPECT_EQ(port.writePort(flood.data(), flood.size()), -5);
  EXPECT_EQ(log.texts(), Texts{"send timeout!\r\n"});
}

// Needs no port or pseudo-terminal: only the translation of names is tested, and no device is
// opened.
class SerialDevicePath : public ::testing::Test {
protected:
  void SetUp() override {
    folder.write("Veltrane.ini", "[SerialPorts]\nCOM3=/dev/ttyUSB0\n");
    settings::setSettingsFilePath(folder.file("Veltrane.ini"));
  }
  void TearDown() override { settings::setSettingsFilePath(""); }

  TemporaryFolder folder;
};

// An entry wins, so COM3 gives ttyUSB0; otherwise COMn becomes ttyS(n-1) for 1 to 255, in either
// letter case. COM30 gives ttyS29, so the COM3 entry must match the whole name. Anything else
// comes back unchanged: 0, 256, a leading zero, no number, trailing characters or no prefix.
TEST_F(SerialDevicePath, ComPortNamesBecomeLinuxDevices) {
  const struct {
    std::string given;
    std::string expected;
  } cases[] = {
      {"\\\\.\\COM3", "/dev/ttyUSB0"},    {"\\\\.\\COM1", "/dev/ttyS0"},     {"\\\\.\\COM30", "/dev/ttyS29"},
      {"\\\\.\\COM255", "/dev/ttyS254"},  {"\\\\.\\com2", "/dev/ttyS1"},     {"\\\\.\\COM0", "\\\\.\\COM0"},
      {"\\\\.\\COM256", "\\\\.\\COM256"}, {"\\\\.\\COM07", "\\\\.\\COM07"},  {"\\\\.\\COM", "\\\\.\\COM"},
      {"\\\\.\\COM1x", "\\\\.\\COM1x"},   {"COM3", "COM3"},                  {"/dev/pts/3", "/dev/pts/3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveSerialDevicePath(c.given), c.expected) << c.given;
  }
}

}  // namespace
