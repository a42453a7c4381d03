// Every window of the application, opened as the operator opens it, fits a
// 1366 x 768 laptop screen with its title bar and borders, in the Noto face
// that the dialog font maps to. The offscreen platform draws no frame, so
// the test adds one as large as common window managers draw it.
#include "common/loopback_block.h"
#include "application_fixture.h"

#include "dialogs/about_dlg.h"
#include "dialogs/antenna_chk_dlg.h"
#include "dialogs/edit_tag_dlg.h"
#include "dialogs/store_management_dlg.h"
#include "resources/resource_ids.h"
#include "ui/report_list_qt.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTest>

#include <string>
#include <vector>

namespace {

using namespace resources;
using dialogtest::click;
using dialogtest::shownWindows;
using dialogtest::waitFor;
using dialogtest::whenShown;

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
// A frame at least as large as common ones: GNOME's title bar is 37 pixels
// high, Windows 10's 31, with resize borders of up to 8 pixels around.
constexpr int kTitleBarHeight = 40;
constexpr int kBorderWidth = 8;
constexpr size_t kApplicationWindows = 6;

struct MeasuredWindow {
  std::string name;
  QSize size;  // the frame's; on the offscreen platform the window's own
  QString fontFamily;
};

class WindowSizes : public ::testing::Test {
 protected:
  void measure(const char* name, const ui::CDialogBase& window) {
    windows_.push_back({name, ui::qtWindow(window)->frameGeometry().size(), QFontInfo(ui::qtWindow(window)->font()).family()});
  }

  dialogtest::ApplicationFolder folder_;
  std::vector<MeasuredWindow> windows_;
};

TEST_F(WindowSizes, EveryWindowFitsA1366By768ScreenWithItsFrame) {
  folder_.writeSettings("[ROReportSpec]\nN=1\n");  // rows while the inventory runs
  const std::string address = loopback::address(205);
  auto simulator = dialogtest::startSimulator(address, 3);
  dialogtest::runApplication([&](CVeltraneDlg& dialog) {
    measure("connection dialog", dialog);
    {
      auto about = whenShown<CAboutDlg>([&](CAboutDlg& box) {
        measure("about box", box);
        click(box, IDOK);
      });
      QTest::keyClick(ui::qtWindow(dialog), Qt::Key_F1);
    }
    CMainDlg* window = dialogtest::connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    measure("inventory window", *window);

    ui::QtReportList& list = dialogtest::tagListOf(*window);
    click(*window, IDC_BUTTON_INVENTORY);
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 3; }));
    click(*window, IDC_BUTTON_INVENTORY);
    {
      auto tagDialog = whenShown<CEditTagDlg>([&](CEditTagDlg& tagMemory) {
        measure("tag memory dialog", tagMemory);
        click(tagMemory, IDOK);
      });
      dialogtest::doubleClickRow(list, 0);
    }
    {
      auto antennaDialog = whenShown<CAntennaChkDlg>([&](CAntennaChkDlg& antennas) {
        measure("antenna settings dialog", antennas);
        click(antennas, IDOK);
      });
      click(*window, IDC_BUTTON_ANTENNA);
    }
    click(*window, IDC_BUTTON_STOCK);
    ASSERT_EQ(shownWindows<CStoreManagementDlg>().size(), 1u);
    measure("stock window", *shownWindows<CStoreManagementDlg>().front());
    click(*window, IDC_BUTTON_EXIT);
  });

  ASSERT_EQ(windows_.size(), kApplicationWindows);
  for (const MeasuredWindow& window : windows_) {
    SCOPED_TRACE(window.name);
    EXPECT_EQ(window.fontFamily, "Noto Sans CJK JP");
    EXPECT_LE(kBorderWidth + window.size.width() + kBorderWidth, kScreenWidth) << window.size.width();
    EXPECT_LE(kTitleBarHeight + window.size.height() + kBorderWidth, kScreenHeight) << window.size.height();
  }
}

}  // namespace
