// Parsing veltrane-cli's command line, and its help text.
#include "cli/options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_packets.h"
#include "session/accessspec.h"
#include "session/reader_watch.h"

// Where the program keeps its files, as locations/file_locations.h chooses
// them on each platform.
#ifdef _WIN32
#define VELTRANE_CLI_FILES_HELP                                                   \
  "  Veltrane.ini       beside veltrane-cli.exe when its folder is writable (or\n" \
  "                     a writable Veltrane.ini is there), else\n"                \
  "                     %APPDATA%\\veltrane\\Veltrane.ini\n"                     \
  "  log.txt            the event log: beside veltrane-cli.exe when its folder\n" \
  "                     is writable, else %LOCALAPPDATA%\\veltrane\\log.txt.\n"  \
  "                     Shared with a program that has it open; otherwise new\n"  \
  "                     at each run, the previous run's kept as log.txt.1, as\n"  \
  "                     is a log past 10 MB\n"
#else
// Turns the command line into an Options in two stages. parseOptions first walks the arguments
// from left to right, storing each value and checking at once those with a range or form of their
// own; after the last one it checks what depends on several options or on the command. The small
// parsers write their result only on success, but a failed parseOptions can leave Options partly
// filled, with the reason in error. The access values stay text here and are only validated. The
// help text takes in the platform's file locations through this macro.
#define VELTRANE_CLI_FILES_HELP                                                    \
  "  Veltrane.ini       beside the program when its folder is writable (or a\n"    \
  "                     writable Veltrane.ini is there), never in /usr/bin and\n"  \
  "                     the like, else $XDG_CONFIG_HOME/veltrane/Veltrane.ini\n"   \
  "                     (~/.config/veltrane/Veltrane.ini without XDG_CONFIG_HOME)\n" \
  "  log.txt            the event log: beside the program when its folder is\n"    \
  "                     writable, never in /usr/bin and the like, else\n"          \
  "                     $XDG_STATE_HOME/veltrane/log.txt\n"                        \
  "                     (~/.local/state/veltrane/log.txt without XDG_STATE_HOME).\n" \
  "                     Shared with a program that has it open; otherwise new\n"   \
  "                     at each run, the previous run's kept as log.txt.1, as\n"   \
  "                     is a log past 10 MB\n"
#endif

namespace cli {
namespace {

// The numbers are the memory banks of the Gen2 tag standard. The names match in lower case only,
// and an unknown one leaves bank as it was.
bool parseBank(std::string_view text, int& bank) {
  if (text == "reserved") bank = 0;
  else if (text == "epc") bank = 1;
  else if (text == "tid") bank = 2;
  else if (text == "user") bank = 3;
  else return false;
  return true;
}

// strtol stops at the first character that is no digit, so "5s" is refused by what end points at.
// An empty text needs its own test, because there end points at the terminator too. A number too
// large for long comes back as LONG_MAX and fails the limit of 86400, one day.
bool parseSeconds(const std::string& text, int& seconds) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 24L * 3600) return false;
  seconds = static_cast<int>(value);
  return true;
}

// The messages in parseOptions repeat the limits of the queue, the batch and the MQTT keepalive in
// digits, so a change here has to be made there too. They must also fit a 32-bit long, which is
// what Windows has.
constexpr long kMaxQueueBound = 100000000;
constexpr long kMostBatch = 10000;
constexpr long kMostBatchMs = 60000;
constexpr long kMaxTcpPort = 65535;
// MQTT sends the keepalive as a 16-bit number of seconds.
constexpr long kLongestMqttKeepalive = 65535;

