// Flags of veltrane-sim.
#include "sim/command_line.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/device.h"
#include "sim/tag_population.h"

namespace sim {

namespace {

// Turns the argument list into SimulatorOptions in two stages. parseCommandLine first walks the
// arguments from left to right, storing each value and stopping at the first bad one; then, with
// the whole line known, it checks the serial options against --serial and builds the tag
// population. The small parsers before it accept a text only if all of it is the number, so "12x"
// is refused rather than read as 12. A bad argument or tag file is reported through the error
// field of the result.
template <class Number>
bool parseNumber(const std::string& text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// These flags consume the argument after them. A flag added here also needs its own branch in
// parseCommandLine, because a value that no branch claims is handled as the value of --fault.
const std::set<std::string> kValueFlags = {"--bind", "--port",         "--tags",        "--seed",
                                           "--tag-file", "--disconnected", "--report-rate", "--fault",
                                           "--serial-link"};

// serial:pull-after:N, the one serial fault with a value.
bool parsePullAfter(const std::string& text, uint32_t& count) {
  constexpr std::string_view kPrefix = "serial:pull-after:";
  if (!text.starts_with(kPrefix)) return false;
  // A count of 0 is refused because the check of serial options in parseCommandLine reads a zero
  // pullAdapterAfter as "not requested".
  return parseNumber(text.substr(kPrefix.size()), count) && count > 0;
}

bool parseRate(const std::string& text, double& value) {
  std::istringstream in(text);
  // Reaching the end of the text is part of the test: "2.5" passes, while "2.5/s" stops at the
  // slash and is refused. Zero is allowed, a negative rate is not.
  return (in >> value) && in.eof() && value >= 0;
}

}  // namespace

// Defaults and ranges are written out here as plain text, so a change of kDefaultTagCount,
// kAntennaCount or the fault syntax in parseFault has to be repeated by hand.
std::string helpText() {
  return "Usage: veltrane-sim [options]\n"
         "An LLRP 1.0.1 reader simulator: four antennas, a tag population with memory,\n"
         "fault injection. Serves one LLRP client at a time over TCP, or over a\n"
         "pseudo-terminal with the serial frame format.\n"
         "\n"
         "Options:\n"
         "  --bind ADDR          address to listen on (default 127.0.0.1)\n"
         "  --port N             TCP port (default 5084; 0 picks a free one)\n"
         "  --tags N             N tags with random 96-bit EPCs (default 20)\n"
         "  --seed S             seed of the random tags, their placement and RSSI (default 1)\n"
         "  --tag-file FILE      tags from FILE, one per line: EPC TID USER [ACCESS_PW [KILL_PW]]\n"
         "                       in hexadecimal ('-' for no TID or user memory, '#' comments);\n"
         "                       a non-zero access password makes writes need it\n"
         "  --disconnected A     antenna A (1 to 4) starts disconnected; repeatable\n"
         "  --report-rate R      report storm: R new distinct tags per second while a ROSpec runs\n"
         "  --fault FAULT        inject a fault; repeatable. FAULT is one of:\n"
         "      drop:TYPE                 never answer TYPE (it still takes effect)\n"
         "      delay:TYPE:MS             answer TYPE MS milliseconds late\n"
         "      status:TYPE:CODE          answer TYPE with LLRPStatus CODE (e.g. M_ParameterError)\n"
         "      error-message:TYPE        answer TYPE with ERROR_MESSAGE\n"
         "      refuse-after:TRIGGER:TYPE:N  once TRIGGER has come, answer the next N TYPE\n"
         "                                with LLRPStatus R_DeviceError (each TRIGGER arms it anew)\n"
         "      close-after:N             close the connection on its Nth message, unanswered\n"
         "      close-during-inventory    close the connection when a ROSpec becomes active\n"
         "      freeze-after:S            S s after a ROSpec became active, send and answer nothing (a hung reader)\n"
         "      malformed:KIND[:TYPE]     answer TYPE (or, without TYPE, follow the connection\n"
         "                                event) with a malformed message; KIND is bad-length,\n"
         "                                truncated-parameter or unknown-parameter\n"
         "    TYPE is an LLRP message name such as ENABLE_ROSPEC or ADD_ACCESSSPEC.\n"
         "    Serial faults (with --serial); the first five spoil the first frames sent, one\n"
         "    each in the order given, and the good frame still follows:\n"
         "      serial:noise              stray bytes without a start byte before the frame\n"
         "      serial:bad-fcc            a copy of the frame with a wrong FCC before it\n"
         "      serial:wrong-type         a frame of type 0x80 before it\n"
         "      serial:zero-length        a frame header announcing length 0 before it\n"
         "      serial:overlong           a frame header announcing 65535 bytes before it\n"
         "      serial:pull-after:N       close the pseudo-terminal (pull the adapter) on\n"
         "                                receiving the Nth LLRP message\n"
         "  --serial             serve on a pseudo-terminal instead of TCP; prints its\n"
         "                       device (serial: /dev/pts/N) for the client's serial port\n"
         "  --serial-link NAME   with --serial, also make NAME a symlink to the device\n"
         "  --verbose            log every message received and sent, with LLRP names\n"
         "  --help               show this text\n"
         "\n"
         "Stops cleanly on SIGINT or SIGTERM.\n";
}

// The registry is needed only by parseFault, to look up LLRP names. A repeated single-value flag
// such as --port keeps its last value, while --disconnected and --tag-file add up.
CommandLine parseCommandLine(const llrp::TypeRegistry& registry, const std::vector<std::string>& arguments) {
  CommandLine result;
  SimulatorOptions& options = result.options;
  size_t randomTags = kDefaultTagCount;
  bool tagsGiven = false;
  std::vector<std::string> tagFiles;
  // Returns a copy of the result as filled so far, so a caller must look at error before using the
  // options.
  auto fail = [&](const std::string& text) {
    result.error = text;
    return result;
  };

  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    if (flag == "--help" || flag == "-h") {
      // Help does not end the scan: a bad argument after it still sets error, and the caller may
      // find both set.
      result.help = true;
      continue;
    }
    if (flag == "--verbose") {
      result.verbose = true;
      continue;
    }
    if (flag == "--serial") {
      options.serial = true;
      continue;
    }
    if (!kValueFlags.contains(flag)) return fail("unknown argument " + flag);
    if (i + 1 >= arguments.size()) return fail(flag + " needs a value");
    // Advancing i here keeps the value from being read as a flag in the next round. The value is
    // taken whatever it looks like, even with leading dashes.
    const std::string& value = arguments[++i];
    if (flag == "--bind") {
      options.bindAddress = value;
    } else if (flag == "--port") {
      // No range is tested here: from_chars reports a number that does not fit the type of the
      // field, so that type sets the limit.
      if (!parseNumber(value, options.port)) return fail("--port needs a number from 0 to 65535");
    } else if (flag == "--tags") {
      if (!parseNumber(value, randomTags)) return fail("--tags needs a count");
      tagsGiven = true;
    } else if (flag == "--seed") {
      if (!parseNumber(value, options.seed)) return fail("--seed needs a number");
    } else if (flag == "--tag-file") {
      tagFiles.push_back(value);
    } else if (flag == "--disconnected") {
      uint16_t antenna = 0;
      if (!parseNumber(value, antenna) || antenna < 1 || antenna > kAntennaCount)
        return fail("--disconnected needs an antenna from 1 to 4");
      options.disconnectedAntennas.push_back(antenna);
    } else if (flag == "--report-rate") {
      if (!parseRate(value, options.reportRate)) return fail("--report-rate needs tags per second");
    } else if (flag == "--serial-link") {
      options.serialLink = value;
    } else if (std::optional<SerialFault> serialFault = parseSerialFault(value)) {
      // Only --fault gets this far, since the branches before it cover the other value flags. The
      // faults are kept in the order given, which is the order the help text promises for the
      // spoilt frames.
      options.serialFaults.push_back(*serialFault);
    } else if (value.starts_with("serial:pull-after:")) {
      // Matching the prefix in the branch gives a bad count its own message; otherwise the text
      // would reach parseFault and come back as an unknown fault.
      if (!parsePullAfter(value, options.pullAdapterAfter)) return fail("serial:pull-after needs a count from 1");
    } else {  // --fault
      std::string error;
      if (!parseFault(registry, value, options.faults, error)) return fail(error);
    }
  }

