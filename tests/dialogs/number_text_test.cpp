// Numbers in the dialogs' control texts: the whole text as a period, a
// prefix cut as a fixed wide buffer cuts it, and decimals with a point
// whatever the locale.
#include "dialogs/number_text.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(NumberText, AWholeUnsignedIsTheTextOrNothing) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"30", 30},          {" 30 ", 30},      {"+7", 7},   {"", 0},          {"  ", 0},  {"3a", 0},
      {"4294967295", 4294967295u},             {"4294967296", 0},            {"-1", 0},  {"１２", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dialogs::wholeUnsigned(c.text), c.value) << c.text;
}

TEST(NumberText, AUtf16PrefixKeepsWholeCharactersOnly) {
  const struct {
    const char* text;
    size_t units;
    const char* prefix;
  } cases[] = {
      {"115200 bps", 6, "115200"},
      {"１１５２００", 3, "１１５"},    // three bytes each, one unit each
      {"a\xF0\x9F\x93\xA1" "b", 2, "a"},  // the antenna needs two units: left out whole
      {"a\xF0\x9F\x93\xA1" "b", 3, "a\xF0\x9F\x93\xA1"},
      {"abc", 0, ""},
      {"ab", 9, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(dialogs::utf16Prefix(c.text, c.units), c.prefix) << c.text;
}

TEST(NumberText, FixedDecimalsHaveAPointInAnyLocale) {
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where present: a comma for printf
  EXPECT_EQ(dialogs::fixedDecimals(30.0, 2), "30.00");
  EXPECT_EQ(dialogs::fixedDecimals(-10.25, 2), "-10.25");
  EXPECT_EQ(dialogs::fixedDecimals(916.8, 1), "916.8");
  EXPECT_EQ(dialogs::fixedDecimals(12.349, 1), "12.3");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
