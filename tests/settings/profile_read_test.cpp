// Reading Veltrane.ini: integers at the start of a value, defaults for absent
// files, sections and keys, limits cut in characters, names matched without
// regard to case, and files with Windows line endings.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "common/temporary_folder.h"
#include "common/test_program.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace {

using namespace settings;

// Each test puts a literal ini text into its own TemporaryFolder, or leaves the file out, and
// reads values back through getProfileInt or getProfileString with an explicit path. Two tables
// drive the parameterized suites, one for integers and one for strings, and caseName turns their
// descriptions into test names. The plain tests after them cover the defaults, an empty value
// against a missing one, and the path the process uses. Only the last test changes process-wide
// state, through setSettingsFilePath, and it clears that again before it ends.
constexpr const char* kNoFile = nullptr;

// The case's description as a test name.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest wants unique names made of letters, digits and underscores, so "UTF-8 byte order
  // mark" becomes UTF_8_byte_order_mark. Two descriptions in one table must therefore differ in
  // more than blanks or punctuation.
  std::string name = info.param.name;
  for (char& c : name) {
    // isalnum is undefined for negative values other than EOF, and a plain char may be negative
    // for a non-ASCII byte, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

struct IntCase {
  const char* name;
  const char* fileText;  // kNoFile: the file does not exist
  // 81 means the key was not found, 0 that it was found without a number at its start. Reading
  // stops at the first character that does not fit: "1F" gives 1, and "0x10" gives 0 because the x
  // ends the number.
  int expected;
};

// Every case reads [AntennaConfig] TransmitPower1 with the default 81.
const IntCase kIntCases[] = {
    {"absent file", kNoFile, 81},
    {"absent section", "[ConnectionConfig]\nTransmitPower1=5\n", 81},
    {"absent key", "[AntennaConfig]\nTransmitPower2=5\n", 81},
    {"decimal", "[AntennaConfig]\nTransmitPower1=42\n", 42},
    {"letter is not a number", "[AntennaConfig]\nTransmitPower1=a\n", 0},
    {"digits before a letter", "[AntennaConfig]\nTransmitPower1=1F\n", 1},
    {"negative", "[AntennaConfig]\nTransmitPower1=-5\n", -5},
    {"plus sign", "[AntennaConfig]\nTransmitPower1=+7\n", 7},
    {"blanks around key and value", "[AntennaConfig]\n  TransmitPower1 =  12  \n", 12},
    {"quoted", "[AntennaConfig]\nTransmitPower1=\"30\"\n", 30},
    {"sign alone", "[AntennaConfig]\nTransmitPower1=-\n", 0},
    {"empty value is no number", "[AntennaConfig]\nTransmitPower1=\n", 0},
    {"empty quotes are no number", "[AntennaConfig]\nTransmitPower1=\"\"\n", 0},
    {"hexadecimal is not read", "[AntennaConfig]\nTransmitPower1=0x10\n", 0},
    {"names in another case", "[antennaconfig]\ntransmitpower1=9\n", 9},
    {"section name with blanks", "[ AntennaConfig ]\nTransmitPower1=8\n", 8},
    {"first of two equal keys", "[AntennaConfig]\nTransmitPower1=3\nTransmitPower1=4\n", 3},
    {"key in a later section of the same name", "[AntennaConfig]\n[Other]\n[AntennaConfig]\nTransmitPower1=6\n", 6},
    {"Windows line endings", "[ROReportSpec]\r\nN=1\r\n[AntennaConfig]\r\nTransmitPower1=77\r\n", 77},
    {"no line ending at the end", "[AntennaConfig]\nTransmitPower1=76", 76},
    {"UTF-8 byte order mark", "\xEF\xBB\xBF[AntennaConfig]\nTransmitPower1=75\n", 75},
    {"comment line", "[AntennaConfig]\n;TransmitPower1=1\nTransmitPower1=74\n", 74},
    {"key before any section", "TransmitPower1=1\n[AntennaConfig]\n", 81},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of IntCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.name; }

class IntReading : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntReading, ReadsTheNumberAtTheStartOrTheDefault) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  // The test is for a null pointer, not for empty text: a case with "" would still create a file,
  // only an empty one.
  if (GetParam().fileText) folder.write("Veltrane.ini", GetParam().fileText);
  EXPECT_EQ(getProfileInt(kAntennaConfig, transmitPowerKey(1), kTransmitPowerDefault, path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntReading, ::testing::ValuesIn(kIntCases), caseName<IntCase>);

// kStringCases is built from this string and the next one at start-up. Objects in one translation
// unit are initialized in the order of their definitions, so both must stay above the table.
const std::string kForty = "0123456789012345678901234567890123456789";
// 40 characters of three bytes each.
const std::string kFortyJapanese =
    "在庫管理在庫管理在庫管理在庫管理在庫管理在庫管理在庫管理在庫管理在庫管理在庫管理";

struct StringCase {
  const char* name;
  std::string fileText;
  // A std::string has no null state to stand for an absent file, so this flag does what kNoFile
  // does in IntCase.
  bool fileExists;
  // The limit counts characters, not bytes: 40 Japanese characters take 120 bytes and are cut to
  // 32 * 3 = 96. After 31 ASCII characters one three-byte character still fits, giving 34 bytes,
  // where a limit of 32 bytes would have split it.
  std::string expected;
};

// Every case reads [StoreManagement] ProductName1 with the limit of 32 characters.
const StringCase kStringCases[] = {
    {"absent file", "", false, ""},
    {"absent key", "[StoreManagement]\nProductName2=x\n", true, ""},
    {"short name", "[StoreManagement]\nProductName1=Box\n", true, "Box"},
    {"40 characters cut to 32", "[StoreManagement]\nProductName1=" + kForty + "\n", true, kForty.substr(0, 32)},
    {"40 Japanese characters cut to 32", "[StoreManagement]\nProductName1=" + kFortyJapanese + "\n", true,
     kFortyJapanese.substr(0, 32 * 3)},
    {"cut before a character, never inside it", "[StoreManagement]\nProductName1=" + kForty.substr(0, 31) + "在庫\n",
     true, kForty.substr(0, 31) + "在"},
    {"blanks inside quotes kept", "[StoreManagement]\nProductName1=\" A B \"\n", true, " A B "},
    {"single quotes", "[StoreManagement]\nProductName1='Box'\n", true, "Box"},
    {"one quote alone kept", "[StoreManagement]\nProductName1=\"Box\n", true, "\"Box"},
    {"equals sign inside the value", "[StoreManagement]\nProductName1=a=b\n", true, "a=b"},
    {"Windows line endings", "[StoreManagement]\r\nProductName1=Box\r\n", true, "Box"},
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class StringReading : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringReading, ReadsTheValueCutToItsLimitOrTheDefault) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  if (GetParam().fileExists) folder.write("Veltrane.ini", GetParam().fileText);
  EXPECT_EQ(getProfileString(kStoreManagement, productNameKey(1), kProductNameDefault, kProductNameMaxChars, path),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringReading, ::testing::ValuesIn(kStringCases), caseName<StringCase>);

// The expected values are literals rather than the constants themselves, so changing a default
// constant fails here and has to be a deliberate step.
TEST(ProfileReading, AbsentFileGivesEveryDefaultOfTheTable) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  EXPECT_EQ(getProfileInt(kConnectionConfig, kConnectionType, kConnectionTypeDefault, path), 1);
  EXPECT_EQ(getProfileString(kConnectionConfig, kIpAddr, kIpAddrDefault, kIpAddrMaxChars, path), "192.168.0.2");
  EXPECT_EQ(getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path), 1);
  EXPECT_EQ(getProfileInt(kAntennaConfig, kSession, kSessionDefault, path), 2);
  EXPECT_EQ(getProfileInt(kAntennaConfig, kTagPopulation, kTagPopulationDefault, path), 32);
  EXPECT_EQ(getProfileInt(kROReportSpec, kReportN, kReportNDefault, path), 0);
  EXPECT_EQ(getProfileInt(kAntennaConfig, kChannelIndex, kChannelIndexDefault, path), 1);
  EXPECT_EQ(getProfileInt(kAntennaConfig, kOutPutMode, kOutPutModeDefault, path), 1);
  // Antenna keys are numbered from 1, so the loop includes kAntennaCount.
  for (int antenna = 1; antenna <= kAntennaCount; ++antenna) {
    EXPECT_EQ(getProfileInt(kAntennaConfig, transmitPowerKey(antenna), kTransmitPowerDefault, path), 81);
    EXPECT_EQ(getProfileInt(kAntennaConfig, useAntennaKey(antenna), kUseAntennaDefault, path), 1);
  }
}

