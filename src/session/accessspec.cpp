// The read and write AccessSpecs, their conversions, the OpSpecID sequence
// and the building of a request from the operator's texts.
#include "session/accessspec.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "eventlog/event_log.h"
#include "llrp/type_numbers.h"
#include "session/hex_text.h"
#include "session/operations.h"

namespace {

// Turns the operator's texts into a request and a request into an ADD_ACCESSSPEC message for the
// reader. The isValid and firstInvalid checks have to come first, because ParseTagAccessInputs
// converts leniently and reports no error. Each add function takes an OpSpecID, builds the common
// frame with the target tag, hangs its read or write under the AccessCommand and sends the
// message. The spec arrives disabled and does nothing until enableAccessSpec. The session holds
// the shared state: opSpecCounter and accessSpecsMayRemain.
constexpr uint64_t kProtocolEpcGlobalClass1Gen2 = 1;
constexpr uint64_t kAnyAntenna = 0;
constexpr uint64_t kStopAfterOperationCount = 1;
// Together with the stop after one operation, this brings the result as soon as the access is
// done.
constexpr uint64_t kReportAtEndOfAccessSpec = 1;
constexpr uint64_t kEpcBank = 1;
// In the EPC bank word 0 is the CRC and word 1 the PC, so the comparison starts at the PC word and
// the EPC follows at bit 32.
constexpr uint64_t kPcWordBitPointer = 16;

// The AccessSpec of every tag access, without its operation.
llrp::Element& addAccessSpecFrame(llrp::Message& message, const std::string& targetHex,
                                  const std::string& maskHex, llrp::Element*& command) {
  llrp::Element& accessSpec = message.add(llrp::par::AccessSpec);
  // The ID is the same for every access, so an earlier spec must be deleted before this one is
  // added. CurrentState 0 is disabled.
  accessSpec.set("AccessSpecID", kTagAccessSpecId)
      .set("AntennaID", kAnyAntenna)
      .set("ProtocolID", kProtocolEpcGlobalClass1Gen2)
      .set("CurrentState", 0)
      .set("ROSpecID", kInventoryROSpecId);
  // One execution ends the spec, so a write is not repeated on later rounds of the inventory.
  accessSpec.add(llrp::par::AccessSpecStopTrigger)
      .set("AccessSpecStopTrigger", kStopAfterOperationCount)
      .set("OperationCountValue", 1);

  // The pointer handed back leads into the message, which owns the element; it must not be used
  // once the message is gone.
  command = &accessSpec.add(llrp::par::AccessCommand);
  // Mask and data must be equally long, which parseCommon sees to: a 96-bit EPC gives 4 + 24
  // digits, 112 bits each.
  BitArray mask = hexTextToBits(maskHex);
  BitArray data = hexTextToBits(targetHex);
  command->add(llrp::par::C1G2TagSpec)
      .add(llrp::par::C1G2TargetTag)
      .set("MB", kEpcBank)
      .set("Match", 1)
      .set("Pointer", kPcWordBitPointer)
      .setBits("TagMask", mask.bytes, mask.bitCount)
      .setBits("TagData", data.bytes, data.bitCount);
  return accessSpec;
}

// Takes over the message and needs a session that is not null. The flag it sets stays up until
// deleteAllAccessSpecs succeeds.
int sendAccessSpec(CReaderSession* session, std::unique_ptr<llrp::Message> message, const char* name) {
  // Even an add that is never answered may have taken effect.
  session->accessSpecsMayRemain = 1;
  std::unique_ptr<llrp::Message> response = transactRequest(session, *message, name);
  message.reset();
  if (!response) return -1;
  return checkResponseStatus(response->child(llrp::par::LLRPStatus), name) == 0 ? 0 : -1;
}

std::unique_ptr<llrp::Message> newAddAccessSpec(const CReaderSession* session) {
  if (!session->typeRegistry) return nullptr;
  return llrp::Message::create(*session->typeRegistry, llrp::msg::ADD_ACCESSSPEC, kAddAccessSpecMessageId);
}

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000, what a Japanese IME types
// 256 digits / 4 = 64 words, so data that passes the check is never cut by hexTextToWords.
constexpr size_t kMaxWriteWords = kMaxHexDigits / 4;
constexpr uint32_t kMaxWordNumber = 0xFFFF;
constexpr size_t kMaxPasswordDigits = 8;
constexpr size_t kMaxEpcWords = 31;

std::string withoutBlanks(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' || text[i] == '\t') continue;
    if (text.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
      // The ideographic space is three bytes long: i moves on by two here and the loop's own step
      // takes the third.
      i += kIdeographicSpace.size() - 1;
      continue;
    }
    kept.push_back(text[i]);
  }
  return kept;
}

