// The operator's connect over a COM port, on Windows only: the reader is the
// Linux simulator on a pseudo-terminal that the Wine prefix names as a COM
// port (scripts/test-windows.sh starts it and names the port and the
// simulator's tag file in VELTRANE_SCENARIO_SERIAL_PORT and
// VELTRANE_SCENARIO_SERIAL_TAGS).
#include "scenario_driver.h"
#include "scenario_fixture.h"

#include "common/listed_epc.h"
#include "dialogs/main_dlg.h"
#include "dialogs/tag_list_rows.h"
#include "resources/resource_ids.h"
#include "sim/tag_population.h"
#include "ui/report_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace scenario {
namespace {

using namespace resources;

// The EPCs of the tag file's tags, as the inventory list shows them.
std::set<std::string> epcTextsOfTagFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const sim::TagFileResult parsed = sim::parseTagFile(text.str());
  EXPECT_EQ(parsed.error, "");
  return listedEpcTexts(parsed.tags);
}

int comboPosition(ui::CDialogBase& dialog, int id, const std::string& text) {
  for (int position = 0; position < dialog.ComboCount(id); ++position) {
    if (dialog.ComboItemText(id, position) == text) return position;
  }
  return -1;
}

TEST_F(DialogScenario, ConnectsOverAComPortAndListsEveryTag) {
  const char* port = std::getenv("VELTRANE_SCENARIO_SERIAL_PORT");
  const char* tagFile = std::getenv("VELTRANE_SCENARIO_SERIAL_TAGS");
  if (port == nullptr || tagFile == nullptr) GTEST_SKIP() << "no simulated reader on a COM port";
  const std::set<std::string> expected = epcTextsOfTagFile(tagFile);
  ASSERT_FALSE(expected.empty());
  runApplication([&](CVeltraneDlg& dialog) {
    click(dialog, IDC_RADIO_SERIAL);
    const int position = comboPosition(dialog, IDC_COMBO_COM_PORT, port);
    ASSERT_GE(position, 0) << port << " is not offered";
    ASSERT_TRUE(dialog.SelectComboPosition(IDC_COMBO_COM_PORT, position));
    click(dialog, IDC_BUTTON_CONNECT);
    CMainDlg* window = nullptr;
    for (ui::CDialogBase* shown : shownDialogs()) {
      if (auto* found = dynamic_cast<CMainDlg*>(shown)) window = found;
    }
    ASSERT_NE(window, nullptr) << "no inventory window after the connect over " << port;
    ui::CReportList& list = *window->ReportList(IDC_LIST_TAGS);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == static_cast<int>(expected.size()); }));
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return window->GetDlgItemText(IDC_BUTTON_INVENTORY) == "インベントリ開始"; }));
    std::set<std::string> listed;
    for (int row = 0; row < list.rowCount(); ++row) listed.insert(list.cellText(row, kColumnEpc));
    EXPECT_EQ(listed, expected);
    click(*window, IDC_BUTTON_EXIT);
  });
  const std::vector<std::string> settings = settingsLines();
  const std::string comPort = "ComPort=" + std::string(port).substr(3);
  for (const std::string& line : {std::string("ConnectionType=2"), comPort})
    EXPECT_NE(std::find(settings.begin(), settings.end(), line), settings.end()) << line;
}

}  // namespace
}  // namespace scenario