  // This has to wait until the loop is done, because --serial may come after the options that
  // depend on it.
  if (!options.serial && (!options.serialLink.empty() || !options.serialFaults.empty() || options.pullAdapterAfter))
    return fail("--serial-link and serial faults need --serial");
  // A tag file replaces the default random tags but not requested ones: a file alone gives just
  // its own tags, and "--tags 5" with a file gives 5 random tags followed by those of the file.
  if (!tagsGiven && !tagFiles.empty()) randomTags = 0;
  options.tags = makeRandomTags(randomTags, options.seed);
  for (const std::string& path : tagFiles) {
    std::ifstream file(path);
    if (!file) return fail("cannot read tag file " + path);
    std::ostringstream text;
    // An empty file leaves text empty, so parseTagFile then gets an empty string.
    text << file.rdbuf();
    TagFileResult parsed = parseTagFile(text.str());
    if (!parsed.error.empty()) return fail(path + ": " + parsed.error);
    // Adding the number of tags so far gives files different seeds while keeping runs repeatable.
    // With seed 1 and no random tags, a first file of 3 tags is placed with seed 1 and the second
    // with 4. The call must therefore come before the tags are appended.
    placeTags(parsed.tags, options.seed + options.tags.size());
    for (Tag& tag : parsed.tags) options.tags.push_back(std::move(tag));
  }
  return result;
}

}  // namespace sim
