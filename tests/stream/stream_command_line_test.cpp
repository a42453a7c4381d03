// veltrane-cli stream without a broker, and its command line: JSON lines on
// standard output for a timed run, the help text, and the usage errors.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/loopback_block.h"
#include "llrp/type_numbers.h"
#include "common/text_lines.h"
#include "stream_fixture.h"

namespace streamtest {
namespace {

using StreamToStandardOutput = StreamFixture;

TEST_F(StreamToStandardOutput, ATimedRunPrintsEveryReadAsAJsonLineAndTearsDown) {
  // An ASSERT inside a helper leaves only that helper, so this wrapper is what ends the test when
  // the simulator does not start.
  ASSERT_NO_FATAL_FAILURE(startSimulator(loopback::address(5)));
  // Without a broker the command gets no --mqtt and prints its reads. The quotes in the name are
  // there to exercise the JSON escaping.
  startStream({"--seconds", "2", "--reader-name", "dock \"7\""}, false);
  // Waiting for the exit comes first, so that both the output and the list of sent reads are
  // complete when they are compared.
  ASSERT_EQ(stream->wait(), 0) << streamErrors();

  const std::vector<SentRead> sent = sentReads();
  const std::vector<std::string> lines = linesOf(stream->output());
  // Two empty lists would match each other, so a run without any reads must fail here.
  ASSERT_FALSE(sent.empty());
  ASSERT_EQ(lines.size(), sent.size()) << streamErrors();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::optional<EmittedRead> read = parseRead(lines[i]);
    ASSERT_TRUE(read) << lines[i];
    // parseRead leaves escapes as they stand, so the name dock "7" is expected with a backslash
    // before each quote.
    EXPECT_EQ(read->reader, "dock \\\"7\\\"");
    EXPECT_EQ(read->seq, i + 1);
    EXPECT_EQ(read->epc, sent[i].epc);
    EXPECT_EQ(read->antenna, sent[i].antenna);
    EXPECT_EQ(read->rssi, sent[i].rssi);
    EXPECT_EQ(read->time, sent[i].time);
  }
  const std::vector<uint16_t> types = receivedTypes();
  // Guards back() against an empty list as well as showing that a conversation took place before
  // the close.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.back(), llrp::msg::CLOSE_CONNECTION);
}

TEST_F(StreamToStandardOutput, HelpDocumentsTheCommandAndItsOptions) {
  // Started directly rather than through startStream, which would put stream and --host before the
  // arguments.
  stream = std::make_unique<testtools::Subprocess>(VELTRANE_CLI_PATH, std::vector<std::string>{"--help"},
                                                   streamFolder.path());
  ASSERT_EQ(stream->wait(), 0);
  for (const char* word : {"stream", "--mqtt", "--topic", "--reader-name", "--queue", "--keepalive-ms", "--mqtt-ca",
                           "--mqtt-cert", "--mqtt-key", "--mqtt-user", "--mqtt-password-file", "--mqtt-keepalive", "reader-lost",
                           "offline"})
    EXPECT_NE(stream->output().find(word), std::string::npos) << word;
}

// Each parameter is a whole argument list, from the subcommand on.
class StreamUsage : public StreamFixture, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(StreamUsage, IsRefusedWithStatusTwo) {
  stream = std::make_unique<testtools::Subprocess>(VELTRANE_CLI_PATH, GetParam(), streamFolder.path());
  // The status alone would not show that the command line was at fault, so the usage text is
  // looked for too.
  EXPECT_EQ(stream->wait(), 2) << stream->errors();
  EXPECT_NE(stream->errors().find("usage:"), std::string::npos);
}

// Several cases sit just past a limit: MQTT writes a string's length and the keep-alive in 16
// bits, so a user name of 65536 characters and a keep-alive of 65536 are each one over 65535. Port
// 70000 is over the same number. Others break a topic, since # is a wildcard and / separates
// levels, or give a broker option without what it depends on, such as --mqtt-ca without --mqtt or
// --mqtt-cert without its key.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, StreamUsage,
    ::testing::Values(std::vector<std::string>{"stream"},
                      std::vector<std::string>{"stream", "--host", "h", "--queue", "0"},
                      std::vector<std::string>{"stream", "--host", "h", "--queue", "many"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", ":1883"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "broker:70000"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "broker:"},
                      std::vector<std::string>{"stream", "--host", "h", "--topic", "site/#"},
                      std::vector<std::string>{"stream", "--host", "h", "--reader-name", "dock/7"},
                      std::vector<std::string>{"inventory", "--host", "h", "--mqtt", "broker"},
                      std::vector<std::string>{"stream", "--host", "h", "--keepalive-ms", "50"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt-ca", "ca.crt"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-cert", "c.crt"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-password-file", "p"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-user", ""},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-user",
                                               std::string(65536, 'u')},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-keepalive", "0"},
                      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-keepalive", "65536"}));

// A password file that gives no password is refused before anything is
// connected, naming the file, rather than sending none.
TEST_F(StreamToStandardOutput, APasswordFileThatIsAFolderIsAUsageErrorNamingIt) {
  const std::string folder = streamFolder.file("passwords");
  std::filesystem::create_directory(folder);
  // Only the owner has access, so the permissions give no reason for a refusal and the kind of
  // file is what is tested.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  stream = std::make_unique<testtools::Subprocess>(
      VELTRANE_CLI_PATH,
      std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-user", "u", "--mqtt-password-file",
                               folder},
      streamFolder.path());
  EXPECT_EQ(stream->wait(), 2) << stream->errors();
  // The full path is part of the expected text, so a message that leaves out which file it means
  // fails.
  EXPECT_NE(stream->errors().find("the password file " + folder + " is not a file"), std::string::npos)
      << stream->errors();
}

// The unit hands over an empty credential when /etc/veltrane/mqtt-password is
// missing: with --mqtt-user that is no password to send, and said so.
TEST_F(StreamToStandardOutput, AnEmptySystemdCredentialIsAUsageErrorNamingIt) {
  const std::string credentials = streamFolder.file("credentials");
  std::filesystem::create_directory(credentials);
  const std::string credential = credentials + "/mqtt-password";
  // Opening and closing the stream is enough to create a file of zero bytes.
  std::ofstream(credential).close();
  std::filesystem::permissions(credential, std::filesystem::perms::owner_read);
  ::setenv("CREDENTIALS_DIRECTORY", credentials.c_str(), 1);
  // The child takes its environment from this process when it is started, so it has to be started
  // between the setenv and the unsetenv. Clearing the variable right after keeps it from later
  // children.
  stream = std::make_unique<testtools::Subprocess>(
      VELTRANE_CLI_PATH, std::vector<std::string>{"stream", "--host", "h", "--mqtt", "b", "--mqtt-user", "u"},
      streamFolder.path());
  ::unsetenv("CREDENTIALS_DIRECTORY");
  EXPECT_EQ(stream->wait(), 2) << stream->errors();
  // No --mqtt-password-file is given: the path in the message shows that the command found the
  // credential through CREDENTIALS_DIRECTORY.
  EXPECT_NE(stream->errors().find("the password file " + credential + " gives no password"), std::string::npos)
      << stream->errors();
}

}  // namespace
}  // namespace streamtest