// Both limits are inclusive: with 1 and 65535, "65535" passes and "65536" does not. errno is
// cleared first because strtol sets it on overflow but never resets it, so an older error would
// refuse a good number. On failure number keeps its value.
bool parseWholeNumber(const std::string& text, long lowest, long highest, long& number) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < lowest || value > highest) return false;
  number = value;
  return true;
}

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT.
bool parseBroker(const std::string& text, Options& options) {
  // Without a bracket or a colon the whole text stays the host and port stays empty.
  std::string host = text;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    // "[::1]:8883" has its closing bracket at index 4, so the host is the three characters "::1"
    // and the port is what follows the colon at index 5. Anything but a colon right after the
    // bracket is refused.
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      port = text.substr(close + 2);
      if (port.empty()) return false;
    }
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    // The last colon divides the text: "broker:1884" gives "broker" and "1884". An IPv6 address
    // has colons of its own and so needs the brackets. A colon with nothing after it is an error,
    // not a request for the default port.
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return false;
  }
  if (host.empty()) return false;
  // With no port in the text, mqttPort is written back with the value it already had. Options is
  // changed only once host and port have both passed.
  long number = options.mqttPort;
  if (!port.empty() && !parseWholeNumber(port, 1, kMaxTcpPort, number)) return false;
  options.mqttHost = host;
  options.mqttPort = static_cast<int>(number);
  return true;
}

// A topic level, or levels, that can be published to: no wildcards.
bool isPublishableTopic(std::string_view topic) {
  // MQTT does not allow the null character in a topic either, and a topic must have at least one
  // character.
  return !topic.empty() && topic.find_first_of("+#") == std::string_view::npos &&
         topic.find('\0') == std::string_view::npos;
}

// The options that name a file for the broker's TLS or credentials.
std::optional<std::string>* brokerFileOption(std::string_view option, Options& options) {
  // The pointer leads into options, so the caller can store the value without knowing which file
  // it is. Null means that the option is none of these, and parseOptions goes on to its next
  // comparison.
  if (option == "--mqtt-ca") return &options.mqttCaFile;
  if (option == "--mqtt-cert") return &options.mqttCertFile;
  if (option == "--mqtt-key") return &options.mqttKeyFile;
  if (option == "--mqtt-password-file") return &options.mqttPasswordFile;
  return nullptr;
}

// Runs after all arguments are read, since the options may come in any order. The first rule
// broken sets the message: --mqtt-cert alone with --mqtt is told that it needs --mqtt-key, and
// only with the key given does the missing --mqtt-ca come up. A CA file is also refused when the
// build has no TLS, before any connection is tried.
bool brokerSecurityHolds(const Options& options, std::string& error) {
  const bool anyBrokerOption = options.mqttCaFile || options.mqttCertFile || options.mqttKeyFile ||
                               options.mqttUser || options.mqttPasswordFile;
  if (anyBrokerOption && !options.mqttHost) error = "the --mqtt-* options need --mqtt";
  else if (options.mqttCertFile.has_value() != options.mqttKeyFile.has_value())
    error = "--mqtt-cert and --mqtt-key go together";
  else if (options.mqttCertFile && !options.mqttCaFile) error = "--mqtt-cert needs --mqtt-ca";
  else if (options.mqttCaFile && !mqtt::tlsAvailable())
    error = "--mqtt-ca: this build has no TLS (OpenSSL was not at hand when it was built)";
  else if (options.mqttPasswordFile && !options.mqttUser) error = "--mqtt-password-file needs --mqtt-user";
  else return true;
  return false;
}

}  // namespace