// True for an empty text as well, so a caller that needs at least one digit tests for that itself.
bool allHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; });
}

// The common part of both requests: the target tag and the operation's place.
template <class Request>
void parseCommon(const TagAccessInputs& inputs, Request& request) {
  constexpr unsigned kPcLengthMask = 0x1F;
  constexpr unsigned kPcLengthShift = 11;
  std::string epc = withoutBlanks(inputs.epcText);
  // The PC word keeps the EPC length in words in its top five bits. 24 digits are 6 words, and 6
  // << 11 is 0x3000. 32 words would wrap to length 0, hence the limit of 31 in isValidEpcText.
  unsigned pcLengthBits = ((epc.size() / 4) & kPcLengthMask) << kPcLengthShift;
  char pcText[8];
  // Padding to four digits keeps the EPC at bit 32 even when the length bits are small: one word
  // gives "0800".
  std::snprintf(pcText, sizeof pcText, "%04x", pcLengthBits);
  request.targetHex = pcText + epc;
  // f800 compares only the five length bits of the PC word and ignores the rest. With them, a
  // longer EPC that merely begins with the same digits does not match.
  request.maskHex = "f800" + std::string(epc.size(), 'f');
  request.accessPassword = leadingHexSaturated(withoutBlanks(inputs.passwordText));
  request.memoryBank = inputs.memoryBank;
  request.wordPointer = leadingDecimal(inputs.wordPointerText);
}

}  // namespace

// "abc" gives a bitCount of 12 and the bytes AB 00. The cut to 256 digits keeps bitCount at 1024
// or less, well within 16 bits.
BitArray hexTextToBits(std::string_view text) {
  std::string_view read = text.substr(0, std::min(text.size(), kMaxHexDigits));
  BitArray bits;
  bits.bitCount = static_cast<uint16_t>(4 * read.size());
  bits.bytes.assign((read.size() + 1) / 2, 0);
  for (size_t i = 0; i < read.size() / 2; ++i)
    bits.bytes[i] = static_cast<uint8_t>(leadingHex(read.substr(2 * i, 2), 2));
  return bits;
}

