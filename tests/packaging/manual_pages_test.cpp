// The manual pages stay true to the programs: every option that a program's
// --help names is in its page and the page names no option the program lacks,
// and the pages of the two programs that keep files say where they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>

#include "common/temporary_folder.h"
#include "program_run.h"

namespace {

using packagingtest::Finished;
using packagingtest::RunOptions;

// The page's source with roff's escaped hyphens ("\-") as plain ones.
std::string pageText(const std::string& page) {
  std::ifstream file(std::string(VELTRANE_MAN_FOLDER) + "/" + page + ".1");
  std::ostringstream text;
  text << file.rdbuf();
  return std::regex_replace(text.str(), std::regex(R"(\\-)"), "-");
}

std::set<std::string> optionsIn(const std::string& text) {
  static const std::regex option(R"(--[a-z][a-z0-9-]*)");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  return options;
}

struct ProgramPage {
  const char* page;
  const char* program;
};

void PrintTo(const ProgramPage& p, std::ostream* out) { *out << p.page; }

class ManualPage : public ::testing::TestWithParam<ProgramPage> {};

TEST_P(ManualPage, NamesExactlyTheOptionsOfTheProgramsHelp) {
  TemporaryFolder folder;
  const Finished help = packagingtest::runProgram(GetParam().program, {"--help"},
                                             RunOptions{folder.path(), {}, std::nullopt, folder.path()});
  ASSERT_EQ(help.status, 0) << help.errors;
  std::set<std::string> inHelp = optionsIn(help.output);
  std::set<std::string> inPage = optionsIn(pageText(GetParam().page));
  ASSERT_FALSE(inHelp.empty());
  // Every page documents --help; not every help text names itself.
  inHelp.insert("--help");
  EXPECT_EQ(inPage, inHelp);
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage,
                         ::testing::Values(ProgramPage{"veltrane-cli", VELTRANE_CLI_PATH},
                                           ProgramPage{"veltrane-sim", VELTRANE_SIM_PATH},
                                           ProgramPage{"llrp-decode", LLRP_DECODE_PATH}),
                         [](const auto& info) {
                           std::string name = info.param.page;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

TEST(FilePlaces, ThePagesAndTheHelpOfTheProgramsThatKeepFilesSayWhereTheyAre) {
  TemporaryFolder folder;
  const Finished help = packagingtest::runProgram(VELTRANE_CLI_PATH, {"--help"},
                                             RunOptions{folder.path(), {}, std::nullopt, folder.path()});
  const std::string texts[] = {pageText("veltrane"), pageText("veltrane-cli"), help.output};
  for (const std::string& text : texts) {
    for (const char* place : {"Veltrane.ini", "$XDG_CONFIG_HOME/veltrane/Veltrane.ini", "~/.config/veltrane/",
                              "log.txt.1", "$XDG_STATE_HOME/veltrane/log.txt", "~/.local/state/veltrane/"})
      EXPECT_NE(text.find(place), std::string::npos) << place << " in:\n" << text.substr(0, 200);
  }
}

}  // namespace
