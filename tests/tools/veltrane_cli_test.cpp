// veltrane-cli end to end: the built program run as a subprocess against the
// LLRP reader simulator on loopback.
#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

#include <algorithm>
#include <sstream>

#include "common/loopback_block.h"
#include "common/text_lines.h"
#include "common/temporary_folder.h"
#include "llrp/type_numbers.h"
#include "sim/simulator.h"
#include "subprocess.h"

namespace {

namespace msg = llrp::msg;
using testtools::Subprocess;

constexpr double kNearPathLossDb = 10.0;
constexpr auto kGenerous = std::chrono::seconds(30);

const std::vector<uint16_t> kEpc = {0x3000, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0x0001};
const char* const kEpcText = "3000 AAAA BBBB CCCC DDDD 0001";

sim::Tag nearTag(std::vector<uint16_t> epc, std::vector<uint16_t> user = std::vector<uint16_t>(32),
                 uint32_t accessPassword = 0) {
  sim::Tag tag(std::move(epc), {0xE280, 0x1100, 0x0000, 0x0007}, std::move(user), accessPassword);
  tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
  return tag;
}

class VeltraneCli : public ::testing::Test {
protected:
  void TearDown() override { simulator.reset(); }

  void startSimulator(const std::string& address, std::vector<sim::Tag> tags) {
    this->address = address;
    sim::SimulatorOptions options;
    options.bindAddress = address;
    options.tags = std::move(tags);
    simulator = std::make_unique<sim::Simulator>(std::move(options));
    ASSERT_EQ(simulator->start(), 0) << simulator->error();
  }

  // Runs veltrane-cli to its end; its exit status.
  int run(std::vector<std::string> arguments) {
    process = std::make_unique<Subprocess>(VELTRANE_CLI_PATH, std::move(arguments), directory);
    return process->wait();
  }

  std::vector<uint16_t> receivedTypes() const {
    std::vector<uint16_t> types;
    for (const sim::ReceivedMessage& message : simulator->received().all()) types.push_back(message.type);
    return types;
  }

  void expectTornDown() const {
    std::vector<uint16_t> types = receivedTypes();
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(std::vector<uint16_t>(types.end() - 3, types.end()),
              (std::vector<uint16_t>{msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC, msg::CLOSE_CONNECTION}));
  }

  TemporaryFolder folder;
  std::filesystem::path directory = folder.path();
  std::string address;
  std::unique_ptr<sim::Simulator> simulator;
  std::unique_ptr<Subprocess> process;
};

TEST_F(VeltraneCli, HelpDocumentsEveryCommandAndOption) {
  EXPECT_EQ(run({"--help"}), 0);
  for (const char* word : {"inventory", "read", "write", "--host", "--port", "--seconds", "--csv", "--json", "--epc",
                           "--bank", "--pointer", "--count", "--password", "--data", "回数"})
    EXPECT_NE(process->output().find(word), std::string::npos) << word;
}

TEST_F(VeltraneCli, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run({"inventory"}), 2);
  EXPECT_EQ(run({"inventory", "--host", "a", "--port", "COM1"}), 2);
  EXPECT_EQ(run({"read", "--host", "a"}), 2);
  EXPECT_EQ(run({"frobnicate"}), 2);
}

TEST_F(VeltraneCli, AReaderThatCannotBeReachedGivesTheConnectError) {
  EXPECT_EQ(run({"inventory", "--host", loopback::address(99)}), 1);
  EXPECT_EQ(process->errors(), "Connect to RFID reader error\n");
  EXPECT_TRUE(std::filesystem::exists(directory / "log.txt"));
}

