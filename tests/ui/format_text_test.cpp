// Filling %1 to %9: in one pass, so that what an argument holds is never
// taken for a place to fill, and a number without its argument stays.
#include "ui/translate.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatText, FillsEachPlaceOnceWithItsArgument) {
  const struct {
    const char* pattern;
    std::initializer_list<std::string_view> arguments;
    const char* expected;
  } cases[] = {
      {"%1エラー", {"addROSpec"}, "addROSpecエラー"},
      {"国コード %1、%2", {"392", "Japan ARIB STD-T89"}, "国コード 392、Japan ARIB STD-T89"},
      {"%2 before %1", {"one", "two"}, "two before one"},
      {"%1 and %1", {"x"}, "x and x"},
      {"%1", {"%2"}, "%2"},  // an argument's own place stays
      {"%2 %3", {"a"}, "%2 %3"},
      {"100% %0 %", {"a"}, "100% %0 %"},
      {"CSV保存エラー\n%1\n%2", {"/tmp/a.csv", "Permission denied"}, "CSV保存エラー\n/tmp/a.csv\nPermission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(ui::formatText(c.pattern, c.arguments), c.expected);
  }
}

}  // namespace
