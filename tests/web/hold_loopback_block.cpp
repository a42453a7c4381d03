// Reserves this test's block of loopback addresses (tests/common) for a test
// written in another language: prints the block's first address, then holds
// the block until its standard input closes, which happens however the test
// process ends.
#include <cstdio>
#include <string>

#include "common/loopback_block.h"

int main() {
  const std::string first = loopback::address(1);
  std::printf("%s\n", first.c_str());
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  return 0;
}