TEST_F(VeltraneCli, InventoryPrintsTheTagListAsAnAlignedTableAndTearsDown) {
  startSimulator(loopback::address(1), {nearTag(kEpc), nearTag({0x3000, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0x0002})});
  ASSERT_EQ(run({"inventory", "--host", address, "--seconds", "1"}), 0) << process->errors();
  std::vector<std::string> lines = linesOf(process->output());
  ASSERT_EQ(lines.size(), 3u) << process->output() << process->errors();
  EXPECT_EQ(lines[0].rfind("No   EPC", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("RSSI  AntennaID  回数"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("001  3000 AAAA BBBB CCCC DDDD 000", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("002  ", 0), 0u);
  expectTornDown();
  EXPECT_TRUE(std::filesystem::exists(directory / "log.txt"));
}

struct FormatCase {
  int host;  // the reader listens on loopback::address(host)
  const char* option;
  const char* header;
  const char* rowStart;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.option; }

class InventoryFormat : public VeltraneCli, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(InventoryFormat, PrintsTheFiveColumns) {
  startSimulator(loopback::address(GetParam().host), {nearTag(kEpc)});
  ASSERT_EQ(run({"inventory", "--host", address, "--seconds", "1", GetParam().option}), 0);
  std::vector<std::string> lines = linesOf(process->output());
  ASSERT_FALSE(lines.empty());
  if (*GetParam().header) {
    EXPECT_EQ(lines.front(), GetParam().header);
    lines.erase(lines.begin());
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(GetParam().rowStart, 0), 0u) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryFormat,
    ::testing::Values(FormatCase{2, "--csv", "No,EPC,RSSI,AntennaID,回数", "001,3000 AAAA BBBB CCCC DDDD 0001,-"},
                      FormatCase{3, "--json", "",
                                 "{\"No\": \"001\", \"EPC\": \"3000 AAAA BBBB CCCC DDDD 0001\", \"RSSI\": -"}));

TEST_F(VeltraneCli, CtrlCStopsARunningInventoryCleanlyFirst) {
  startSimulator(loopback::address(4), {nearTag(kEpc)});
  process = std::make_unique<Subprocess>(VELTRANE_CLI_PATH,
                                         std::vector<std::string>{"inventory", "--host", address, "--seconds", "600"},
                                         directory);
  if (!simulator->received().waitForType(msg::ENABLE_ROSPEC, kGenerous)) {
    process->interrupt();
    FAIL() << "no inventory started; exit " << process->wait() << ", errors: " << process->errors()
           << "log: " << folder.read("log.txt");
  }
  process->interrupt();
  EXPECT_EQ(process->wait(), 0);
  std::vector<uint16_t> types = receivedTypes();
  auto disable = std::find(types.begin(), types.end(), msg::DISABLE_ROSPEC);
  ASSERT_NE(disable, types.end());
  EXPECT_LT(disable - types.begin(), static_cast<long>(types.size()) - 3);
  expectTornDown();
  EXPECT_NE(process->output().find(kEpcText), std::string::npos);
}

TEST_F(VeltraneCli, ReadingSixEpcBankWordsFromWordTwoOfAnInventoriedTagGivesItsEpc) {
  startSimulator(loopback::address(5), {nearTag(kEpc)});
  ASSERT_EQ(run({"inventory", "--host", address, "--seconds", "1", "--csv"}), 0);
  std::vector<std::string> lines = linesOf(process->output());
  ASSERT_EQ(lines.size(), 2u);
  std::string epc = lines[1].substr(4, lines[1].find(',', 4) - 4);

  ASSERT_EQ(run({"read", "--host", address, "--epc", epc, "--bank", "epc", "--pointer", "2", "--count", "6"}), 0)
      << process->errors();
  EXPECT_EQ(process->output(), "3000 AAAA BBBB CCCC DDDD 0001 \nOK!!!\n");
  expectTornDown();
}

TEST_F(VeltraneCli, TwoWordsWrittenToUserMemoryReadBack) {
  startSimulator(loopback::address(6), {nearTag(kEpc)});
  ASSERT_EQ(run({"write", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "4", "--data",
                 "1234 ABCD"}),
            0)
      << process->errors();
  EXPECT_EQ(process->output(), "OK!!!\n");
  ASSERT_EQ(run({"read", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "3", "--count", "4"}), 0);
  EXPECT_EQ(process->output(), "0000 1234 ABCD 0000 \nOK!!!\n");
}

TEST_F(VeltraneCli, AWriteWithAWrongAccessPasswordIsNg) {
  startSimulator(loopback::address(7), {nearTag(kEpc, std::vector<uint16_t>(32), 0x12345678)});
  EXPECT_EQ(run({"write", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--data", "BEEF",
                 "--password", "87654321"}),
            1);
  EXPECT_EQ(process->output(), "NG!!!\n");
  EXPECT_EQ(run({"write", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--data", "BEEF",
                 "--password", "12345678"}),
            0);
}

TEST_F(VeltraneCli, AnEpcNoTagCarriesIsNgAfterTheWait) {
  startSimulator(loopback::address(8), {nearTag(kEpc)});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run({"read", "--host", address, "--epc", "3000 0000 0000 0000 0000 0000", "--count", "2"}), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(process->output(), "NG!!!\n");
  expectTornDown();
}

TEST_F(VeltraneCli, WithTwoTagsAnsweringOnlyTheFirstResultCounts) {
  std::vector<uint16_t> first(32, 0x1111);
  std::vector<uint16_t> second(32, 0x2222);
  startSimulator(loopback::address(9), {nearTag(kEpc, first), nearTag(kEpc, second)});
  ASSERT_EQ(run({"read", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--count", "2"}),
            0);
  std::string output = process->output();
  EXPECT_TRUE(output == "1111 1111 \nOK!!!\n" || output == "2222 2222 \nOK!!!\n") << output;
}

}  // namespace
