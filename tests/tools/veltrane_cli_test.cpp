// veltrane-cli end to end: the built program run as a subprocess against the
// LLRP reader simulator on loopback.
#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "common/loopback_block.h"
#include "common/portable_copy.h"
#include "common/text_lines.h"
#include "common/temporary_folder.h"
#include "llrp/type_numbers.h"
#include "sim/faults.h"
#include "sim/simulator.h"
#include "subprocess.h"

namespace {

namespace msg = llrp::msg;
using testtools::Subprocess;

// Runs the built command line program as a child process against a simulator living in the test
// process, then compares exit status, output and error files, the messages the reader received and
// the tags' memory. The fixture owns the folder, the simulator and the latest child. Most tests
// start the simulator first, as the program connects to its address, and call run(), which blocks
// until the program ends. Tests that must act while it runs, or limit its time, create the
// Subprocess themselves. Parameterized fixtures reuse all this for refused values, output formats,
// reader faults and early interrupts.
constexpr double kNearPathLossDb = 10.0;
using namespace std::chrono_literals;
// An upper limit for waits that normally end much sooner; only a failing test uses all of it.
constexpr auto kGenerous = std::chrono::seconds(30);

// The same six words as numbers for the simulator and as the text the program takes and prints, so
// the two must be changed together.
const std::vector<uint16_t> kEpc = {0x3000, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0x0001};
const char* const kEpcText = "3000 AAAA BBBB CCCC DDDD 0001";

// The defaults give 32 zero words of user memory and access password 0. Tests that read next to
// written words count on those zeros, and tests of locked tags pass a password of their own.
sim::Tag nearTag(std::vector<uint16_t> epc, std::vector<uint16_t> user = std::vector<uint16_t>(32),
                 uint32_t accessPassword = 0) {
  sim::Tag tag(std::move(epc), {0xE280, 0x1100, 0x0000, 0x0007}, std::move(user), accessPassword);
  tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
  return tag;
}

class VeltraneCli : public ::testing::Test {
protected:
  // GoogleTest calls this after a failed ASSERT too, so the simulator is gone before the fixture's
  // members are destroyed.
  void TearDown() override { simulator.reset(); }

  // Neither the simulator nor the program is given a port, so both use their defaults and the
  // address alone connects them. It is kept in the fixture for the --host argument.
  void startSimulator(const std::string& address, std::vector<sim::Tag> tags, sim::Faults faults = {}) {
    this->address = address;
    sim::SimulatorOptions options;
    options.bindAddress = address;
    options.tags = std::move(tags);
    options.faults = std::move(faults);
    simulator = std::make_unique<sim::Simulator>(std::move(options));
    ASSERT_EQ(simulator->start(), 0) << simulator->error();
  }

  // Runs veltrane-cli to its end; its exit status.
  int run(std::vector<std::string> arguments) {
    // Keeps the ended process so that the test can read its output afterwards. A second run in the
    // same test truncates the same two files, so output() and errors() then show that run alone.
    process = std::make_unique<Subprocess>(cli, std::move(arguments), directory);
    return process->wait();
  }

  std::vector<uint16_t> receivedTypes() const {
    std::vector<uint16_t> types;
    for (const sim::ReceivedMessage& message : simulator->received().all()) types.push_back(message.type);
    return types;
  }

  // Checks the last three messages in their exact order, so a program that sends anything after
  // the teardown fails as well. The size check comes first because end() - 3 would be invalid on a
  // shorter list.
  void expectTornDown() const {
    std::vector<uint16_t> types = receivedTypes();
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(std::vector<uint16_t>(types.end() - 3, types.end()),
              (std::vector<uint16_t>{msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC, msg::CLOSE_CONNECTION}));
  }