// The compiler joins the literals and the macro into one string, so the macro must consist of
// string literals only. The text contains "%04X" and must not be used as a printf format. Defaults
// and limits are written out in words here and have to follow any change to the values themselves.
const char* usageText() {
  return "usage: veltrane-cli COMMAND (--host ADDR | --port COMn|DEVICE) [options]\n"
         "\n"
         "Drives an LLRP RFID reader the way the desktop application does, without a\n"
         "desktop. Settings come from Veltrane.ini (Session, TagPopulation, N, the\n"
         "AntennaConfig keys and the SerialPorts map), as the application keeps it.\n"
         "\n"
         "Commands:\n"
         "  inventory   run one inventory and print every tag seen\n"
         "  read        read words of one memory bank of one tag\n"
         "  write       write words to one memory bank of one tag\n"
         "  stream      run the inventory without end and emit every tag read as it\n"
         "              comes: JSON lines on standard output, or to an MQTT broker\n"
         "\n"
         "Connection (exactly one):\n"
         "  --host ADDR        reader address or host name (TCP port 5084)\n"
         "  --port COMn|DEVICE serial port: COMn, or a device path; 115200 baud\n"
         "\n"
         "inventory options:\n"
         "  --seconds S        inventory period in seconds (default 5); Ctrl-C stops early\n"
         "  --csv              print the tag list as CSV\n"
         "  --json             print the tag list as JSON lines\n"
         "  The tag list has the columns No, EPC, RSSI, AntennaID and 回数 (reads).\n"
         "\n"
         "read and write options:\n"
         "  --epc EPC          the target tag's EPC (blanks allowed)\n"
         "  --bank B           epc, tid, user or reserved (default epc)\n"
         "  --pointer P        first word, 0 to 65535 (default 2)\n"
         "  --count N          read: number of words, 0 to 65535 (default 6; 0: the whole bank)\n"
         "  --password HEX     access password, up to 8 hexadecimal digits (default 00000000)\n"
         "  --data HEX         write: 1 to 64 words of four hexadecimal digits (blanks allowed)\n"
         "  A value that does not fit is a usage error; nothing is sent to the reader.\n"
         "  Prints the words read (\"%04X \" each) and OK!!! or NG!!!.\n"
         "\n"
         "stream options:\n"
         "  --mqtt HOST[:PORT] publish each read with QoS 1 to PREFIX/NAME/reads on this\n"
         "                     broker (port 1883 by default) and the state, retained, to\n"
         "                     PREFIX/NAME/status: online, reader-lost or offline;\n"
         "                     every 10 s the counts, retained, to PREFIX/NAME/stats\n"
         "  --topic PREFIX     the topics' prefix (default veltrane)\n"
         "  --reader-name NAME the reader's name in topics and reads (default: the\n"
         "                     host, or the serial device's base name)\n"
         "  --seconds S        stop after S seconds (default 0: until SIGINT or SIGTERM)\n"
         "  --queue N          reads kept in memory while the broker is away (default\n"
         "                     1000000); past it the oldest are dropped and logged\n"
         "  --batch N          up to N reads per MQTT message, a JSON array in seq order\n"
         "                     (default 1: one read object per message)\n"
         "  --batch-ms MS      a batch goes out MS ms after its first read at the latest\n"
         "                     (default 50)\n"
         "  --keepalive-ms T   the reader sends a keepalive every T ms (default 5000);\n"
         "                     a reader silent for 3 T is lost and connected again\n"
         "  --mqtt-ca FILE     TLS to the broker (port 8883 by default), its certificate\n"
         "                     and host name verified against the CA certificates in FILE\n"
         "  --mqtt-cert FILE --mqtt-key FILE  a client certificate and its key\n"
         "  --mqtt-user NAME   the user name for the broker\n"
         "  --mqtt-password-file FILE  its password: the file's first line; the file\n"
         "                     must not be readable by its group or others (default\n"
         "                     under systemd: the credential mqtt-password)\n"
         "  --mqtt-keepalive S PINGREQ after S s with nothing sent (default 30); the\n"
         "                     broker counts as lost after 1.5 S with nothing heard\n"
         "  Each read is one JSON object: {\"reader\": NAME, \"seq\": n, \"epc\": HEX,\n"
         "  \"antenna\": n, \"rssi\": dBm, \"time\": UTC}; seq counts from 1. A lost reader\n"
         "  is reconnected after 1, 2, 4 ... 30 s.\n"
         "\n"
         "  --help             this text\n"
         "\n"
         "Files:\n"
         VELTRANE_CLI_FILES_HELP
         "\n"
         "Exit status: 0 when the work was done; 1 when the reader cannot be\n"
         "connected, an inventory cannot be started or stopped (with N 0 also a\n"
         "refused or unanswered DISABLE_ROSPEC: the reads the reader held are lost),\n"
         "the link is lost, an access ends in NG!!! or its AccessSpec cannot be\n"
         "deleted (standard error says which step failed and the reader's reason);\n"
         "2 on a usage error.\n"
         "stream: 0 when every read was delivered; 1 when reads were dropped or left\n"
         "undelivered, or when no inventory ever ran, or when the broker refused the\n"
         "credentials or its certificate did not verify.\n"
         "Ctrl-C ends the command after the reader is torn down; a second Ctrl-C\n"
         "ends it at once.\n";
}