// "1234ABCD5" gives 0x1234 and 0xABCD. A group that holds a character other than a digit ends its
// number there, so blanks must be removed beforehand.
std::vector<uint16_t> hexTextToWords(std::string_view text) {
  std::string_view read = text.substr(0, std::min(text.size(), kMaxHexDigits));
  std::vector<uint16_t> words(read.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(leadingHex(read.substr(4 * i, 4), 4));
  return words;
}

// An odd counter stays odd, also across the restart at 1, so its IDs are never 0. They repeat
// after 32768 steps: 65535 + 2 = 65537 gives 1.
uint16_t nextOpSpecId(CReaderSession& session) {
  if (session.opSpecCounter == std::numeric_limits<uint32_t>::max())
    session.opSpecCounter = 1;
  else
    session.opSpecCounter += 2;
  return static_cast<uint16_t>(session.opSpecCounter & 0xFFFF);
}

int addReadAccessSpec(CReaderSession* session, const TagReadRequest& request) {
  if (!session) return -1;
  LogMessage("addReadAccessSpec start\r\n");
  // The ID is used up even if the message cannot be built or the reader refuses it.
  uint16_t opSpecId = nextOpSpecId(*session);
  std::unique_ptr<llrp::Message> message = newAddAccessSpec(session);
  if (!message) return -1;
  llrp::Element* command = nullptr;
  llrp::Element& accessSpec = addAccessSpecFrame(*message, request.targetHex, request.maskHex, command);
  command->add(llrp::par::C1G2Read)
      .set("OpSpecID", opSpecId)
      .set("AccessPassword", request.accessPassword)
      .set("MB", static_cast<uint64_t>(request.memoryBank))
      .set("WordPointer", static_cast<uint16_t>(request.wordPointer))
      .set("WordCount", static_cast<uint16_t>(request.wordCount));
  accessSpec.add(llrp::par::AccessReportSpec).set("AccessReportTrigger", kReportAtEndOfAccessSpec);
  return sendAccessSpec(session, std::move(message), "addReadAccessSpec");
}

int addWriteAccessSpec(CReaderSession* session, const TagWriteRequest& request) {
  if (!session) return -1;
  LogMessage("addWriteAccessSpec start\r\n");
  uint16_t opSpecId = nextOpSpecId(*session);
  std::unique_ptr<llrp::Message> message = newAddAccessSpec(session);
  if (!message) return -1;
  llrp::Element* command = nullptr;
  llrp::Element& accessSpec = addAccessSpecFrame(*message, request.targetHex, request.maskHex, command);
  std::vector<uint16_t> words = hexTextToWords(request.dataHex);
  command->add(llrp::par::C1G2Write)
      .set("OpSpecID", opSpecId)
      .set("AccessPassword", request.accessPassword)
      .set("MB", static_cast<uint64_t>(request.memoryBank))
      .set("WordPointer", static_cast<uint16_t>(request.wordPointer))
      .setWords("WriteData", std::span<const uint16_t>(words));
  accessSpec.add(llrp::par::AccessReportSpec).set("AccessReportTrigger", kReportAtEndOfAccessSpec);
  return sendAccessSpec(session, std::move(message), "addWriteAccessSpec");
}

void ParseTagAccessInputs(const TagAccessInputs& inputs, TagReadRequest& request) {
  parseCommon(inputs, request);
  request.wordCount = leadingDecimal(inputs.wordCountText);
}

void ParseTagAccessInputs(const TagAccessInputs& inputs, TagWriteRequest& request) {
  parseCommon(inputs, request);
  // Blanks would shift the groups of four: "12 34" would be read as the group "12 3", giving the
  // single word 0x0012.
  request.dataHex = withoutBlanks(inputs.dataText);
}

bool isValidAccessPasswordText(std::string_view text) {
  // An empty field is access password 0, the password of a tag that has none.
  const std::string digits = withoutBlanks(text);
  // Eight digits fill 32 bits exactly, so a password that passes here never reaches the saturation
  // in leadingHexSaturated.
  return digits.size() <= kMaxPasswordDigits && allHexDigits(digits);
}

bool isValidWordNumberText(std::string_view text) {
  if (text.empty()) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Testing after every digit keeps value from overflowing on long texts: it never exceeds 65535
    // * 10 + 9. Leading zeros are accepted.
    if (value > kMaxWordNumber) return false;
  }
  return true;
}

bool isValidWriteDataText(std::string_view text) {
  const std::string digits = withoutBlanks(text);
  return !digits.empty() && digits.size() % 4 == 0 && digits.size() / 4 <= kMaxWriteWords && allHexDigits(digits);
}

bool isValidEpcText(std::string_view text) {
  const std::string digits = withoutBlanks(text);
  return !digits.empty() && digits.size() % 4 == 0 && digits.size() / 4 <= kMaxEpcWords && allHexDigits(digits);
}

TargetRefusal targetRefusalOf(const TagRecord& record) {
  // This has to come first, since 0 bits would pass the test for whole words.
  if (record.epcBitCount == 0) return TargetRefusal::NoEpc;
  if (record.epcBitCount % 16 != 0) return TargetRefusal::NotWholeWords;
  // The digits must also account for every bit, 24 of them for 96 bits; a text that disagrees with
  // the count gets the same answer as one that is too long.
  if (!isValidEpcText(record.epcText) || withoutBlanks(record.epcText).size() * 4 != record.epcBitCount)
    return TargetRefusal::TooLong;
  return TargetRefusal::None;
}

// Neither the EPC nor the memory bank is looked at here; the EPC has its own checks,
// isValidEpcText and targetRefusalOf.
TagAccessField firstInvalidReadField(const TagAccessInputs& inputs) {
  if (!isValidAccessPasswordText(inputs.passwordText)) return TagAccessField::AccessPassword;
  if (!isValidWordNumberText(inputs.wordPointerText)) return TagAccessField::StartWord;
  if (!isValidWordNumberText(inputs.wordCountText)) return TagAccessField::WordCount;
  return TagAccessField::None;
}

TagAccessField firstInvalidWriteField(const TagAccessInputs& inputs) {
  if (!isValidAccessPasswordText(inputs.passwordText)) return TagAccessField::AccessPassword;
  if (!isValidWordNumberText(inputs.wordPointerText)) return TagAccessField::StartWord;
  if (!isValidWriteDataText(inputs.dataText)) return TagAccessField::Data;
  return TagAccessField::None;
}