  // The order of these members matters: directory and cli are initialized from folder, so it comes
  // first. Destruction runs backwards, so a child still running is killed before its folder is
  // removed.
  TemporaryFolder folder;
  std::filesystem::path directory = folder.path();
  // The program in the test's folder, which then holds its log.txt.
  std::string cli = portableCopy(VELTRANE_CLI_PATH, folder.path());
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
  // The four cases are no host or port, both at once, a read without --epc and an unknown command.
  // No simulator runs here, and a failed connection would give 1 instead of 2.
  EXPECT_EQ(run({"inventory"}), 2);
  EXPECT_EQ(run({"inventory", "--host", "a", "--port", "COM1"}), 2);
  EXPECT_EQ(run({"read", "--host", "a"}), 2);
  EXPECT_EQ(run({"frobnicate"}), 2);
}

struct RefusedValue {
  const char* name;
  std::vector<std::string> command;  // the host follows
  const char* option;                // named on standard error
};

// GoogleTest finds this function by the type of its argument and prints the case by name instead
// of dumping the bytes of the struct.
void PrintTo(const RefusedValue& c, std::ostream* os) { *os << c.name; }

class RefusedTagAccessValue : public VeltraneCli, public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(RefusedTagAccessValue, IsAUsageErrorNamingTheOptionAndNothingReachesTheReader) {
  startSimulator(loopback::address(160), {nearTag(kEpc)});
  // A copy taken before the run, so that all four memory banks can be compared with it afterwards.
  const std::vector<sim::Tag> before = simulator->tags();
  std::vector<std::string> arguments = GetParam().command;
  arguments.insert(arguments.end(), {"--host", address});
  EXPECT_EQ(run(arguments), 2);
  // With a start position of 0, rfind can match only at the beginning, so the result 0 means that
  // the text starts with this prefix. Other tests in this file check prefixes the same way.
  EXPECT_EQ(process->errors().rfind(std::string("veltrane-cli: ") + GetParam().option, 0), 0u) << process->errors();
  EXPECT_EQ(process->output(), "");
  EXPECT_EQ(simulator->received().count(), 0u) << "the reader was not even connected";
  ASSERT_EQ(simulator->tags().size(), before.size());
  for (uint8_t bank = 0; bank <= 3; ++bank) EXPECT_EQ(simulator->tags()[0].bank(bank), before[0].bank(bank));
}

// Starts from a valid write, so the changed option is the one reason for a refusal. With
// {"--data", "12G4"} the command holds --data twice, BEEF and then 12G4, and the second is used.
std::vector<std::string> writeWith(std::vector<std::string> changed) {
  std::vector<std::string> command = {"write", "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--data", "BEEF"};
  command.insert(command.end(), changed.begin(), changed.end());  // a later option wins
  return command;
}

// The base command has no --pointer or --count, so these are added here and don't override an
// earlier value.
std::vector<std::string> readWith(std::vector<std::string> changed) {
  std::vector<std::string> command = {"read", "--epc", kEpcText, "--bank", "user"};
  command.insert(command.end(), changed.begin(), changed.end());
  return command;
}

// The numbers lie just outside what fits. 65538 cut to 16 bits would be 2, a valid start word, and
// the write would land in the wrong place; 65536 would become a count of 0. 260 hex digits make 65
// words, nine digits exceed a 32-bit password, and the last EPC has 23 digits, which don't fill
// whole words.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedTagAccessValue,
    ::testing::Values(RefusedValue{"DataWithALetterG", writeWith({"--data", "12G4"}), "--data"},
                      RefusedValue{"DataOfFiveDigits", writeWith({"--data", "12345"}), "--data"},
                      RefusedValue{"EmptyData", writeWith({"--data", ""}), "--data"},
                      RefusedValue{"DataOf65Words", writeWith({"--data", std::string(260, '1')}), "--data"},
                      RefusedValue{"StartWordBeyond16Bits", writeWith({"--pointer", "65538"}), "--pointer"},
                      RefusedValue{"EmptyStartWord", writeWith({"--pointer", ""}), "--pointer"},
                      RefusedValue{"NegativeStartWord", readWith({"--pointer", "-1"}), "--pointer"},
                      RefusedValue{"PasswordOfNineDigits", writeWith({"--password", "123456789"}), "--password"},
                      RefusedValue{"PasswordWithAComma", writeWith({"--password", "1234,5678"}), "--password"},
                      RefusedValue{"WordCountBeyond16Bits", readWith({"--count", "65536"}), "--count"},
                      RefusedValue{"WordCountWithALetter", readWith({"--count", "6x"}), "--count"},
                      RefusedValue{"EpcOfOddLength", writeWith({"--epc", "3000 AAAA BBBB CCCC DDDD 001"}), "--epc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeltraneCli, APasswordTypedInGroupsOpensALockedTag) {
  startSimulator(loopback::address(161), {nearTag(kEpc, std::vector<uint16_t>(32), 0x12345678)});
  ASSERT_EQ(run({"write", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--data", "beef",
                 "--password", "1234 5678"}),
            0)
      << process->errors();
  // Bank 3 is user memory. The value also shows that lower-case data is accepted and that "1234
  // 5678" was joined to 0x12345678, since the tag is locked with that password.
  EXPECT_EQ(simulator->tags().front().bank(3).at(0), 0xBEEF);
}

TEST_F(VeltraneCli, AReaderThatCannotBeReachedGivesTheConnectErrorAndWhy) {
  // No simulator is started in this test, so the connection to this address is refused. The error
  // text names port 5084, though the command gives no port.
  const std::string nobodyThere = loopback::address(99);
  EXPECT_EQ(run({"inventory", "--host", nobodyThere}), 1);
  EXPECT_EQ(process->errors(), "Connect to RFID reader error\n" + nobodyThere + ":5084: connection refused\n");
  EXPECT_TRUE(std::filesystem::exists(directory / "log.txt"));
}

TEST_F(VeltraneCli, InventoryPrintsTheTagListAsAnAlignedTableAndTearsDown) {
  startSimulator(loopback::address(1), {nearTag(kEpc), nearTag({0x3000, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0x0002})});
  ASSERT_EQ(run({"inventory", "--host", address, "--seconds", "1"}), 0) << process->errors();
  std::vector<std::string> lines = linesOf(process->output());
  ASSERT_EQ(lines.size(), 3u) << process->output() << process->errors();
  EXPECT_EQ(lines[0].rfind("No   EPC", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("RSSI  AntennaID  回数"), std::string::npos) << lines[0];
  // The prefix stops before the last EPC digit because the two tags may be listed in either order:
  // the row can end in 0001 or 0002.
  EXPECT_EQ(lines[1].rfind("001  3000 AAAA BBBB CCCC DDDD 000", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("002  ", 0), 0u);
  expectTornDown();
  EXPECT_TRUE(std::filesystem::exists(directory / "log.txt"));
}

struct FormatCase {
  int host;  // the reader listens on loopback::address(host)
  const char* option;
  // An empty string means that the format has no header line.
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
  // Looks at the first character, which is the terminating zero for an empty header. For CSV the
  // header is compared and removed, so in both formats exactly one row must remain for the one
  // tag.
  if (*GetParam().header) {
    EXPECT_EQ(lines.front(), GetParam().header);
    lines.erase(lines.begin());
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(GetParam().rowStart, 0), 0u) << lines[0];
}

// Both row prefixes end at the minus sign of the RSSI: the value must be negative, but its digits
// are left open, as are the columns after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InventoryFormat,
    ::testing::Values(FormatCase{2, "--csv", "No,EPC,RSSI,AntennaID,回数", "001,3000 AAAA BBBB CCCC DDDD 0001,-"},
                      FormatCase{3, "--json", "",
                                 "{\"No\": \"001\", \"EPC\": \"3000 AAAA BBBB CCCC DDDD 0001\", \"RSSI\": -"}));

TEST_F(VeltraneCli, CtrlCStopsARunningInventoryCleanlyFirst) {
  startSimulator(loopback::address(4), {nearTag(kEpc)});
  // run() would block until the end, so the process is created directly. With 600 seconds to go,
  // the signal has to end the inventory.
  process = std::make_unique<Subprocess>(cli,
                                         std::vector<std::string>{"inventory", "--host", address, "--seconds", "600"},
                                         directory);
  // Once the reader has received ENABLE_ROSPEC the program is past connecting and setup, so the
  // signal reaches it during the inventory. If that message never comes, the program is
  // interrupted first so that the wait in the failure text can return.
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
  // The last three messages are the teardown, so the disable must stand before them. With 12
  // messages the teardown has indexes 9 to 11 and the disable may be at 8 at the latest.
  EXPECT_LT(disable - types.begin(), static_cast<long>(types.size()) - 3);
  expectTornDown();
  EXPECT_NE(process->output().find(kEpcText), std::string::npos);
}

TEST_F(VeltraneCli, ReadingSixEpcBankWordsFromWordTwoOfAnInventoriedTagGivesItsEpc) {
  startSimulator(loopback::address(5), {nearTag(kEpc)});
  ASSERT_EQ(run({"inventory", "--host", address, "--seconds", "1", "--csv"}), 0);
  std::vector<std::string> lines = linesOf(process->output());
  ASSERT_EQ(lines.size(), 2u);
  // Takes the second CSV field. Index 4 is just after "001,", the next comma is at 33, and the 29
  // characters between them are six groups of four digits with five spaces.
  std::string epc = lines[1].substr(4, lines[1].find(',', 4) - 4);

  // The EPC bank holds the CRC in word 0 and the protocol control word in word 1, so the EPC
  // itself starts at word 2.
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
  // The write filled words 4 and 5, and this reads words 3 to 6. The zeros on both sides show that
  // the neighbouring words were left alone.
  ASSERT_EQ(run({"read", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "3", "--count", "4"}), 0);
  EXPECT_EQ(process->output(), "0000 1234 ABCD 0000 \nOK!!!\n");
}

TEST_F(VeltraneCli, AWriteWithAWrongAccessPasswordIsNg) {
  startSimulator(loopback::address(7), {nearTag(kEpc, std::vector<uint16_t>(32), 0x12345678)});
  EXPECT_EQ(run({"write", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--data", "BEEF",
                 "--password", "87654321"}),
            1);
  EXPECT_EQ(process->output(), "NG!!!\n");
  // The same write with the right password succeeds, so the password alone caused the refusal
  // above.
  EXPECT_EQ(run({"write", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--data", "BEEF",
                 "--password", "12345678"}),
            0);
}

TEST_F(VeltraneCli, AnEpcNoTagCarriesIsNgAfterTheWait) {
  startSimulator(loopback::address(8), {nearTag(kEpc)});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run({"read", "--host", address, "--epc", "3000 0000 0000 0000 0000 0000", "--count", "2"}), 1);
  // Only a lower limit: the program has to keep waiting for a matching tag before it gives up. The
  // clock starts before the program does, so its start-up time is counted too.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(process->output(), "NG!!!\n");
  expectTornDown();
}

TEST_F(VeltraneCli, WithTwoTagsAnsweringOnlyTheFirstResultCounts) {
  std::vector<uint16_t> first(32, 0x1111);
  std::vector<uint16_t> second(32, 0x2222);
  // Both tags carry the same EPC and so both match the read; their user words tell which one
  // answered.
  startSimulator(loopback::address(9), {nearTag(kEpc, first), nearTag(kEpc, second)});
  ASSERT_EQ(run({"read", "--host", address, "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--count", "2"}),
            0);
  std::string output = process->output();
  // Either tag may answer first, but the words must come from one tag and be printed once.
  EXPECT_TRUE(output == "1111 1111 \nOK!!!\n" || output == "2222 2222 \nOK!!!\n") << output;
}

// The faults as the simulator's command line writes them.
sim::Faults faultsOf(const std::vector<std::string>& texts) {
  // Built at the first call and kept for the later ones. The parse below uses EXPECT because
  // ASSERT can't be used in a function that returns a value.
  static const std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  sim::Faults faults;
  std::string error;
  for (const std::string& text : texts) EXPECT_TRUE(sim::parseFault(*registry, text, faults, error)) << error;
  return faults;
}

struct ReaderFaultCase {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  std::vector<std::string> faults;
  std::vector<std::string> command;  // the host follows
  const char* output;                // standard output, exactly; null: not looked at
  std::vector<std::string> errors;   // each a part of standard error
  // A program still running after this time is killed and gives -1, which fails the check for
  // status 1.
  std::chrono::seconds within;
};

void PrintTo(const ReaderFaultCase& c, std::ostream* os) { *os << c.name; }

class ReaderFault : public VeltraneCli, public ::testing::WithParamInterface<ReaderFaultCase> {};

TEST_P(ReaderFault, EndsWithStatusOneSayingWhichStepFailedAndWhyAndTearsDown) {
  const ReaderFaultCase& c = GetParam();
  startSimulator(loopback::address(c.host), {nearTag(kEpc)}, faultsOf(c.faults));
  std::vector<std::string> arguments = c.command;
  arguments.insert(arguments.end(), {"--host", address});
  process = std::make_unique<Subprocess>(cli, arguments, directory);
  ASSERT_EQ(process->waitAtMost(c.within), 1) << process->errors();
  // Null skips the comparison, while "" demands that nothing at all was printed.
  if (c.output) {
    EXPECT_EQ(process->output(), c.output);
  }
  for (const std::string& part : c.errors) {
    EXPECT_NE(process->errors().find(part), std::string::npos) << process->errors();
  }
  // Nothing is left running on a reader that is still there.
  if (c.faults.front().rfind("close", 0) != 0) expectTornDown();
}

const std::vector<std::string> kInventory = {"inventory", "--seconds", "2"};
// Gives no bank, start word or count. The output expected in the last fault case, the six EPC
// words, shows what the program reads by default.
const std::vector<std::string> kRead = {"read", "--epc", kEpcText};
const std::vector<std::string> kWrite = {"write", "--epc", kEpcText, "--bank", "user", "--pointer", "0", "--data", "BEEF"};

// A status fault makes the reader answer with an error, while a drop fault leaves the request
// unanswered until the program's own timeout. Each drop case is therefore allowed ten seconds more
// than the refusal of the same request, such as 30 against 20 for ENABLE_ROSPEC.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderFault,
    ::testing::Values(
        ReaderFaultCase{"RefusedEnable", 20, {"status:ENABLE_ROSPEC:M_ParameterError"}, kInventory, "",
                        {"インベントリ開始エラー\n", "enableROSpec: the reader answered M_ParameterError (100)"}, 20s},
        ReaderFaultCase{"UnansweredEnable", 21, {"drop:ENABLE_ROSPEC"}, kInventory, "",
                        {"インベントリ開始エラー\n", "enableROSpec: no response from the reader (timeout)"}, 30s},
        ReaderFaultCase{"ErrorMessageForTheEnable", 22, {"error-message:ENABLE_ROSPEC"}, kInventory,
                        "ERROR: Received ERROR_MESSAGE instead of ENABLE_ROSPEC_RESPONSE\n",
                        {"インベントリ開始エラー\n", "enableROSpec: the reader answered ERROR_MESSAGE"}, 20s},
        ReaderFaultCase{"RefusedEnableOfARead", 23, {"status:ENABLE_ROSPEC:M_ParameterError"}, kRead,
                        "NG!!!\n", {"enableROSpec: the reader answered M_ParameterError (100)"}, 20s},
        ReaderFaultCase{"UnansweredEnableOfAWrite", 24, {"drop:ENABLE_ROSPEC"}, kWrite, "NG!!!\n",
                        {"enableROSpec: no response from the reader (timeout)"}, 30s},
        ReaderFaultCase{"RefusedAccessSpec", 25, {"status:ADD_ACCESSSPEC:M_FieldError"}, kRead, "NG!!!\n",
                        {"addReadAccessSpecエラー\n", "addReadAccessSpec: the reader answered M_FieldError (101)"},
                        20s},
        ReaderFaultCase{"ConnectionClosedDuringTheInventory", 26, {"close-during-inventory"}, kInventory,
                        nullptr, {"the link to the reader was lost during the inventory"}, 30s},
        // The connect sends five messages; the read's ENABLE_ROSPEC is the ninth.
        ReaderFaultCase{"ConnectionClosedAtTheStartOfARead", 27, {"close-after:9"}, kRead, "NG!!!\n",
                        {"enableROSpec: no response from the reader (recv end-of-file)", "deleteAllAccessSpecsエラー"},
                        30s},
        // With N 0 the reads come when the ROSpec ends: a disable that is
        // refused or unanswered loses them.
        ReaderFaultCase{"RefusedDisableWithNZero", 162, {"status:DISABLE_ROSPEC:M_ParameterError"}, kInventory,
                        nullptr,
                        {"インベントリ停止エラー\n", "disableROSpec: the reader answered M_ParameterError (100)"}, 30s},
        ReaderFaultCase{"UnansweredDisableWithNZero", 163, {"drop:DISABLE_ROSPEC"}, kInventory, nullptr,
                        {"インベントリ停止エラー\n", "disableROSpec: no response from the reader (timeout)"}, 40s},
        // The words were read, but the AccessSpec may be left on the reader.
        ReaderFaultCase{"ConnectionClosedRightAfterAReadResult", 31, {"close-during-inventory"}, kRead,
                        "3000 AAAA BBBB CCCC DDDD 0001 \nOK!!!\n", {"deleteAllAccessSpecsエラー"}, 30s}),
    [](const ::testing::TestParamInfo<ReaderFaultCase>& info) { return std::string(info.param.name); });

struct InterruptedStartCase {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  std::vector<std::string> command;  // the host follows
  const char* output;                // standard output, exactly
  const char* error;                 // a part of standard error
};

void PrintTo(const InterruptedStartCase& c, std::ostream* os) { *os << c.name; }

class InterruptedStart : public VeltraneCli, public ::testing::WithParamInterface<InterruptedStartCase> {};

TEST_P(InterruptedStart, CtrlCBeforeAnUnansweredEnableIsAnsweredEndsWithStatusOneAfterTheTeardown) {
  const InterruptedStartCase& c = GetParam();
  startSimulator(loopback::address(c.host), {nearTag(kEpc)}, faultsOf({"drop:ENABLE_ROSPEC"}));
  std::vector<std::string> arguments = c.command;
  arguments.insert(arguments.end(), {"--host", address});
  process = std::make_unique<Subprocess>(cli, arguments, directory);
  // The reader has the request but won't answer it, so the interrupt arrives while the program is
  // waiting for the response.
  ASSERT_TRUE(simulator->received().waitForType(msg::ENABLE_ROSPEC, kGenerous));
  process->interrupt();
  // An inventory interrupted while running ends with 0; here none had started, so the status is 1.
  // The teardown is still required.
  EXPECT_EQ(process->waitAtMost(kGenerous), 1);
  EXPECT_EQ(process->output(), c.output);
  EXPECT_NE(process->errors().find(c.error), std::string::npos) << process->errors();
  expectTornDown();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, InterruptedStart,
    ::testing::Values(InterruptedStartCase{"Read", 28, kRead, "NG!!!\n", "interrupted before the inventory started"},
                      InterruptedStartCase{"Inventory", 220, {"inventory", "--seconds", "600"}, "",
                                           "インベントリ開始エラー\ninterrupted before the inventory started\n"}),
    [](const ::testing::TestParamInfo<InterruptedStartCase>& info) { return std::string(info.param.name); });

// An access run that never started (the reader refused to enable its
// AccessSpec) deletes the AccessSpec at its end, before the teardown.
TEST_F(VeltraneCli, ARunWhoseAccessSpecCannotBeEnabledDeletesItBeforeTheTeardown) {
  startSimulator(loopback::address(221), {nearTag(kEpc)}, faultsOf({"status:ENABLE_ACCESSSPEC:M_ParameterError"}));
  std::vector<std::string> read = kRead;
  read.insert(read.end(), {"--host", address});
  ASSERT_EQ(run(read), 1);
  EXPECT_EQ(process->output(), "NG!!!\n");
  EXPECT_NE(process->errors().find("enableAccessSpecエラー"), std::string::npos) << process->errors();
  // The delete itself is answered normally, so no error about it may appear next to the one for
  // the enable.
  EXPECT_EQ(process->errors().find("deleteAllAccessSpecs"), std::string::npos) << process->errors();
  std::vector<uint16_t> types = receivedTypes();
  auto enable = std::find(types.begin(), types.end(), msg::ENABLE_ACCESSSPEC);
  ASSERT_NE(enable, types.end());
  // Compares everything after the refused enable. The first DELETE_ACCESSSPEC is the run's own
  // cleanup and the other three messages are the usual teardown. An ENABLE_ROSPEC in between would
  // fail the test, as the run must not go on.
  EXPECT_EQ(std::vector<uint16_t>(enable + 1, types.end()),
            (std::vector<uint16_t>{msg::DELETE_ACCESSSPEC, msg::DELETE_ROSPEC, msg::DELETE_ACCESSSPEC,
                                   msg::CLOSE_CONNECTION}));
}

TEST_F(VeltraneCli, AWriteThatCannotStartLeavesTheTagAsItWasAndTheNextInventoryListsIt) {
  startSimulator(loopback::address(29), {nearTag(kEpc)}, faultsOf({"status:ENABLE_ROSPEC:M_ParameterError"}));
  const std::vector<uint16_t> userBefore = simulator->tags().front().bank(3);
  std::vector<std::string> write = kWrite;
  write.insert(write.end(), {"--host", address});
  ASSERT_EQ(run(write), 1);
  EXPECT_EQ(process->output(), "NG!!!\n");

  // Clears the faults on the running simulator, so the second run meets the same reader and the
  // same tag, now answering normally.
  simulator->setFaults({});
  ASSERT_EQ(run({"inventory", "--host", address, "--seconds", "1", "--csv"}), 0) << process->errors();
  EXPECT_NE(process->output().find(kEpcText), std::string::npos) << process->output();
  EXPECT_EQ(simulator->tags().front().bank(3), userBefore);
}

TEST_F(VeltraneCli, AReaderStreamingEventsStillStopsTearsDownAndListsItsTags) {
  startSimulator(loopback::address(30), {nearTag(kEpc)});
  // Atomic because this thread clears it while the event thread reads it.
  std::atomic<bool> streaming{true};
  std::thread events([&] {
    while (streaming) {
      simulator->sendReaderException("busy");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // N 0 (no settings file): the reports come when the ROSpec ends, between the events.
  process = std::make_unique<Subprocess>(
      cli, std::vector<std::string>{"inventory", "--host", address, "--seconds", "2"}, directory);
  // The status is stored and checked only after the join. Destroying a thread that hasn't been
  // joined ends the whole test program, so no ASSERT may return from the test before that.
  const int status = process->waitAtMost(kGenerous);
  streaming = false;
  events.join();
  EXPECT_EQ(status, 0) << process->errors();
  EXPECT_NE(process->output().find(kEpcText), std::string::npos) << process->output();
  std::vector<uint16_t> types = receivedTypes();
  // Exactly one disable shows that the events arriving in between were not taken for a missing or
  // failed answer that calls for another try.
  EXPECT_EQ(std::count(types.begin(), types.end(), msg::DISABLE_ROSPEC), 1);
  expectTornDown();
}

}  // namespace
