// The one-digit "MatchDigit" values and the [SerialPorts] map, read and
// written through the settings file of the process.
#include <gtest/gtest.h>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace {

using namespace settings;

// readMatchDigit, writeMatchDigit and serialPortDevice take no path and use the settings path of
// the process. SettingsFile therefore points that path at its own temporary folder before each
// test and clears it afterwards, so that no test sees the file of another.
class SettingsFile : public ::testing::Test {
protected:
  void SetUp() override { setSettingsFilePath(folder.file("Veltrane.ini")); }
  void TearDown() override { setSettingsFilePath(""); }

  TemporaryFolder folder;
};

struct MatchDigitCase {
  const char* stored;  // nullptr: the key is absent
  uint8_t expected;
};

TEST_F(SettingsFile, MatchDigitReadsTheFirstCharacterAsAHexDigit) {
  // Only an absent or empty value, quoted or not, gives kNoMatchDigit; a first character that is
  // no hex digit, such as Z, gives 0. "1F" gives 1 because the rest is ignored.
  const MatchDigitCase cases[] = {
      {nullptr, kNoMatchDigit}, {"", kNoMatchDigit}, {"a", 10}, {"1F", 1}, {"Z", 0},
      {"F", 15},                {"0", 0},            {"9", 9},  {"在", 0}, {"\"\"", kNoMatchDigit},
  };
  for (const MatchDigitCase& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(absent)");
    // The absent case writes an empty file, which also replaces the text of any earlier round.
    folder.write("Veltrane.ini", c.stored ? std::string("[StoreManagement]\nMatchDigit3=") + c.stored + "\n" : "");
    EXPECT_EQ(readMatchDigit(3), c.expected);
  }
}

TEST_F(SettingsFile, EveryMatchDigitAndNoDigitReadBackAsWritten) {
  for (int digit = 0; digit < 16; ++digit) {
    ASSERT_TRUE(writeMatchDigit(1, static_cast<uint8_t>(digit)));
    EXPECT_EQ(readMatchDigit(1), digit);
  }
  ASSERT_TRUE(writeMatchDigit(1, kNoMatchDigit));
  EXPECT_EQ(readMatchDigit(1), kNoMatchDigit);
  // Having no digit is stored as an empty value; the key itself stays.
  EXPECT_EQ(folder.read("Veltrane.ini"), "[StoreManagement]\nMatchDigit1=\n");
}

TEST_F(SettingsFile, StockRulesAreSavedNamesFirstThenDigits) {
  for (int rule = 1; rule <= kProductRuleCount; ++rule) {
    ASSERT_TRUE(writeProfileString(kStoreManagement, productNameKey(rule), rule == 1 ? "箱" : "", settingsFilePath()));
  }
  // A separate loop, because new keys are appended in the order of writing: a single loop would
  // mix names and digits.
  for (int rule = 1; rule <= kProductRuleCount; ++rule) {
    ASSERT_TRUE(writeMatchDigit(rule, rule == 1 ? 0xA : kNoMatchDigit));
  }
  EXPECT_EQ(folder.read("Veltrane.ini"),
            "[StoreManagement]\n"
            "ProductName1=箱\nProductName2=\nProductName3=\nProductName4=\nProductName5=\n"
            "ProductName6=\nProductName7=\nProductName8=\nProductName9=\nProductName10=\n"
            "MatchDigit1=A\nMatchDigit2=\nMatchDigit3=\nMatchDigit4=\nMatchDigit5=\n"
            "MatchDigit6=\nMatchDigit7=\nMatchDigit8=\nMatchDigit9=\nMatchDigit10=\n");
}

TEST_F(SettingsFile, SerialPortMapGivesTheDeviceOrNothing) {
  folder.write("Veltrane.ini", "[SerialPorts]\nCOM3=/dev/ttyUSB0\ncom4 = /dev/serial/by-id/usb-FTDI_1\n");
  // The lookup ignores case and the blanks around the equals sign, so COM4 finds "com4 = ...".
  EXPECT_EQ(serialPortDevice("COM3"), "/dev/ttyUSB0");
  EXPECT_EQ(serialPortDevice("COM4"), "/dev/serial/by-id/usb-FTDI_1");
  EXPECT_EQ(serialPortDevice("COM5"), "");
}

}  // namespace
