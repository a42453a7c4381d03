// Tag memory access: the read and write requests, the AccessSpecs that carry
// them to the reader (riding on ROSpec 1, singling out one tag by its EPC),
// the hexadecimal conversions they use, and the building of a request from
// the operator's texts, shared by the tag memory dialog and veltrane-cli.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

struct TagReadRequest {
  std::string targetHex;  // PC length bits, then the EPC
  std::string maskHex;
  uint32_t accessPassword = 0;
  int32_t memoryBank = 1;  // 0 reserved, 1 EPC, 2 TID, 3 user
  int32_t wordPointer = 0;
  int32_t wordCount = 0;
};

struct TagWriteRequest {
  std::string targetHex;
  std::string maskHex;
  uint32_t accessPassword = 0;
  int32_t memoryBank = 1;
  int32_t wordPointer = 0;
  std::string dataHex;  // no blanks
};

// At most this many digits of a text are read (128 bytes of bits, 64 words).
inline constexpr size_t kMaxHexDigits = 256;

struct BitArray {
  std::vector<uint8_t> bytes;
  uint16_t bitCount = 0;
};

// Pairs of hexadecimal digits to bytes: 4 bits per character of the text
// (of its first 256), a pair that does not start with a digit gives 0, and
// an odd last digit is counted but not read.
BitArray hexTextToBits(std::string_view text);
// Groups of four hexadecimal digits to words (of the first 256 characters);
// one to three characters after the last whole group are ignored.
std::vector<uint16_t> hexTextToWords(std::string_view text);

// Advances opSpecCounter by 2 (from the largest value back to 1) and returns
// the low 16 bits of the new value.
uint16_t nextOpSpecId(CReaderSession& session);

int addReadAccessSpec(CReaderSession* session, const TagReadRequest& request);
int addWriteAccessSpec(CReaderSession* session, const TagWriteRequest& request);

// The operator's texts for one tag memory access.
struct TagAccessInputs {
  std::string epcText;        // as the inventory shows it; blanks are dropped
  std::string passwordText;   // hexadecimal
  int32_t memoryBank = 1;     // 0 reserved, 1 EPC, 2 TID, 3 user
  std::string wordPointerText;
  std::string wordCountText;  // read only
  std::string dataText;       // write only; blanks are dropped
};

void ParseTagAccessInputs(const TagAccessInputs& inputs, TagReadRequest& request);
void ParseTagAccessInputs(const TagAccessInputs& inputs, TagWriteRequest& request);
