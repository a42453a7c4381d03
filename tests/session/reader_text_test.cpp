// Texts from the reader on a terminal and in the event log: control
// characters and bytes that are not UTF-8 are escaped, everything else is
// kept, in the text itself and where the status check writes it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "llrp/type_numbers.h"
#include "session/operations.h"
#include "session/reader_text.h"
#include "test_environment.h"

namespace {

struct ReaderTextCase {
  const char* name;
  std::string text;
  std::string printed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure message, not the control characters the texts hold.
void PrintTo(const ReaderTextCase& c, std::ostream* os) { *os << c.name; }

class PrintableReaderText : public ::testing::TestWithParam<ReaderTextCase> {};

TEST_P(PrintableReaderText, EscapesWhatATerminalOrTheLogWouldActOn) {
  EXPECT_EQ(printableReaderText(GetParam().text), GetParam().printed);
}

// A hex escape in a literal takes in the hex digits that follow it, so "\x9B" and "2J" are
// separate literals: joined, the 2 would belong to the escape. The NUL case passes its length, 4,
// since a string built from the bare literal would end at the zero byte. The backslash is doubled
// so that a reader's own \x41 cannot be taken for an escaped byte. C1Control is well-formed UTF-8
// for U+009B and still comes out as two escaped bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableReaderText,
    ::testing::Values(
        ReaderTextCase{"Plain", "Simulated fault", "Simulated fault"},
        ReaderTextCase{"Japanese", "アンテナ異常", "アンテナ異常"},
        ReaderTextCase{"NewLineAndReturn", "a\r\nb", "a\\x0D\\x0Ab"},
        ReaderTextCase{"EscapeSequence", "\x1B[2J", "\\x1B[2J"},
        ReaderTextCase{"NulAndDelete", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
        ReaderTextCase{"Backslash", "C:\\x41", "C:\\\\x41"},
        ReaderTextCase{"C1Control", "a\xC2\x9B" "2J", "a\\xC2\\x9B2J"},
        ReaderTextCase{"StrayByte", "a\x9B" "2J", "a\\x9B2J"},
        ReaderTextCase{"CutSequence", "a\xE3\x81", "a\\xE3\\x81"},
        ReaderTextCase{"Overlong", "\xC0\xAF", "\\xC0\\xAF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderTexts, AnErrorDescriptionReachesTheLogAndTheFailureReasonEscaped) {
  testenv::EventLogCapture log;
  testenv::SessionHolder session;
  auto response = llrp::Message::create(*session->typeRegistry, llrp::msg::DELETE_ROSPEC_RESPONSE);
  response->add(llrp::par::LLRPStatus)
      .set("StatusCode", 101)
      .setText("ErrorDescription", "bad\r\n2026/01/01 00:00:00 NOTICE: forged\x1B[2J");
  EXPECT_EQ(checkResponseStatus(response->child(llrp::par::LLRPStatus), "deleteAllROSpecs"), -2);
  // A list of one entry shows that the CR LF inside the description did not start a second line;
  // the closing \r\n is the log's own.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "ERROR: deleteAllROSpecs failed, bad\\x0D\\x0A2026/01/01 00:00:00 NOTICE: forged\\x1B[2J\r\n"});
  EXPECT_EQ(lastOperationFailure().reason,
            "the reader answered M_FieldError (101): bad\\x0D\\x0A2026/01/01 00:00:00 NOTICE: forged\\x1B[2J");
}

}  // namespace
