// The hexadecimal conversions of the access specs and the building of a
// request from the operator's texts.
#include <gtest/gtest.h>

#include <ostream>

#include "session/accessspec.h"

namespace {

struct BitsCase {
  const char* text;
  uint16_t bitCount;
  std::vector<uint8_t> bytes;
};

void PrintTo(const BitsCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexTextToBits : public ::testing::TestWithParam<BitsCase> {};

TEST_P(HexTextToBits, GivesFourBitsPerCharacterAndReadsWholePairs) {
  BitArray bits = hexTextToBits(GetParam().text);
  EXPECT_EQ(bits.bitCount, GetParam().bitCount);
  EXPECT_EQ(bits.bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextToBits,
    ::testing::Values(BitsCase{"f800ff", 24, {0xF8, 0x00, 0xFF}},
                      BitsCase{"12345", 20, {0x12, 0x34, 0x00}},  // odd last digit counted, not read
                      BitsCase{"", 0, {}},
                      BitsCase{"zz1g", 16, {0x00, 0x01}},         // a pair starting with a non-digit is 0
                      BitsCase{"aB", 8, {0xAB}}));

TEST(HexTextToBits, ReadsNoMoreThan256DigitsAndCountsOnlyThose) {
  std::string text(300, 'a');
  BitArray bits = hexTextToBits(text);
  EXPECT_EQ(bits.bytes.size(), 128u);
  EXPECT_EQ(bits.bitCount, 1024);
}

struct WordsCase {
  const char* text;
  std::vector<uint16_t> words;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexTextToWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(HexTextToWords, ReadsWholeGroupsOfFour) { EXPECT_EQ(hexTextToWords(GetParam().text), GetParam().words); }

INSTANTIATE_TEST_SUITE_P(Cases, HexTextToWords,
                         ::testing::Values(WordsCase{"1234abcdef", {0x1234, 0xABCD}},  // last two ignored
                                           WordsCase{"", {}}, WordsCase{"123", {}},
                                           WordsCase{"12zz", {0x12}}, WordsCase{"x123", {0}}));

TEST(HexTextToWords, ReadsAtMost64Words) { EXPECT_EQ(hexTextToWords(std::string(400, '1')).size(), 64u); }

TEST(ParseTagAccessInputs, BuildsTargetAndMaskFromA96BitEpc) {
  TagAccessInputs inputs;
  inputs.epcText = "3000AABBCCDDEEFF00112233";
  inputs.passwordText = "00000000";
  inputs.memoryBank = 1;
  inputs.wordPointerText = "2";
  inputs.wordCountText = "6";
  TagReadRequest request;
  ParseTagAccessInputs(inputs, request);
  EXPECT_EQ(request.targetHex, "3000" + inputs.epcText);
  EXPECT_EQ(request.maskHex, "f800" + std::string(24, 'f'));
  EXPECT_EQ(request.accessPassword, 0u);
  EXPECT_EQ(request.memoryBank, 1);
  EXPECT_EQ(request.wordPointer, 2);
  EXPECT_EQ(request.wordCount, 6);
}

TEST(ParseTagAccessInputs, EpcWithBlanksGivesTheSameRequest) {
  TagAccessInputs plain;
  plain.epcText = "E2001234567890ABCDEF0011";
  plain.passwordText = "1234abcd";
  plain.wordPointerText = "0";
  plain.dataText = "1111 2222";
  TagAccessInputs grouped = plain;
  grouped.epcText = "E200 1234 5678 90AB CDEF 0011";
  TagWriteRequest a, b;
  ParseTagAccessInputs(plain, a);
  ParseTagAccessInputs(grouped, b);
  EXPECT_EQ(a.targetHex, b.targetHex);
  EXPECT_EQ(a.maskHex, b.maskHex);
  EXPECT_EQ(a.accessPassword, 0x1234ABCDu);
  EXPECT_EQ(b.dataHex, "11112222");
}

TEST(ParseTagAccessInputs, ReadsOperatorTextsAsTheDialogDoes) {
  TagAccessInputs inputs;
  inputs.epcText = std::string(32, 'A');  // 128 bits: PC length 8 words
  inputs.passwordText = "";
  inputs.wordPointerText = "x";
  inputs.wordCountText = "-3";
  TagReadRequest request;
  ParseTagAccessInputs(inputs, request);
  EXPECT_EQ(request.targetHex.substr(0, 4), "4000");
  EXPECT_EQ(request.accessPassword, 0u);
  EXPECT_EQ(request.wordPointer, 0);
  EXPECT_EQ(request.wordCount, -3);
}

}  // namespace
