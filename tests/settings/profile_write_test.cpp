// Writing Veltrane.ini: the order of keys and sections in a fresh file, edits
// that leave every other byte alone, values that cannot add lines, and silent
// failures where no file can be written. Places that only file modes make
// unwritable are in profile_write_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace {

using namespace settings;

// Values are written through writeProfileInt and writeProfileString at an explicit path, and tests
// that expect a change compare the complete file text, so a stray or lost byte anywhere fails
// them. The ProfileWriting fixture gives each test a fresh folder holding the one file that path
// names and text reads. Refused names are checked by the false result and by the file never
// appearing. The UnwritablePlace table feeds a separate suite in which prepare sets up the
// obstacle and returns the path, the write must return false, and a read there must still give the
// default.
class ProfileWriting : public ::testing::Test {
protected:
  // Only builds the path: the file stays absent until a test writes it, which is what lets the
  // first write of a test start from nothing.
  std::string path() const { return folder.file("Veltrane.ini"); }
  std::string text() const { return folder.read("Veltrane.ini"); }

  TemporaryFolder folder;
};

// The first write creates both the file and the section header. Each further key is added behind
// the last one of its section, so the order of these calls is the order of the lines expected
// below.
TEST_F(ProfileWriting, FreshFileHoldsSectionsAndKeysInTheOrderOfTheFirstWrites) {
  // The connection dialog's save at the end of a run.
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kConnectionType, kConnectionTypeTcp, path()));
  EXPECT_TRUE(writeProfileString(kConnectionConfig, kIpAddr, "192.168.0.2", path()));
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kComPort, 1, path()));
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kBaudrate, 115200, path()));
  EXPECT_EQ(text(),
            "[ConnectionConfig]\n"
            "ConnectionType=1\n"
            "IPAddr=192.168.0.2\n"
            "ComPort=1\n"
            "Baudrate=115200\n");

  // The antenna settings dialog's save.
  EXPECT_TRUE(writeProfileInt(kAntennaConfig, kOutPutMode, 2, path()));
  EXPECT_TRUE(writeProfileInt(kAntennaConfig, kChannelIndex, 3, path()));
  for (int antenna = 1; antenna <= kAntennaCount; ++antenna) {
    // Gives 79, 78, 77 and 76: each antenna has its own value and none equals the default 81, so a
    // mixed-up or missing key shows.
    EXPECT_TRUE(writeProfileInt(kAntennaConfig, transmitPowerKey(antenna), 80 - antenna, path()));
  }
  for (int antenna = 1; antenna <= kAntennaCount; ++antenna) {
    EXPECT_TRUE(writeProfileInt(kAntennaConfig, useAntennaKey(antenna), antenna % 2, path()));
  }
  // A later save of the connection settings replaces them in place.
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kConnectionType, kConnectionTypeSerial, path()));
  // ConnectionType changes from 1 to 2 on its old line, although [AntennaConfig] has become the
  // last section by then.
  EXPECT_EQ(text(),
            "[ConnectionConfig]\n"
            "ConnectionType=2\n"
            "IPAddr=192.168.0.2\n"
            "ComPort=1\n"
            "Baudrate=115200\n"
            "[AntennaConfig]\n"
            "OutPutMode=2\n"
            "ChannelIndex=3\n"
            "TransmitPower1=79\n"
            "TransmitPower2=78\n"
            "TransmitPower3=77\n"
            "TransmitPower4=76\n"
            "UseAntenna1=1\n"
            "UseAntenna2=0\n"
            "UseAntenna3=1\n"
            "UseAntenna4=0\n");
  EXPECT_EQ(getProfileInt(kAntennaConfig, transmitPowerKey(2), kTransmitPowerDefault, path()), 78);
}

TEST_F(ProfileWriting, ReplacingAValueKeepsEveryOtherByte) {
  const std::string before =
      "; written by hand\r\n"
      "[ConnectionConfig]\r\n"
      "ConnectionType = 2\r\n"
      "  IPAddr =  10.0.0.1   \r\n"
      "ComPort=3\r\n"
      "\r\n"
      "[Other]\r\n"
      "IPAddr=untouched\r\n";
  folder.write("Veltrane.ini", before);
  // Everything between the equals sign and the line ending is replaced, so the blanks around the
  // old address go, while the indent and the blank before the equals sign stay. The search ends
  // with the section, which keeps the IPAddr under [Other] as it was.
  EXPECT_TRUE(writeProfileString(kConnectionConfig, kIpAddr, "reader.local", path()));
  EXPECT_EQ(text(),
            "; written by hand\r\n"
            "[ConnectionConfig]\r\n"
            "ConnectionType = 2\r\n"
            "  IPAddr =reader.local\r\n"
            "ComPort=3\r\n"
            "\r\n"
            "[Other]\r\n"
            "IPAddr=untouched\r\n");
}

