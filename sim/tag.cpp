// Tag memory, PC/CRC upkeep and lock state.
#include "sim/tag.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace sim {

namespace {

// Holds each bank as a vector of 16-bit words and keeps the first word of the EPC bank equal to a
// CRC over the PC and the EPC words that the PC counts. The constructor and storeWord both finish
// a change of that bank with updateCrc, which runs gen2Crc16 over it. storeWord looks at neither
// the lock states nor the killed flag, so a caller that has to respect them checks first. Bank
// sizes are fixed at construction. The free functions compare stored bits with a pattern and
// convert words to bytes and from text.
constexpr uint16_t kPcLengthShift = 11;
constexpr uint16_t kPcWord = 1;
constexpr uint16_t kCrcWord = 0;
constexpr uint16_t kFirstEpcWord = 2;
constexpr uint16_t kKillPasswordWord = 0;
constexpr uint16_t kAccessPasswordWord = 2;

// The high word comes first: 0x1234 then 0x5678 gives 0x12345678. Both words must exist, which
// holds because the constructor makes four reserved words and storeWord never resizes a bank.
uint32_t readPassword(const std::vector<uint16_t>& reserved, uint16_t firstWord) {
  return (uint32_t(reserved[firstWord]) << 16) | reserved[firstWord + 1];
}

}  // namespace

Tag::Tag(std::vector<uint16_t> epc, std::vector<uint16_t> tid, std::vector<uint16_t> user, uint32_t accessPassword,
         uint32_t killPassword) {
  std::vector<uint16_t>& epcBank = banks_[kEpcBank];
  // A 6-word EPC still gets 8 words of room, so the bank has 10 words and a longer EPC can be
  // written later.
  epcBank.assign(kFirstEpcWord + std::max<size_t>(kEpcBankMinEpcWords, epc.size()), 0);
  // Six words give 6 << 11 = 0x3000. The field has five bits, so the EPC may have at most 31
  // words.
  epcBank[kPcWord] = uint16_t(epc.size() << kPcLengthShift);
  std::copy(epc.begin(), epc.end(), epcBank.begin() + kFirstEpcWord);
  // Comes after the PC and the EPC are in place, as the CRC covers both.
  updateCrc();

  banks_[kReservedBank] = {uint16_t(killPassword >> 16), uint16_t(killPassword), uint16_t(accessPassword >> 16),
                           uint16_t(accessPassword)};
  banks_[kTidBank] = std::move(tid);
  banks_[kUserBank] = std::move(user);

  locks_.fill(LockState::Unlocked);
  locks_[kTidArea] = LockState::PermaLocked;
  if (accessPassword != 0) {
    locks_[kKillPasswordArea] = LockState::Locked;
    locks_[kAccessPasswordArea] = LockState::Locked;
    locks_[kEpcArea] = LockState::Locked;
    locks_[kUserArea] = LockState::Locked;
  }
}

std::vector<uint8_t> Tag::epcBytes() const {
  const std::vector<uint16_t>& epcBank = bank(kEpcBank);
  // storeWord can set a PC that counts more words than the bank holds. A PC of 31 words in a
  // 10-word bank yields the 8 words present.
  const size_t words = std::min<size_t>(epcWordCount(), epcBank.size() - kFirstEpcWord);
  return wordsToBytes(std::vector<uint16_t>(epcBank.begin() + kFirstEpcWord, epcBank.begin() + kFirstEpcWord + words));
}

uint32_t Tag::accessPassword() const { return readPassword(bank(kReservedBank), kAccessPasswordWord); }
uint32_t Tag::killPassword() const { return readPassword(bank(kReservedBank), kKillPasswordWord); }

void Tag::storeWord(uint8_t memoryBank, uint16_t wordPointer, uint16_t value) {
  std::vector<uint16_t>& words = banks_[memoryBank & 3];
  // A write past the end is dropped without a sign to the caller.
  if (wordPointer >= words.size()) return;
  words[wordPointer] = value;
  // A value written to the CRC word itself stays until another word of this bank is stored.
  if ((memoryBank & 3) == kEpcBank && wordPointer != kCrcWord) updateCrc();
}

void Tag::updateCrc() {
  std::vector<uint16_t>& epcBank = banks_[kEpcBank];
  // The PC word plus the EPC: 7 words for a 6-word EPC, capped at what follows the CRC word.
  const size_t covered = std::min<size_t>(1 + epcWordCount(), epcBank.size() - kPcWord);
  epcBank[kCrcWord] = gen2Crc16(epcBank.data() + kPcWord, covered);
}

uint16_t gen2Crc16(const uint16_t* words, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    // High byte first, so the CRC is that of the bytes wordsToBytes would give.
    for (int byte = 1; byte >= 0; --byte) {
      crc ^= uint16_t((words[i] >> (8 * byte)) & 0xFF) << 8;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
  }
  return uint16_t(~crc);
}

bool bitsMatch(const Tag& tag, uint8_t memoryBank, uint32_t bitPointer, std::span<const uint8_t> pattern,
               uint16_t patternBits, std::span<const uint8_t> careMask, uint16_t careBits) {
  const std::vector<uint16_t>& words = tag.bank(memoryBank);
  // The sum is made in 64 bits because a pointer near the 32-bit limit would wrap to a small
  // number and pass the check.
  if (uint64_t(bitPointer) + patternBits > uint64_t(words.size()) * 16) return false;
  auto bitOf = [](std::span<const uint8_t> bytes, uint32_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1; };
  for (uint32_t i = 0; i < patternBits; ++i) {
    if (i < careBits && !bitOf(careMask, i)) continue;
    const uint32_t bit = bitPointer + i;
    // Bit 0 is the top bit of word 0; bit 20 is in word 1, shifted down by 15 - 4 = 11.
    const int stored = (words[bit / 16] >> (15 - bit % 16)) & 1;
    if (stored != bitOf(pattern, i)) return false;
  }
  return true;
}

std::vector<uint8_t> wordsToBytes(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  bytes.reserve(words.size() * 2);
  for (uint16_t word : words) {
    bytes.push_back(uint8_t(word >> 8));
    bytes.push_back(uint8_t(word));
  }
  return bytes;
}

bool parseHexWords(std::string_view text, std::vector<uint16_t>& words) {
  constexpr size_t kDigitsPerWord = 4;
  // Empty text succeeds with no words. After a bad digit, the words parsed before it remain in the
  // output.
  words.clear();
  if (text.size() % kDigitsPerWord != 0) return false;
  for (size_t i = 0; i < text.size(); i += kDigitsPerWord) {
    uint16_t word = 0;
    for (size_t j = 0; j < kDigitsPerWord; ++j) {
      const char c = text[i + j];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      word = uint16_t(word << 4 | digit);
    }
    words.push_back(word);
  }
  return true;
}

}  // namespace sim
