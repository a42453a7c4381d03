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

// Builds a request from texts that passed the checks below.
void ParseTagAccessInputs(const TagAccessInputs& inputs, TagReadRequest& request);
void ParseTagAccessInputs(const TagAccessInputs& inputs, TagWriteRequest& request);

// What the operator typed is checked before anything goes to the reader, so
// that a typo is refused instead of turning into other words on the tag.
// Blanks (space, tab, ideographic space) are dropped from the password and
// the data first.
//   access password: up to 8 hexadecimal digits (fewer count as zero-padded;
//   none is access password 0)
bool isValidAccessPasswordText(std::string_view text);
//   start word and word count: a decimal number from 0 to 65535, not empty
bool isValidWordNumberText(std::string_view text);
//   data to write: hexadecimal digits only, in whole words of four, 1 to 64
//   words (what one C1G2Write carries)
bool isValidWriteDataText(std::string_view text);

//   target EPC (veltrane-cli's --epc): hexadecimal digits in whole words of
//   four, 1 to 31 words (what the PC word's length can say)
bool isValidEpcText(std::string_view text);

// Why a listed tag cannot be the target of an access, or None: the row
// shows no EPC of a tag, or one whose bits are not whole words (an
// AccessSpec's target is a whole number of words, so it would aim at other
// bits than the row shows), or one longer than the 31 words a target can
// name.
enum class TargetRefusal { None, NoEpc, NotWholeWords, TooLong };
TargetRefusal targetRefusalOf(const TagRecord& record);

// The field a read or a write cannot use as typed, first in the dialog's
// order (password, start word, word count or data); None when all fit.
enum class TagAccessField { None, AccessPassword, StartWord, WordCount, Data };
TagAccessField firstInvalidReadField(const TagAccessInputs& inputs);
TagAccessField firstInvalidWriteField(const TagAccessInputs& inputs);
