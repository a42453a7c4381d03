// llrp-decode [--json] [--roundtrip] [FILE]: decodes a capture of binary LLRP
// messages from FILE or standard input.
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "llrp_decode.h"

namespace {

// Reads the arguments, loads the whole input into memory, builds the type registry and hands both
// to decodeStream, whose result becomes the exit status. Failures met before decoding return 2,
// which keeps them apart from the 1 that decodeStream gives for bad messages.
constexpr const char* kUsage =
    "usage: llrp-decode [--json] [--roundtrip] [FILE]\n"
    "Decodes back-to-back binary LLRP 1.0.1 messages from FILE, or from standard\n"
    "input when FILE is absent or \"-\", and prints each one with its LLRP names.\n"
    "  --json       one JSON object per line and message:\n"
    "               {\"type\": NAME, \"id\": ID, \"data\": {...}}\n"
    "  --roundtrip  re-encode every message and report those whose bytes differ\n"
    "Malformed messages are reported on standard error with the decoder's result\n"
    "code, text, type and field. Exit status 1 when any message was malformed or\n"
    "did not round-trip, 2 on a usage or input error.\n";

}  // namespace

int main(int argc, char** argv) {
  llrp_decode::Options options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      options.json = true;
    } else if (std::strcmp(argv[i], "--roundtrip") == 0) {
      options.roundtrip = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // Help that was asked for goes to standard output with status 0, at once, so arguments after
      // it are not checked.
      std::cout << kUsage;
      return 0;
    } else if (!path && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
      path = argv[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }

  std::vector<uint8_t> bytes;
  if (!path || std::strcmp(path, "-") == 0) {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    // Binary mode keeps the platform from translating line endings, which would corrupt the
    // messages.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      std::cerr << "llrp-decode: cannot open " << path << ": " << std::strerror(errno) << "\n";
      return 2;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  auto registry = llrp::TypeRegistry::createCore();
  if (!registry) {
    std::cerr << "llrp-decode: the LLRP type registry could not be built\n";
    return 2;
  }
  return llrp_decode::decodeStream(*registry, bytes, options, std::cout, std::cerr);
}
