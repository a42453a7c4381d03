// The session over a real pseudo-terminal against the simulator in serial
// mode: connect, inventory, stop and teardown through the frame format, the
// COMn mapping, the line faults the receiver must survive, and the device
// disappearing under a running inventory.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "session/operations.h"
#include "sim/simulator.h"
#include "test_environment.h"

namespace {

using testenv::eventually;
using testenv::inventoryStateOf;

// Runs a session against a simulator over a serial line, from connecting through an inventory to
// the teardown. The SerialSession fixture starts the simulator with two tags and collects its log;
// the tests then chain the helpers connect(), inventoryListsBothTags() and tearDownSession(),
// which depend on that order. The simulator and the session's worker act on their own time, so
// results are awaited with eventually() rather than read once. The fault cases disturb the line
// between connecting and the inventory and expect the same outcome.
constexpr int kBaudRate = 115200;
constexpr double kNearPathLossDb = 10.0;

// Tags made here differ only in the last word of the first list, so two records in the session
// mean that both were told apart by it.
sim::Tag tagWithEpc(uint16_t last) {
  sim::Tag tag({0x3000, 0x1111, 0x2222, 0x3333, 0x4444, last}, {0xE280, 0x1100, 0x0000, 0x0001},
               std::vector<uint16_t>(32));
  tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
  return tag;
}

class SerialSession : public ::testing::Test {
protected:
  void SetUp() override {
    sim::SimulatorOptions options;
    options.serial = true;
    options.tags = {tagWithEpc(1), tagWithEpc(2)};
    // The log is written by the simulator and read by the test, hence the mutex on both sides.
    options.log = [this](const std::string& text) {
      std::lock_guard lock(logMutex);
      simulatorLog.push_back(text);
    };
    simulator = std::make_unique<sim::Simulator>(std::move(options));
    ASSERT_EQ(simulator->start(), 0) << simulator->error();
  }

  // Compares whole entries, so the text must match a log line exactly.
  bool simulatorLogged(const std::string& line) {
    std::lock_guard lock(logMutex);
    return std::find(simulatorLog.begin(), simulatorLog.end(), line) != simulatorLog.end();
  }

  // reportN is set before connecting so that it is in place for the inventory. A failed ASSERT
  // leaves this helper but not the calling test.
  void connect(const std::string& portPath) {
    session->reportN = 1;
    ASSERT_EQ(session->Connect(std::nullopt, portPath, kBaudRate), 0);
    ASSERT_TRUE(eventually([&] { return inventoryStateOf(*session) == kIdle; }));
  }

  void inventoryListsBothTags() {
    ASSERT_EQ(session->StartInventory(), 0);
    EXPECT_TRUE(eventually([&] { return session->CopyTagRecords().size() == 2; }));
    stopInventory();
    EXPECT_EQ(inventoryStateOf(*session), kIdle);
  }

  // workerIdle is the sign that the stop has been carried out; the inventory state is checked only
  // after this wait.
  void stopInventory() {
    testenv::requestStop(*session);
    session->roSpecEnabled = 0;
    ASSERT_TRUE(eventually([&] { return session->workerIdle == 1; }));
  }

  // The deletions and closeConnection() still talk to the reader, so the connection itself is
  // closed last. The simulator notices the end of the link a little later, which is why its log
  // line is awaited.
  void tearDownSession() {
    EXPECT_EQ(deleteAllROSpecs(session.get()), 0);
    EXPECT_EQ(deleteAllAccessSpecs(session.get()), 0);
    EXPECT_EQ(closeConnection(session.get()), 0);
    session->connection->close();
    EXPECT_TRUE(eventually([&] { return simulatorLogged("--- serial: link-disconnect"); }));
  }

  testenv::EventLogCapture log;
  testenv::TemporarySettingsFile settingsFile;
  std::mutex logMutex;
  std::vector<std::string> simulatorLog;
  // Members are destroyed in reverse order: the session goes before the simulator it is connected
  // to, and the simulator before the log and mutex that its callback uses.
  std::unique_ptr<sim::Simulator> simulator;
  testenv::SessionHolder session;
};

TEST_F(SerialSession, ConnectInventoryAndTeardownOverTheSlaveDevice) {
  connect(simulator->slavePath());
  EXPECT_TRUE(simulatorLogged("--- serial: link-connect"));
  inventoryListsBothTags();
  tearDownSession();
}

TEST_F(SerialSession, ComPortMappedThroughTheSettingsFile) {
  // The mapping has to be written before connect(), which looks it up. The key is the bare COM7,
  // although the port is opened under its device path with the prefix.
  settingsFile.write("[SerialPorts]\r\nCOM7=" + simulator->slavePath() + "\r\n");
  connect("\\\\.\\COM7");
  inventoryListsBothTags();
  tearDownSession();
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct LineFault {
  const char* name;
  sim::SerialFault fault;
};

class SerialLineFaults : public SerialSession, public ::testing::WithParamInterface<LineFault> {};

// The faults spoil the next frames the reader sends, whichever those are;
// the session must drop the bad bytes, hunt on and keep working.
TEST_P(SerialLineFaults, TheSessionKeepsWorking) {
  connect(simulator->slavePath());
  // Injected after connecting, so that the link comes up over a clean line and the faults fall
  // into the traffic that follows.
  for (int i = 0; i < 3; ++i) simulator->injectSerialFault(GetParam().fault);
  inventoryListsBothTags();
  // A log line is demanded for the bad checksum alone; the other faults are judged by the
  // inventory still finding both tags.
  if (GetParam().fault == sim::SerialFault::BadFcc) {
    EXPECT_TRUE(log.contains("checkFcc error\r\n"));
  }
  tearDownSession();
}

INSTANTIATE_TEST_SUITE_P(Faults, SerialLineFaults,
                         ::testing::Values(LineFault{"Noise", sim::SerialFault::Noise},
                                           LineFault{"BadFcc", sim::SerialFault::BadFcc},
                                           LineFault{"WrongType", sim::SerialFault::WrongType},
                                           LineFault{"ZeroLength", sim::SerialFault::ZeroLength},
                                           LineFault{"LengthPastTheBuffer", sim::SerialFault::Overlong}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialSession, TheDeviceDisappearingDuringAnInventoryEndsWithoutAHang) {
  connect(simulator->slavePath());
  ASSERT_EQ(session->StartInventory(), 0);
  // Waits for a first record, so that the device is pulled while the inventory is really
  // delivering.
  ASSERT_TRUE(eventually([&] { return !session->CopyTagRecords().empty(); }));
  simulator->pullAdapter();
  // The worker sees the line gone, not a quiet field.
  EXPECT_TRUE(eventually([&] { return session->linkFailure != 0; }));
  // Stopping must work without the device: the worker has to become idle even though no answer can
  // arrive. The usual teardown is left out because it needs the link.
  stopInventory();
  EXPECT_EQ(inventoryStateOf(*session), kIdle);
}

}  // namespace
