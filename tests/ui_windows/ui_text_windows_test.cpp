// The windows' texts on Windows: the English catalogue built in from the
// translation source reads and gives its translations, and the language
// follows the user's UI language, which Wine takes from LANG
// (scripts/test-windows.sh runs these cases under a Japanese and an English
// LANG and names the language it expects).
#include "resources/english_catalogue.h"
#include "ui/text_catalogue.h"
#include "ui/ui_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(EnglishCatalogue, ReadsAndGivesTheWindowsTexts) {
  ui::TextCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(catalogue.read(resources::kEnglishCatalogueText, error)) << error;
  EXPECT_GT(catalogue.size(), 100u);
  const std::string* exit = catalogue.find("CMainDlg", "終了");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(*exit, "Exit");
  const std::string* address = catalogue.find("CVeltraneDlg", "IPアドレスを記入してください");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(*address, "Please enter the IP address");
}

TEST(DesktopLanguage, FollowsTheUsersUiLanguage) {
  const char* expected = std::getenv("VELTRANE_EXPECTED_UI_LANGUAGE");
  if (expected == nullptr) GTEST_SKIP() << "run with a LANG and the language it names";
  const std::string locale = ui::desktopLocaleName();
  EXPECT_EQ(locale.substr(0, 2), expected) << locale;
  EXPECT_EQ(locale.find('_'), std::string::npos) << "a Windows locale name: " << locale;
  EXPECT_EQ(ui::uiLanguageFor("", locale),
            std::string(expected) == "ja" ? ui::UiLanguage::Japanese : ui::UiLanguage::English);
}

}  // namespace
