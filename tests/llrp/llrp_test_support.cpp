// Helpers shared by the LLRP kit's tests (see llrp_test_support.h).
#include "llrp_test_support.h"

#include <cstdlib>
#include <memory>

namespace llrp::test {

// Gives the tests one registry, built on the first call and kept from then on, and turns hex
// listings into bytes and back. hexText's output can be fed to hexBytes again.
const TypeRegistry& coreRegistry() {
  static const std::unique_ptr<TypeRegistry> registry = [] {
    auto created = TypeRegistry::createCore();
    if (!created) std::abort();  // registry_test says why
    return created;
  }();
  return *registry;
}

std::vector<uint8_t> hexBytes(std::string_view listing) {
  std::vector<uint8_t> bytes;
  // First digit of an unfinished pair, or -1. Other characters are skipped without resetting it,
  // so "8 D" still gives 8 << 4 | 13 = 0x8D.
  int high = -1;
  bool inComment = false;
  for (char c : listing) {
    // Notes have to be skipped whole: a letter such as the A in ADD would count as a digit.
    if (inComment) {
      inComment = c != '\n';
      continue;
    }
    if (c == '#') {
      inComment = true;
      continue;
    }
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) std::abort();  // an odd number of digits is a broken listing
  return bytes;
}

std::string hexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace llrp::test
