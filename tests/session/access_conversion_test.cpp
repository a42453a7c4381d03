// The hexadecimal conversions of the access specs and the building of a
// request from the operator's texts.
#include <gtest/gtest.h>

#include <ostream>

#include "session/accessspec.h"

namespace {

// Puts literal texts through the converters, the request parser and the field validators and
// compares the results exactly, with no session and no reader. The first half fixes what
// hexTextToBits, hexTextToWords and ParseTagAccessInputs make of a text, even a malformed one. The
// second half fixes which texts the validators accept and which field firstInvalidReadField and
// firstInvalidWriteField name. Parsing is lenient where validation is strict: a word count of "-3"
// is parsed to -3, while "-1" is refused as a word number.
struct BitsCase {
  const char* text;
  // Follows the number of characters, not the bytes: "12345" counts 20 bits while three bytes are
  // held.
  uint16_t bitCount;
  std::vector<uint8_t> bytes;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the text in a failure;
// without it the struct would be printed as raw bytes.
void PrintTo(const BitsCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexTextToBits : public ::testing::TestWithParam<BitsCase> {};

TEST_P(HexTextToBits, GivesFourBitsPerCharacterAndReadsWholePairs) {
  BitArray bits = hexTextToBits(GetParam().text);
  EXPECT_EQ(bits.bitCount, GetParam().bitCount);
  EXPECT_EQ(bits.bytes, GetParam().bytes);
}

// In "12345" the pairs 12 and 34 give two bytes; the 5 adds four bits to the count, but its byte
// stays 0x00. In "zz1g" the second pair stops at the g and gives 0x01.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextToBits,
    ::testing::Values(BitsCase{"f800ff", 24, {0xF8, 0x00, 0xFF}},
                      BitsCase{"12345", 20, {0x12, 0x34, 0x00}},  // odd last digit counted, not read
                      BitsCase{"", 0, {}},
                      BitsCase{"zz1g", 16, {0x00, 0x01}},         // a pair starting with a non-digit is 0
                      BitsCase{"aB", 8, {0xAB}}));

// 256 digits make 1024 bits in 128 bytes, and the other 44 digits are dropped. The count must
// shrink with the bytes, or it would claim 1200 bits.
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

// The length alone decides how many words come out: "x123" still gives a word, with value 0, and
// "123" gives none. Within a group the digits before the first non-digit form the number, so
// "12zz" is 0x0012 and not 0x1200.
INSTANTIATE_TEST_SUITE_P(Cases, HexTextToWords,
                         ::testing::Values(WordsCase{"1234abcdef", {0x1234, 0xABCD}},  // last two ignored
                                           WordsCase{"", {}}, WordsCase{"123", {}},
                                           WordsCase{"12zz", {0x12}}, WordsCase{"x123", {0}}));

// 400 digits would make 100 words; the limit of 64 words is reached after 256 digits, the same
// number hexTextToBits reads.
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
  // The leading word holds the EPC length in its upper five bits: 24 digits are 6 words, and 6 <<
  // 11 is 0x3000. The mask f800 compares just those five bits, then the f digits compare the whole
  // EPC.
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
  // Only the EPC differs between the two inputs, so a difference in target or mask could come only
  // from its blanks. The data text has a blank in both.
  grouped.epcText = "E200 1234 5678 90AB CDEF 0011";
  TagWriteRequest a, b;
  ParseTagAccessInputs(plain, a);
  ParseTagAccessInputs(grouped, b);
  EXPECT_EQ(a.targetHex, b.targetHex);
  EXPECT_EQ(a.maskHex, b.maskHex);
  EXPECT_EQ(a.accessPassword, 0x1234ABCDu);
  EXPECT_EQ(b.dataHex, "11112222");
}

// The parser refuses nothing: an empty password and an "x" become 0, and a negative count keeps
// its sign. A range check therefore has to come from the validators, before parsing.
TEST(ParseTagAccessInputs, ReadsOperatorTextsAsTheDialogDoes) {
  TagAccessInputs inputs;
  // 32 digits are 8 words, and 8 << 11 gives the 0x4000 expected at the front of the target.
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

namespace {

// Texts the operator might type, against the rule of each field. Blanks are
// space, tab and the ideographic space (U+3000) of a Japanese IME.
struct FieldTextCase {
  const char* text;
  bool password;
  bool wordNumber;
  bool writeData;
};

void PrintTo(const FieldTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TagAccessFieldText : public ::testing::TestWithParam<FieldTextCase> {};

// Each text goes to all three validators, so a row also shows where the rules part: "12345" is a
// password of at most eight digits and a number up to 65535, but no data, as five digits are not
// whole words.
TEST_P(TagAccessFieldText, IsAcceptedOnlyWhereItCanBeSentAsTyped) {
  EXPECT_EQ(isValidAccessPasswordText(GetParam().text), GetParam().password) << "password";
  EXPECT_EQ(isValidWordNumberText(GetParam().text), GetParam().wordNumber) << "start word / word count";
  EXPECT_EQ(isValidWriteDataText(GetParam().text), GetParam().writeData) << "data";
}

// 65538 would turn into 2 if it were cut to 16 bits, so it has to be refused as a word number.
// Blanks are allowed in a password and between data words but not in a number, as " 2" shows. The
// literal with the ideographic space is split in two because a hexadecimal escape would otherwise
// swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TagAccessFieldText,
    // An empty password field is access password 0.
    ::testing::Values(FieldTextCase{"", true, false, false},
                      FieldTextCase{"   ", true, false, false},
                      FieldTextCase{"0", true, true, false},
                      FieldTextCase{"65535", true, true, false},
                      FieldTextCase{"65536", true, false, false},
                      FieldTextCase{"65538", true, false, false},
                      FieldTextCase{"99999999999", false, false, false},
                      FieldTextCase{"-1", false, false, false},
                      FieldTextCase{"+2", false, false, false},
                      FieldTextCase{" 2", true, false, false},
                      FieldTextCase{"12G4", false, false, false},
                      FieldTextCase{"1234", true, true, true},
                      FieldTextCase{"abcd", true, false, true},
                      FieldTextCase{"1234 5678", true, false, true},
                      FieldTextCase{"1234\t5678", true, false, true},
                      FieldTextCase{"1234\xE3\x80\x80" "5678", true, false, true},
                      FieldTextCase{"123456789", false, false, false},
                      FieldTextCase{"12345", true, true, false},
                      FieldTextCase{"0x12", false, false, false},
                      FieldTextCase{"１２３４", false, false, false}));

TEST(TagAccessFieldText, DataHoldsAtMost64Words) {
  EXPECT_TRUE(isValidWriteDataText(std::string(256, 'f')));
  // 260 digits are 65 whole words, so only the limit can refuse them, not the rule of four digits
  // a word.
  EXPECT_FALSE(isValidWriteDataText(std::string(260, 'f')));
}

// The five length bits at the front of the target hold at most 31. An EPC of 128 digits is 32
// words, and 32 << 11 no longer fits in 16 bits.
TEST(TagAccessFieldText, AnEpcIsWholeWordsOfHexadecimalDigitsUpTo31Words) {
  EXPECT_TRUE(isValidEpcText("3000 AAAA BBBB CCCC DDDD 0001"));
  EXPECT_TRUE(isValidEpcText(std::string(124, 'e')));
  EXPECT_FALSE(isValidEpcText(std::string(128, 'e')));
  EXPECT_FALSE(isValidEpcText("3000 AAAA BBBB CCCC DDDD 001"));
  EXPECT_FALSE(isValidEpcText("---missing-epc-data---"));
  EXPECT_FALSE(isValidEpcText(""));
}

struct InvalidFieldCase {
  const char* name;
  TagAccessInputs inputs;
  // Read and write have an expected field each, because one set of inputs can be good for one
  // access and bad for the other.
  TagAccessField read;
  TagAccessField write;
};

// The baseline passes both checks, so whatever a case reports comes from the change it makes.
TagAccessInputs fitting() {
  TagAccessInputs inputs;
  inputs.epcText = "3000 AAAA BBBB CCCC DDDD 0001";
  inputs.passwordText = "00000000";
  inputs.wordPointerText = "2";
  inputs.wordCountText = "6";
  inputs.dataText = "1234";
  return inputs;
}

// Changes a copy of its own, so cases cannot affect each other. A plain function pointer is enough
// because the lambdas capture nothing.
TagAccessInputs with(void (*change)(TagAccessInputs&)) {
  TagAccessInputs inputs = fitting();
  change(inputs);
  return inputs;
}

void PrintTo(const InvalidFieldCase& c, std::ostream* os) { *os << c.name; }

class FirstInvalidField : public ::testing::TestWithParam<InvalidFieldCase> {};

TEST_P(FirstInvalidField, NamesTheFirstFieldInTheDialogsOrderThatTheAccessUses) {
  EXPECT_EQ(firstInvalidReadField(GetParam().inputs), GetParam().read);
  EXPECT_EQ(firstInvalidWriteField(GetParam().inputs), GetParam().write);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstInvalidField,
    ::testing::Values(
        InvalidFieldCase{"AllFit", fitting(), TagAccessField::None, TagAccessField::None},
        InvalidFieldCase{"Password", with([](TagAccessInputs& i) { i.passwordText = "1234 56789"; }),
                         TagAccessField::AccessPassword, TagAccessField::AccessPassword},
        InvalidFieldCase{"PasswordBeforeStartWord", with([](TagAccessInputs& i) {
                           // Nine digits without the blanks, one more than a password may have.
                           // The start word is invalid as well, so the result depends on the order
                           // of the checks.
                           i.passwordText = "12 34 56 78 9";
                           i.wordPointerText = "";
                         }),
                         TagAccessField::AccessPassword, TagAccessField::AccessPassword},
        InvalidFieldCase{"EmptyPasswordIsPasswordZero", with([](TagAccessInputs& i) { i.passwordText = ""; }),
                         TagAccessField::None, TagAccessField::None},
        InvalidFieldCase{"StartWord", with([](TagAccessInputs& i) { i.wordPointerText = ""; }),
                         TagAccessField::StartWord, TagAccessField::StartWord},
        // A write ignores the word count; a read ignores the data.
        InvalidFieldCase{"WordCount", with([](TagAccessInputs& i) { i.wordCountText = "70000"; }),
                         TagAccessField::WordCount, TagAccessField::None},
        InvalidFieldCase{"Data", with([](TagAccessInputs& i) { i.dataText = "123"; }), TagAccessField::None,
                         TagAccessField::Data}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseTagAccessInputs, APasswordTypedInGroupsIsReadWhole) {
  TagAccessInputs inputs = fitting();
  inputs.passwordText = "1234 5678";
  TagWriteRequest request;
  ParseTagAccessInputs(inputs, request);
  EXPECT_EQ(request.accessPassword, 0x12345678u);
  inputs.passwordText = "abc";
  // Parses into the same request again, so the new password has to replace all of 0x12345678 and
  // leave no old digits.
  ParseTagAccessInputs(inputs, request);
  EXPECT_EQ(request.accessPassword, 0xABCu) << "fewer digits count as zero-padded on the left";
}

}  // namespace