TEST_F(ProfileWriting, NewKeyGoesToTheEndOfItsSectionInTheFilesLineEndingStyle) {
  folder.write("Veltrane.ini",
               "[ConnectionConfig]\r\n"
               "ConnectionType=1\r\n"
               "\r\n"
               "[AntennaConfig]\r\n"
               "ChannelIndex=2\r\n");
  // The new line goes after the last key, before the empty line that separates the sections, and
  // ends in \r\n like the rest of the file.
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kBaudrate, 115200, path()));
  EXPECT_EQ(text(),
            "[ConnectionConfig]\r\n"
            "ConnectionType=1\r\n"
            "Baudrate=115200\r\n"
            "\r\n"
            "[AntennaConfig]\r\n"
            "ChannelIndex=2\r\n");
}

TEST_F(ProfileWriting, NewSectionGoesToTheEndEvenWithoutAFinalLineEnding) {
  folder.write("Veltrane.ini", "[ConnectionConfig]\nConnectionType=1");
  // The last line has no ending, so one must be added first; otherwise the header would run on as
  // "ConnectionType=1[StoreManagement]" and be read as part of the value.
  EXPECT_TRUE(writeProfileString(kStoreManagement, productNameKey(1), "箱", path()));
  EXPECT_EQ(text(),
            "[ConnectionConfig]\n"
            "ConnectionType=1\n"
            "[StoreManagement]\n"
            "ProductName1=箱\n");
}

TEST_F(ProfileWriting, NamesMatchWhateverTheirCase) {
  folder.write("Veltrane.ini", "[connectionconfig]\nipaddr=10.0.0.1\n");
  EXPECT_TRUE(writeProfileString(kConnectionConfig, kIpAddr, "10.0.0.2", path()));
  // The file keeps its own spelling of the names; only the value changes, and no second section or
  // key is added.
  EXPECT_EQ(text(), "[connectionconfig]\nipaddr=10.0.0.2\n");
}

TEST_F(ProfileWriting, ValueWithLineBreaksCannotAddKeysOrSections) {
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kConnectionType, 1, path()));
  EXPECT_TRUE(writeProfileString(kConnectionConfig, kIpAddr, "1.2.3.4\r\nConnectionType=2\n[Evil]\rKey=1", path()));
  EXPECT_EQ(text(),
            "[ConnectionConfig]\n"
            "ConnectionType=1\n"
            "IPAddr=1.2.3.4  ConnectionType=2 [Evil] Key=1\n");
  EXPECT_EQ(getProfileInt(kConnectionConfig, kConnectionType, kConnectionTypeDefault, path()), 1);
  // The default -1 differs from the 1 in the written text, so it shows that no such key exists.
  EXPECT_EQ(getProfileInt("Evil", "Key", -1, path()), -1);
}

TEST_F(ProfileWriting, NamesThatWouldBreakTheFileAreRefused) {
  // Written as it stands, this name would close its header early and open a second section,
  // [Evil].
  EXPECT_FALSE(writeProfileString("Connection]\n[Evil", "Key", "1", path()));
  // This key would become two lines, "Key=1" and "Other=1".
  EXPECT_FALSE(writeProfileString(kConnectionConfig, "Key=1\nOther", "1", path()));
  EXPECT_FALSE(writeProfileString(kConnectionConfig, "", "1", path()));
  // The names are refused before anything is created, so three failed writes leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// Places where no file can be made, whoever the user is.
struct UnwritablePlace {
  // Used unchanged as the test name, so it may hold no blanks or punctuation.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
  // from the folder of the running test.
  std::string (*prepare)(const TemporaryFolder& folder);  // the settings path to use
};

const UnwritablePlace kUnwritablePlaces[] = {
    {"MissingFolder", [](const TemporaryFolder& folder) { return folder.file("missing/Veltrane.ini"); }},
    {"PathIsAFolder",
     [](const TemporaryFolder& folder) {
       std::filesystem::create_directory(folder.file("Veltrane.ini"));
       return folder.file("Veltrane.ini");
     }},
    {"FolderIsAFile",
     [](const TemporaryFolder& folder) {
       // An ordinary file stands where the path needs a folder, so nothing can be created beneath
       // it.
       folder.write("plain", "");
       return folder.file("plain/Veltrane.ini");
     }},
};

void PrintTo(const UnwritablePlace& place, std::ostream* out) { *out << place.name; }

class UnwritableSettings : public ::testing::TestWithParam<UnwritablePlace> {};

TEST_P(UnwritableSettings, WriteFailsSilentlyAndReadsGiveDefaults) {
  TemporaryFolder folder;
  const std::string path = GetParam().prepare(folder);
  EXPECT_FALSE(writeProfileInt(kConnectionConfig, kComPort, 7, path));
  // Asks for a regular file rather than for existence, because in the PathIsAFolder case a folder
  // rightly remains at this path.
  EXPECT_FALSE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path), kComPortDefault);
}

INSTANTIATE_TEST_SUITE_P(Places, UnwritableSettings, ::testing::ValuesIn(kUnwritablePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
