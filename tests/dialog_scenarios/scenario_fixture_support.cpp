// The dialog scenarios' fixture.
#include "scenario_fixture.h"

#include "common/listed_epc.h"
#include "common/loopback_block.h"
#include "common/text_lines.h"
#include "settings/profile.h"
#include "sim/tag_population.h"

namespace scenario {

namespace {

constexpr uint64_t kTagSeed = 11;

}  // namespace

// previous_ takes the old directory before the body changes it, so the destructor can go back.
DialogScenario::DialogScenario() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder_.path());
  settings::setSettingsFilePath(folder_.file("Veltrane.ini"));
  // The reader reports each round, so the list fills while the inventory runs.
  folder_.write("Veltrane.ini", "[ROReportSpec]\r\nN=1\r\n");
}

// The body runs before the members are destroyed, so the process has left the folder by the time
// folder_ goes; some systems refuse to remove a current directory.
DialogScenario::~DialogScenario() {
  if (reader_) reader_->stop();
  settings::setSettingsFilePath("");
  std::filesystem::current_path(previous_);
}

// A failed start ends only this function, with reader_ already set; the calling test continues
// unless it checks for the failure.
void DialogScenario::startReader(int host, size_t count) {
  readerAddress_ = loopback::address(host);
  sim::SimulatorOptions options;
  options.bindAddress = readerAddress_;
  options.tags = sim::makeRandomTags(count, kTagSeed);
  reader_ = std::make_unique<sim::Simulator>(std::move(options));
  ASSERT_EQ(reader_->start(), 0) << reader_->error();
}

// Needs an earlier startReader, as does receivedCount: both dereference reader_ unchecked.
std::set<std::string> DialogScenario::readerEpcTexts() const {
  return listedEpcTexts(reader_->tags());
}

size_t DialogScenario::receivedCount(uint16_t type) const {
  size_t count = 0;
  for (const sim::ReceivedMessage& message : reader_->received().all()) count += message.type == type ? 1 : 0;
  return count;
}

std::vector<std::string> DialogScenario::settingsLines() const {
  // A missing file gives an empty list, the same as no settings lines.
  return std::filesystem::exists(folder_.file("Veltrane.ini")) ? linesOf(folder_.read("Veltrane.ini"))
                                                                : std::vector<std::string>{};
}

}  // namespace scenario
