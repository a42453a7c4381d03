// veltrane-sim's command line: the flags and what they set, the help text,
// and the program itself serving a client and stopping on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sim/command_line.h"
#include "sim_client_support.h"

namespace simtest {
namespace {

// The registry is built on the first call and lives until the process exits, so the returned
// reference stays valid for every test and client here.
const llrp::TypeRegistry& coreRegistry() {
  static const std::unique_ptr<llrp::TypeRegistry> registry = llrp::TypeRegistry::createCore();
  return *registry;
}

// The arguments hold no program name: the first element is already a flag, and an empty list
// stands for a bare start.
sim::CommandLine parse(std::vector<std::string> arguments) { return sim::parseCommandLine(coreRegistry(), arguments); }

TEST(CommandLine, DefaultsServeTwentyTagsOnTheLlrpPortOfLoopback) {
  const sim::CommandLine line = parse({});
  EXPECT_TRUE(line.error.empty());
  EXPECT_EQ(line.options.bindAddress, "127.0.0.1");
  EXPECT_EQ(line.options.port, 5084);
  EXPECT_EQ(line.options.tags.size(), 20u);
  EXPECT_FALSE(line.verbose);
}

TEST(CommandLine, FlagsSetTheirOptions) {
  // Repeated flags accumulate instead of replacing one another: the two --disconnected values give
  // {3, 4} in the order given, and both --fault texts end up in one fault set.
  const sim::CommandLine line =
      parse({"--bind", "127.0.4.2", "--port", "0", "--tags", "7", "--seed", "99", "--disconnected", "3",
             "--disconnected", "4", "--report-rate", "1500", "--fault", "drop:ENABLE_ROSPEC", "--fault",
             "close-after:12", "--verbose"});
  ASSERT_TRUE(line.error.empty()) << line.error;
  EXPECT_EQ(line.options.bindAddress, "127.0.4.2");
  EXPECT_EQ(line.options.port, 0);
  EXPECT_EQ(line.options.tags.size(), 7u);
  EXPECT_EQ(line.options.seed, 99u);
  EXPECT_EQ(line.options.disconnectedAntennas, (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(line.options.reportRate, 1500.0);
  EXPECT_TRUE(line.options.faults.find(msg::ENABLE_ROSPEC, sim::MessageFault::Kind::Drop));
  EXPECT_EQ(line.options.faults.closeAfter, 12u);
  EXPECT_TRUE(line.verbose);
}

TEST(CommandLine, SameSeedGivesSameTags) {
  const auto first = parse({"--tags", "5", "--seed", "3"}).options.tags;
  const auto second = parse({"--tags", "5", "--seed", "3"}).options.tags;
  const auto other = parse({"--tags", "5", "--seed", "4"}).options.tags;
  // Tags are compared position by position, so a seed has to fix their order as well as their
  // EPCs.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].epcBytes(), second[i].epcBytes());
  EXPECT_NE(first[0].epcBytes(), other[0].epcBytes());
}

TEST(CommandLine, TagFileGivesItsTags) {
  // The process id in the name keeps test processes that run at the same time from sharing one
  // file.
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / ("tags_" + std::to_string(getpid()) + ".txt");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the parser opens it. Its lines cover a comment line, a blank line, "-" for an absent
  // field and a comment after the data.
  std::ofstream(path) << "# EPC TID USER\n"
                         "300833B2DDD9014000000001 E2801130200000000001 CAFEBEEF\n"
                         "\n"
                         "E2000000000000000000000000000002 - - 12345678  # protected\n";
  const sim::CommandLine line = parse({"--tag-file", path.string()});
  // The file goes before the assertions, since a failing ASSERT returns at once and would leave it
  // behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(line.error.empty()) << line.error;
  ASSERT_EQ(line.options.tags.size(), 2u);
  EXPECT_EQ(hexOf(line.options.tags[0].epcBytes()), "300833B2DDD9014000000001");
  // User memory is kept as 16-bit words with the high byte first, so the bytes CA FE BE EF become
  // two words.
  EXPECT_EQ(line.options.tags[0].bank(sim::kUserBank), (std::vector<uint16_t>{0xCAFE, 0xBEEF}));
  // 32 hex digits are 16 bytes, which makes 8 words; the first tag's 24 digits would make 6.
  EXPECT_EQ(line.options.tags[1].epcWordCount(), 8);
  EXPECT_TRUE(line.options.tags[1].bank(sim::kUserBank).empty());
  EXPECT_EQ(line.options.tags[1].accessPassword(), 0x12345678u);
}

struct BadArguments {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  std::vector<std::string> arguments;
};

class BadCommandLineTest : public testing::TestWithParam<BadArguments> {};

// Any non-empty error passes; the wording is left open.
TEST_P(BadCommandLineTest, IsRefusedWithAReason) { EXPECT_FALSE(parse(GetParam().arguments).error.empty()); }

INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLineTest,
                         testing::Values(BadArguments{"UnknownFlag", {"--frobnicate"}},
                                         BadArguments{"MissingValue", {"--port"}},
                                         BadArguments{"PortTooLarge", {"--port", "70000"}},
                                         BadArguments{"AntennaFive", {"--disconnected", "5"}},
                                         BadArguments{"BadFault", {"--fault", "explode"}},
                                         BadArguments{"MissingTagFile", {"--tag-file", "/nonexistent/tags.txt"}},
                                         BadArguments{"NegativeRate", {"--report-rate", "-3"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The built program, run with a pipe on its standard output.
class Program {
public:
  // Starts the child with its standard output on a pipe. If the pipe cannot be made, pid_ stays -1
  // and output_ null, so reads give an empty string and the destructor has nothing to end.
  explicit Program(std::vector<std::string> arguments) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Once standard output is a copy of the write end, both original descriptors are closed,
      // leaving the child with that single copy. The parent then sees end of file when the child
      // exits.
      dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // The pointers refer to the strings in arguments, which outlive the call, and execv needs
      // the null pointer at the end.
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(VELTRANE_SIM_PROGRAM));
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(VELTRANE_SIM_PROGRAM, argv.data());
      // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited
      // from the test process, and 127 differs from the statuses 0 and 2 that the tests expect.
      _exit(127);
    }
    ::close(out[1]);
    // The parent has given up its own write end first; while that stayed open, readAll would never
    // reach end of file.
    output_ = fdopen(out[0], "r");
  }
  // A test that leaves early through a failed ASSERT has not waited for its child, so the child is
  // killed and reaped here.
  ~Program() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_) fclose(output_);
  }

  // The newline stays in the result, so a blank line is "\n" and an empty string can only mean the
  // end of output or no pipe. readAll relies on this to stop.
  std::string readLine() {
    char line[4096];
    return output_ && fgets(line, sizeof line, output_) ? std::string(line) : std::string();
  }
  std::string readAll() {
    std::string text;
    for (std::string line; !(line = readLine()).empty();) text += line;
    return text;
  }
  int stop(int signal) {
    kill(pid_, signal);
    return wait();
  }
  // Gives the exit status, or -1 if a signal ended the child. waited_ then keeps the destructor
  // from signalling a process id that the system may have handed to another process.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  bool waited_ = false;
};

TEST(Program, HelpListsEveryFlagAndFault) {
  Program program({"--help"});
  // Output is read to its end before waiting; the other way round, a help text larger than the
  // pipe's buffer would block the child and the test forever.
  const std::string help = program.readAll();
  EXPECT_EQ(program.wait(), 0);
  for (const char* flag : {"--bind", "--port", "--tags", "--seed", "--tag-file", "--disconnected", "--report-rate",
                           "--fault", "--verbose", "--help", "drop:", "delay:", "status:", "error-message:",
                           "close-after:", "close-during-inventory", "malformed:", "bad-length", "refuse-after:",
                           "truncated-parameter", "unknown-parameter"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

TEST(Program, ServesAClientAndStopsCleanlyOnSigterm) {
  Program program({"--bind", "127.0.9.4", "--port", "0", "--tags", "3"});
  // This blocks until the program prints its first line, which also carries the port the system
  // picked for --port 0.
  const std::string banner = program.readLine();
  const size_t at = banner.find("port ");
  ASSERT_NE(at, std::string::npos) << banner;
  // "port " has five characters, so the number starts at at + 5, and stoi stops at the first
  // character that is not a digit.
  const auto port = uint16_t(std::stoi(banner.substr(at + 5)));
  LlrpClient client(coreRegistry());
  ASSERT_TRUE(client.connect("127.0.9.4", port));
  auto event = client.receive();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->typeNumber(), msg::READER_EVENT_NOTIFICATION);
  // wait() gives -1 for a child killed by the signal, so 0 shows that the program handled SIGTERM
  // and exited by itself.
  EXPECT_EQ(program.stop(SIGTERM), 0);
  EXPECT_TRUE(client.waitForClose());
}

TEST(Program, RefusesBadArgumentsWithStatusTwo) {
  Program program({"--port", "x"});
  EXPECT_EQ(program.wait(), 2);
}

}  // namespace
}  // namespace simtest
