// One simulated EPC Class-1 Gen-2 tag: its four memory banks, the lock state
// of each lockable area, whether it has been killed, and where it stands
// relative to the four antennas (a path loss per antenna).
//
// EPC bank layout as on a real tag: word 0 the CRC-16, word 1 the PC (EPC
// length in words in bits 15-11), the EPC from word 2. The CRC is kept in
// step with PC and EPC. Reserved bank: words 0-1 kill password, 2-3 access
// password.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sim/device.h"

namespace sim {

enum MemoryBank : uint8_t { kReservedBank = 0, kEpcBank = 1, kTidBank = 2, kUserBank = 3 };

// The lockable areas of Gen-2, in the order of LLRP's C1G2LockPayload DataField.
enum LockArea : uint8_t { kKillPasswordArea, kAccessPasswordArea, kEpcArea, kTidArea, kUserArea, kLockAreaCount };

enum class LockState : uint8_t { Unlocked, Locked, PermaLocked, PermaUnlocked };

inline constexpr uint16_t kEpcBankMinEpcWords = 8;  // room for a 128-bit EPC
inline constexpr uint16_t kDefaultUserWords = 32;

class Tag {
public:
  // A tag with the given EPC (whole words), TID and user memory, and the two
  // passwords. A non-zero access password locks the EPC, user and password
  // areas, so that writing them needs the password; the TID is permalocked.
  Tag(std::vector<uint16_t> epc, std::vector<uint16_t> tid, std::vector<uint16_t> user,
      uint32_t accessPassword = 0, uint32_t killPassword = 0);

  std::vector<uint8_t> epcBytes() const;  // as long as the PC says
  uint16_t epcWordCount() const { return uint16_t(bank(kEpcBank)[1] >> 11); }
  uint16_t pc() const { return bank(kEpcBank)[1]; }
  uint16_t crc() const { return bank(kEpcBank)[0]; }
  uint32_t accessPassword() const;
  uint32_t killPassword() const;

  const std::vector<uint16_t>& bank(uint8_t memoryBank) const { return banks_[memoryBank & 3]; }
  // Stores one word; keeps the CRC in step when the PC or EPC changes.
  void storeWord(uint8_t memoryBank, uint16_t wordPointer, uint16_t value);

  LockState lock(LockArea area) const { return locks_[area]; }
  void setLock(LockArea area, LockState state) { locks_[area] = state; }

  bool killed() const { return killed_; }
  void kill() { killed_ = true; }

  // Path loss in dB between the tag and each antenna (index 0 is antenna 1).
  std::array<double, kAntennaCount> pathLossDb{};

private:
  void updateCrc();

  std::array<std::vector<uint16_t>, 4> banks_;
  std::array<LockState, kLockAreaCount> locks_{};
  bool killed_ = false;
};

// The Gen-2 CRC-16 (CCITT polynomial, preset 0xFFFF, complemented) over whole words.
uint16_t gen2Crc16(const uint16_t* words, size_t count);

// Whether the bank's bits from bitPointer on equal pattern's first
// patternBits bits, compared only where careMask has 1 bits (bits past the end
// of careMask are compared). False when the bank ends before the pattern does.
bool bitsMatch(const Tag& tag, uint8_t memoryBank, uint32_t bitPointer, std::span<const uint8_t> pattern,
               uint16_t patternBits, std::span<const uint8_t> careMask, uint16_t careBits);

// Words to and from big-endian bytes and hexadecimal text.
std::vector<uint8_t> wordsToBytes(const std::vector<uint16_t>& words);
// False when the text is not whole words of hexadecimal digits.
bool parseHexWords(std::string_view text, std::vector<uint16_t>& words);

}  // namespace sim