TEST(ProfileReading, AnEmptyUseAntennaTurnsItsAntennaOffWhereAMissingOneKeepsTheDefault) {
  TemporaryFolder folder;
  folder.write("Veltrane.ini", "[AntennaConfig]\nUseAntenna1=1\nUseAntenna2=\nUseAntenna4=0\n");
  const std::string path = folder.file("Veltrane.ini");
  EXPECT_EQ(getProfileInt(kAntennaConfig, useAntennaKey(1), kUseAntennaDefault, path), 1);
  // The key is found, so the default 1 no longer applies, and an empty value counts as 0. Antenna
  // 3 has no line at all and keeps the default.
  EXPECT_EQ(getProfileInt(kAntennaConfig, useAntennaKey(2), kUseAntennaDefault, path), 0) << "present but empty";
  EXPECT_EQ(getProfileInt(kAntennaConfig, useAntennaKey(3), kUseAntennaDefault, path), 1) << "missing";
  EXPECT_EQ(getProfileInt(kAntennaConfig, useAntennaKey(4), kUseAntennaDefault, path), 0);
}

TEST(ProfileReading, AddressLongerThanItsLimitIsCutTo259Characters) {
  TemporaryFolder folder;
  // One-byte characters make 259 characters equal to 259 bytes, so substr can build the expected
  // text.
  const std::string longName(300, 'h');
  folder.write("Veltrane.ini", "[ConnectionConfig]\nIPAddr=" + longName + "\n");
  EXPECT_EQ(getProfileString(kConnectionConfig, kIpAddr, kIpAddrDefault, kIpAddrMaxChars, folder.file("Veltrane.ini")),
            longName.substr(0, 259));
}

TEST(ProfileReading, DefaultPathIsVeltraneIniBesideTheExecutableUntilTheProgramChoosesAnother) {
  const std::string exe = testsupport::testProgramPath();
  // Either kind of slash may end the folder part; it is cut off with the program name and a
  // forward slash is put back.
  const std::string besideExe = exe.substr(0, exe.find_last_of("\\/")) + "/Veltrane.ini";
  EXPECT_EQ(settingsFileBesideExecutable(), besideExe);
  // This holds only while no path has been chosen, so a test that sets one in the same process has
  // to clear it afterwards.
  EXPECT_EQ(settingsFilePath(), besideExe);
  setSettingsFilePath("/tmp/elsewhere/Veltrane.ini");
  EXPECT_EQ(settingsFilePath(), "/tmp/elsewhere/Veltrane.ini");
  // An empty path withdraws the choice instead of naming a file, which brings back the path beside
  // the executable.
  setSettingsFilePath("");
  EXPECT_EQ(settingsFilePath(), besideExe);
}

}  // namespace