// Returns true as soon as it meets --help, leaving the later arguments and the combined checks
// undone, so a caller has to look at options.help before using anything else. False comes with a
// message in error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
  int i = 1;
  // Here --help stands in the command's place; further on, the loop accepts it among the options.
  if (i < argc && std::string_view(argv[i]) == "--help") {
    options.help = true;
    return true;
  }
  if (i >= argc) {
    error = "no command given";
    return false;
  }
  std::string_view command = argv[i++];
  if (command == "inventory") options.command = Command::Inventory;
  else if (command == "read") options.command = Command::Read;
  else if (command == "write") options.command = Command::Write;
  else if (command == "stream") options.command = Command::Stream;
  else {
    error = "unknown command: " + std::string(command);
    return false;
  }

  // These flags record what was typed, which the values cannot show: "stream --seconds 5" has to
  // keep its 5 even though that is also the default of inventory.
  bool haveEpc = false;
  bool haveData = false;
  bool haveSeconds = false;
  bool haveStreamOption = false;
  for (; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--help") {
      options.help = true;
      return true;
    }
    // The options without a value come before the test for a following argument; otherwise a --csv
    // at the end of the line would be refused as lacking one.
    if (option == "--csv") {
      options.format = OutputFormat::Csv;
      continue;
    }
    if (option == "--json") {
      options.format = OutputFormat::JsonLines;
      continue;
    }
    if (i + 1 >= argc) {
      error = "missing value for " + std::string(option);
      return false;
    }
    // The next argument is taken as the value whatever it looks like: in "--epc --help" the EPC
    // becomes "--help" and no help is shown.
    std::string value = argv[++i];
    if (option == "--host") options.host = value;
    else if (option == "--port") options.port = value;
    else if (option == "--seconds") {
      if (!parseSeconds(value, options.seconds)) {
        error = "--seconds needs a whole number of seconds";
        return false;
      }
      haveSeconds = true;
    } else if (option == "--mqtt") {
      if (!parseBroker(value, options)) {
        error = "--mqtt needs HOST or HOST:PORT";
        return false;
      }
      haveStreamOption = true;
    } else if (option == "--topic") {
      if (!isPublishableTopic(value)) {
        error = "--topic needs a topic without + or #";
        return false;
      }
      options.topicPrefix = value;
      haveStreamOption = true;
    } else if (option == "--reader-name") {
      // The name forms a single level in topics such as PREFIX/NAME/reads, so a slash, allowed in
      // --topic, would shift the levels after it.
      if (!isPublishableTopic(value) || value.find('/') != std::string::npos) {
        error = "--reader-name needs a name without /, + or #";
        return false;
      }
      options.readerName = value;
      haveStreamOption = true;
    } else if (option == "--queue") {
      long bound = 0;
      if (!parseWholeNumber(value, 1, kMaxQueueBound, bound)) {
        error = "--queue needs a number of reads from 1 to 100000000";
        return false;
      }
      options.queueBound = static_cast<size_t>(bound);
      haveStreamOption = true;
    } else if (option == "--batch" || option == "--batch-ms") {
      long number = 0;
      const bool isBatch = option == "--batch";
      // A batch holds at least one read, while a wait of 0 ms is allowed, so the two options share
      // everything but their limits.
      if (!parseWholeNumber(value, isBatch ? 1 : 0, isBatch ? kMostBatch : kMostBatchMs, number)) {
        error = isBatch ? "--batch needs a number of reads from 1 to 10000"
                        : "--batch-ms needs milliseconds from 0 to 60000";
        return false;
      }
      if (isBatch) options.batch = static_cast<size_t>(number);
      else options.batchMs = static_cast<int>(number);
      haveStreamOption = true;
    } else if (option == "--keepalive-ms") {
      long period = 0;
      // The limits are named constants, but the message and its digits are not tied to them; both
      // have to change together.
      if (!parseWholeNumber(value, kShortestKeepaliveMs, kLongestKeepaliveMs, period)) {
        error = "--keepalive-ms needs milliseconds from 100 to 3600000";
        return false;
      }
      options.keepaliveMs = static_cast<int>(period);
      haveStreamOption = true;
    } else if (std::optional<std::string>* file = brokerFileOption(option, options)) {
      // An optional holding an empty string would still count as given in brokerSecurityHolds, so
      // an empty file name is refused before it is stored.
      if (value.empty()) {
        error = std::string(option) + " needs a file";
        return false;
      }
      *file = value;
      haveStreamOption = true;
    } else if (option == "--mqtt-user") {
      if (value.empty()) {
        error = "--mqtt-user needs a name (leave it out for an anonymous connection)";
        return false;
      }
      // An MQTT string is preceded by a 16-bit length. size() counts bytes, as that length does,
      // so a name in a multi-byte encoding reaches the limit with fewer characters.
      if (value.size() > mqtt::packets::kLongestString) {
        error = "--mqtt-user: the name is longer than MQTT's 65535 bytes";
        return false;
      }
      options.mqttUser = value;
      haveStreamOption = true;
    } else if (option == "--mqtt-keepalive") {
      long seconds = 0;
      if (!parseWholeNumber(value, 1, kLongestMqttKeepalive, seconds)) {
        error = "--mqtt-keepalive needs seconds from 1 to 65535";
        return false;
      }
      options.mqttKeepaliveSeconds = static_cast<int>(seconds);
      haveStreamOption = true;
    } else if (option == "--epc") {
      // Kept as typed; its form is checked after the loop, and only for the commands that access a
      // tag.
      options.epc = value;
      haveEpc = true;
    } else if (option == "--bank") {
      if (!parseBank(value, options.memoryBank)) {
        error = "--bank must be epc, tid, user or reserved";
        return false;
      }
    } else if (option == "--pointer") options.pointer = value;
    else if (option == "--count") options.count = value;
    else if (option == "--password") options.password = value;
    else if (option == "--data") {
      options.data = value;
      haveData = true;
    } else {
      error = "unknown option: " + std::string(option);
      return false;
    }
  }

  // Equal answers mean that both were given or neither was, and either case is refused.
  if (options.host.has_value() == options.port.has_value()) {
    error = "give exactly one of --host and --port";
    return false;
  }
  if (options.host && options.host->empty()) {
    error = "--host needs an address";
    return false;
  }
  // The flag is raised only by options that belong to stream. --seconds, --csv and --json do not
  // raise it, so other commands accept them.
  if (haveStreamOption && options.command != Command::Stream) {
    error = "--mqtt, --topic, --reader-name, --queue, --keepalive-ms and the --mqtt-* options are stream options";
    return false;
  }
  // For the other commands the test above has already refused every option this looks at, so here
  // it can fail only for stream.
  if (!brokerSecurityHolds(options, error)) return false;
  // For stream, 0 means running until a signal comes. It is set here and not as the general
  // default because inventory needs a period of its own.
  if (options.command == Command::Stream && !haveSeconds) options.seconds = 0;
  // That leaves read and write. An absent EPC gets its own message here, apart from the one for a
  // malformed EPC below.
  if (options.command != Command::Inventory && options.command != Command::Stream && !haveEpc) {
    error = "--epc is needed";
    return false;
  }
  if (options.command == Command::Write && !haveData) {
    error = "--data is needed";
    return false;
  }
  // A value that cannot go to the tag as typed is refused before anything is
  // sent: the reader never sees a different word.
  const bool accessesATag = options.command == Command::Read || options.command == Command::Write;
  // The length field in a tag's protocol control word has five bits, so an EPC can have at most 31
  // words.
  if (accessesATag && !isValidEpcText(options.epc)) {
    error = "--epc needs the EPC in hexadecimal, 1 to 31 words of four digits (blanks allowed)";
    return false;
  }
  // Eight hexadecimal digits are the 32 bits of a Gen2 access password.
  if (accessesATag && !isValidAccessPasswordText(options.password)) {
    error = "--password needs at most 8 hexadecimal digits (blanks allowed)";
    return false;
  }
  if (accessesATag && !isValidWordNumberText(options.pointer)) {
    error = "--pointer needs a word number from 0 to 65535";
    return false;
  }
  // Only read is held to a valid count and only write to valid data; the option that belongs to
  // the other command is stored without being checked.
  if (options.command == Command::Read && !isValidWordNumberText(options.count)) {
    error = "--count needs a number of words from 0 to 65535 (0: the whole bank)";
    return false;
  }
  if (options.command == Command::Write && !isValidWriteDataText(options.data)) {
    error = "--data needs 1 to 64 words of four hexadecimal digits (blanks allowed)";
    return false;
  }
  return true;
}

}  // namespace cli
