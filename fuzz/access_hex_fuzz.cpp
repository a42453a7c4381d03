// Feeds arbitrary operator texts to the building of tag memory requests: the
// hexadecimal and decimal readings of the fields and the conversions to the
// bits and words of the AccessSpec, which must then encode as a C1G2TargetTag
// and a C1G2Write.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "llrp/codec.h"
#include "llrp/type_numbers.h"
#include "session/accessspec.h"
#include "session/hex_text.h"

namespace {

// Aborts, which the fuzzer counts as a crash, when a conversion gives more bits than kMaxHexDigits
// digits of four bits each can hold, or claims more bits than its bytes contain. The second rule
// matters because setBits is later given the bytes and the count separately.
void expectWellFormed(const BitArray& bits) {
  if (bits.bitCount > 4 * kMaxHexDigits || bits.bytes.size() * 8 < bits.bitCount) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto registry = llrp::TypeRegistry::createCore();
  FuzzedDataProvider input(data, size);
  TagAccessInputs texts;
  texts.epcText = input.ConsumeRandomLengthString(400);
  texts.passwordText = input.ConsumeRandomLengthString(40);
  texts.memoryBank = input.ConsumeIntegralInRange<int32_t>(0, 3);
  texts.wordPointerText = input.ConsumeRandomLengthString(40);
  texts.wordCountText = input.ConsumeRandomLengthString(40);
  // Takes all the input that is left, so it has to stay the last read from the provider.
  texts.dataText = input.ConsumeRemainingBytesAsString();

  TagReadRequest read;
  ParseTagAccessInputs(texts, read);
  TagWriteRequest write;
  ParseTagAccessInputs(texts, write);

  // Neither parse is checked for success, so the conversions run on whatever write holds
  // afterwards.
  const BitArray target = hexTextToBits(write.targetHex);
  const BitArray mask = hexTextToBits(write.maskHex);
  expectWellFormed(target);
  expectWellFormed(mask);
  const std::vector<uint16_t> words = hexTextToWords(write.dataHex);
  // Four hexadecimal digits make one 16-bit word, hence the quarter of kMaxHexDigits.
  if (words.size() > kMaxHexDigits / 4) std::abort();

  auto message = llrp::Message::create(*registry, llrp::msg::ADD_ACCESSSPEC, 1);
  llrp::Element& command = message->add(llrp::par::AccessSpec).add(llrp::par::AccessCommand);
  command.add(llrp::par::C1G2TagSpec)
      .add(llrp::par::C1G2TargetTag)
      .set("MB", 1)
      .setBits("TagMask", mask.bytes, mask.bitCount)
      .setBits("TagData", target.bytes, target.bitCount);
  command.add(llrp::par::C1G2Write)
      .set("AccessPassword", write.accessPassword)
      .set("MB", static_cast<uint64_t>(write.memoryBank))
      .set("WordPointer", static_cast<uint16_t>(write.wordPointer))
      .setWords("WriteData", std::span<const uint16_t>(words));
  llrp::ErrorDetails error;
  // The bytes are dropped; only the error tells whether the converted fields could be encoded.
  llrp::encodeToBytes(*message, &error);
  if (error.resultCode != 0) std::abort();
  return 0;
}
