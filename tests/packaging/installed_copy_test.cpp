// An installed copy: `cmake --install` into a temporary prefix holds the
// programs, the desktop entry, the icons and the manual pages; with its bin/
// made read-only, veltrane-cli run there finds its settings and writes its log
// in the XDG places and leaves nothing beside the programs. CI runs as root,
// whom permission bits do not bind, so the program then runs as "nobody" with
// a home folder of its own (see program_run.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/loopback_block.h"
#include "common/temporary_folder.h"
#include "common/text_lines.h"
#include "program_run.h"
#include "sim/simulator.h"

namespace {

namespace fs = std::filesystem;
using packagingtest::Finished;
using packagingtest::RunOptions;

constexpr double kNearPathLossDb = 10.0;

// Width and height from a PNG file's header chunk; zero when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!in || !std::equal(signature, signature + 8, header)) return {0, 0};
  auto bigEndian = [&](int at) {
    return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 | uint32_t{header[at + 2]} << 8 |
           uint32_t{header[at + 3]};
  };
  return {bigEndian(16), bigEndian(20)};
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class InstalledCopy : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    // Others may enter the test's folder: the programs run as "nobody".
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(logs);
    const Finished install = packagingtest::runProgram(
        VELTRANE_CMAKE_COMMAND, {"--install", VELTRANE_BUILD_FOLDER, "--prefix", prefix.string()},
        RunOptions{folder.path(), {}, std::nullopt, logs.string()});
    ASSERT_EQ(install.status, 0) << install.output << install.errors;
  }

  void TearDown() override {
    // Writable again, so that the temporary folder can be removed.
    std::error_code ignored;
    fs::permissions(prefix / "bin", fs::perms::owner_all, fs::perm_options::add, ignored);
  }

  TemporaryFolder folder;
  fs::path prefix = fs::path(folder.path()) / "prefix";
  fs::path logs = fs::path(folder.path()) / "logs";
};

TEST_F(InstalledCopy, HoldsTheProgramsTheMenuEntryTheIconsAndTheManualPages) {
  std::set<std::string> programs = {"veltrane-sim", "veltrane-cli", "llrp-decode"};
  std::set<std::string> pages = {"veltrane-sim.1.gz", "veltrane-cli.1.gz", "llrp-decode.1.gz"};
  if (VELTRANE_WITH_UI) {
    programs.insert("veltrane");
    pages.insert("veltrane.1.gz");
  }
  EXPECT_EQ(namesIn(prefix / "bin"), programs);
  for (const std::string& program : programs) {
    const fs::perms mode = fs::status(prefix / "bin" / program).permissions();
    EXPECT_NE(mode & fs::perms::others_exec, fs::perms::none) << program;
  }
  EXPECT_EQ(namesIn(prefix / "share/man/man1"), pages);

  if (!VELTRANE_WITH_UI) return;
  EXPECT_TRUE(fs::is_regular_file(prefix / "share/applications/veltrane.desktop"));
  for (const uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(pngSize(prefix / "share/icons/hicolor" / name / "apps/veltrane.png"), std::make_pair(size, size))
        << name;
  }
}

TEST_F(InstalledCopy, CliInAReadOnlyFolderUsesTheXdgPlacesAndSavesNothingBesideItself) {
  // The reader, with one tag that every antenna reaches.
  sim::Tag tag({0x3000, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0x0016}, {0xE280, 0x1100, 0x0000, 0x0007},
               std::vector<uint16_t>(32), 0);
  tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
  const std::string simulatorAddress = loopback::address(1);
  sim::SimulatorOptions simulatorOptions;
  simulatorOptions.bindAddress = simulatorAddress;
  simulatorOptions.tags = {tag};
  sim::Simulator simulator(std::move(simulatorOptions));
  ASSERT_EQ(simulator.start(), 0) << simulator.error();

  // The settings, in $XDG_CONFIG_HOME, use antenna 3 alone: only they can make
  // every read come from antenna 3.
  const fs::path home = fs::path(folder.path()) / "home";
  const fs::path configHome = fs::path(folder.path()) / "config";
  fs::create_directories(home);
  // The user's own log.txt in the home folder must stay as it is.
  const std::string someonesLog = "notes that are not the program's\n";
  std::ofstream(home / "log.txt") << someonesLog;
  fs::create_directories(configHome / "veltrane");
  const std::string settingsText =
      "[AntennaConfig]\nUseAntenna1=0\nUseAntenna2=0\nUseAntenna3=1\nUseAntenna4=0\n";
  std::ofstream(configHome / "veltrane/Veltrane.ini") << settingsText;
  const std::optional<packagingtest::User> user = packagingtest::unprivilegedUserWhenRoot();
  ASSERT_TRUE(packagingtest::giveTo(user, home.string()));
  ASSERT_TRUE(packagingtest::giveTo(user, configHome.string()));

  const fs::path bin = prefix / "bin";
  const std::set<std::string> installedPrograms = namesIn(bin);
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  // Started in the home folder, as a menu starts a program.
  const Finished run = packagingtest::runProgram(
      (bin / "veltrane-cli").string(), {"inventory", "--host", simulatorAddress, "--seconds", "1", "--csv"},
      RunOptions{home.string(),
                 {{"HOME", home.string()}, {"XDG_CONFIG_HOME", configHome.string()}, {"XDG_STATE_HOME", ""}},
                 user,
                 logs.string()});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;

  const std::vector<std::string> lines = linesOf(run.output);
  ASSERT_EQ(lines.size(), 2u) << run.output;
  EXPECT_EQ(lines[1].rfind("001,3000 AAAA BBBB CCCC DDDD 0016,", 0), 0u) << lines[1];
  const std::vector<std::string> columns = [&] {
    std::vector<std::string> cut;
    std::istringstream row(lines[1]);
    for (std::string column; std::getline(row, column, ',');) cut.push_back(column);
    return cut;
  }();
  ASSERT_EQ(columns.size(), 5u) << lines[1];
  EXPECT_EQ(columns[3], "3") << "the antenna settings were not read from $XDG_CONFIG_HOME";

  EXPECT_EQ(namesIn(bin), installedPrograms);
  EXPECT_TRUE(fs::is_regular_file(home / ".local/state/veltrane/log.txt"));
  std::ifstream homeLog(home / "log.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(homeLog), {}), someonesLog);
  EXPECT_FALSE(fs::exists(home / "log.txt.1"));
  EXPECT_EQ(namesIn(configHome / "veltrane"), std::set<std::string>{"Veltrane.ini"});
  std::ifstream settingsFile(configHome / "veltrane/Veltrane.ini");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(settingsFile), {}), settingsText);
}

}  // namespace
