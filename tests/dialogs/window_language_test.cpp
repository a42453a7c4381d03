// The windows' language: which one the desktop's locale and VELTRANE_LANG
// choose, and a walk through every window, context menu and reachable
// message box under en_US.UTF-8 (no Japanese character anywhere), and under
// ja_JP.UTF-8 and C (the Japanese texts as ever).
#include "application_fixture.h"
#include "context_menu.h"
#include "scoped_home.h"

#include "common/loopback_block.h"
#include "dialogs/about_dlg.h"
#include "dialogs/antenna_chk_dlg.h"
#include "dialogs/edit_tag_dlg.h"
#include "dialogs/reader_info_dlg.h"
#include "dialogs/store_management_dlg.h"
#include "resources/resource_ids.h"
#include "ui/message_box_answerer.h"
#include "ui/report_list_qt.h"
#include "ui/ui_language.h"
#include "ui/dialog_window_qt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>

#include <optional>
#include <set>

namespace {

using namespace resources;
using dialogtest::chooseFromContextMenu;
using dialogtest::click;
using dialogtest::textOf;
using dialogtest::waitFor;
using dialogtest::whenShown;
using ui::UiLanguage;

TEST(WindowLanguage, TheDesktopsLocaleChoosesAndVeltraneLangOverrides) {
  // The override wins when it is en or ja; fr counts as none, so the locale decides and gives
  // Japanese for ja_JP.UTF-8 and English for en_US.UTF-8. C, C.UTF-8 and POSIX give Japanese,
  // while other languages such as German and Chinese give English.
  const struct {
    const char* override;
    const char* locale;
    UiLanguage language;
  } cases[] = {
      {"", "ja_JP.UTF-8", UiLanguage::Japanese}, {"", "ja", UiLanguage::Japanese},
      {"", "C", UiLanguage::Japanese},           {"", "C.UTF-8", UiLanguage::Japanese},
      {"", "POSIX", UiLanguage::Japanese},       {"", "en_US.UTF-8", UiLanguage::English},
      {"", "de_DE@euro", UiLanguage::English},   {"", "zh_CN.UTF-8", UiLanguage::English},
      {"en", "ja_JP.UTF-8", UiLanguage::English}, {"ja", "en_GB.UTF-8", UiLanguage::Japanese},
      {"fr", "ja_JP.UTF-8", UiLanguage::Japanese}, {"fr", "en_US.UTF-8", UiLanguage::English},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.override) + " / " + c.locale);
    EXPECT_EQ(ui::uiLanguageFor(c.override, c.locale), c.language);
  }
}

// The locale variables of one case, put back afterwards.
class DesktopLocale {
 public:
  // Has to exist before the code that reads the language runs. LC_ALL and LC_MESSAGES are removed
  // because either would win over the LANG given here, and without a second argument VELTRANE_LANG
  // is removed too, so the machine's own settings have no say.
  DesktopLocale(const char* lang, const char* veltraneLang = nullptr) {
    for (const char* name : kNames) saved_.emplace_back(name, qgetenv(name));
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", lang);
    if (veltraneLang != nullptr) qputenv("VELTRANE_LANG", veltraneLang);
    else qunsetenv("VELTRANE_LANG");
  }
  ~DesktopLocale() {
    for (const auto& [name, value] : saved_) {
      // A null value means the variable was not set, which differs from set but empty; putting
      // back an empty one would leave a variable that was not there before.
      if (value.isNull()) qunsetenv(name);
      else qputenv(name, value);
    }
  }

 private:
  // Every variable changed by the constructor or by a test under this guard belongs in this list,
  // since these are the ones put back.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "VELTRANE_LANG"};
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

TEST(WindowLanguage, LcAllAndLcMessagesComeBeforeLang) {
  DesktopLocale locale("ja_JP.UTF-8");
  EXPECT_EQ(ui::desktopUiLanguage(), UiLanguage::Japanese);
  // Each step sets a variable that outranks those set so far, with the opposite language, so the
  // answer flips each time: English by LC_MESSAGES, Japanese by LC_ALL, English by VELTRANE_LANG.
  // The guard's destructor undoes these changes as well.
  qputenv("LC_MESSAGES", "en_US.UTF-8");
  EXPECT_EQ(ui::desktopUiLanguage(), UiLanguage::English);
  qputenv("LC_ALL", "C");
  EXPECT_EQ(ui::desktopUiLanguage(), UiLanguage::Japanese);
  qputenv("VELTRANE_LANG", "en");
  EXPECT_EQ(ui::desktopUiLanguage(), UiLanguage::English);
}

// Every text a widget and its children show: titles, captions, items,
// headers and cells of the application's lists.
void collectTexts(const QWidget& root, QStringList& texts) {
  // Empty texts are taken along too; they do no harm, as hasJapanese() is false for them.
  // Visibility is not asked, so texts of hidden widgets are checked as well.
  texts << root.windowTitle() << root.toolTip();
  if (auto* label = qobject_cast<const QLabel*>(&root)) texts << label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&root)) texts << button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(&root)) texts << group->title();
  if (auto* edit = qobject_cast<const QLineEdit*>(&root)) texts << edit->text() << edit->placeholderText();
  if (auto* combo = qobject_cast<const QComboBox*>(&root)) {
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  }
  // The header texts and cells come from the list's model and not from child widgets, so the walk
  // over the children would miss them.
  if (auto* list = dynamic_cast<const ui::QtReportList*>(&root)) {
    const QAbstractItemModel* model = list->model();
    for (int column = 0; column < model->columnCount(); ++column) {
      texts << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
      for (int row = 0; row < model->rowCount(); ++row) texts << QString::fromStdString(list->cellText(row, column));
    }
  }
  // Direct children only, because each call goes on to its own children. The default search goes
  // through all levels and would collect deeper widgets again at each one.
  for (const QWidget* child : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) collectTexts(*child, texts);
}

bool isJapanese(QChar c) {
  const char16_t u = c.unicode();
  // By range: Japanese punctuation with hiragana and katakana, the ideographs, the compatibility
  // ideographs, and the full and half width forms. The wide space U+3000 and the wide colon U+FF1A
  // therefore count as well. The test sees single UTF-16 units, so characters stored as surrogate
  // pairs are not found.
  return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
         (u >= 0xFF00 && u <= 0xFFEF);
}

bool hasJapanese(const QString& text) { return std::any_of(text.begin(), text.end(), isJapanese); }

// What the walk saw, place by place ("inventory window", "message box", ...).
using SeenTexts = std::vector<std::pair<std::string, QStringList>>;

void seeWidget(SeenTexts& seen, const std::string& place, const QWidget& widget) {
  // Takes the texts as they are at this moment, so a window that changes is seen again under
  // another place name.
  QStringList texts;
  collectTexts(widget, texts);
  seen.emplace_back(place, texts);
}

void seeWidget(SeenTexts& seen, const std::string& place, const ui::CDialogBase& dialog) {
  seeWidget(seen, place, *ui::qtWindow(dialog));
}

void seeBoxes(SeenTexts& seen, const std::string& place, const ui::testing::MessageBoxAnswerer& answerer) {
  // One entry for each box, so a place may occur more than once in the list.
  for (const auto& box : answerer.boxes()) seen.emplace_back(place, QStringList{QString::fromStdString(box.text), QString::fromStdString(box.caption)});
}

// Walks through every window as an operator would, with every message box
// that the walk can reach without a failing reader.
SeenTexts walkEveryWindow(int addressIndex) {
  SeenTexts seen;
  dialogtest::ScopedHome home;
  dialogtest::ApplicationFolder folder;
  folder.writeSettings("[ROReportSpec]\nN=1\n");
  TemporaryFolder csvFolder;
  const std::string address = loopback::address(addressIndex);
  auto simulator = dialogtest::startSimulator(address, 4);
  // A failed assertion in here leaves the lambda and not the test: the walk stops early and
  // returns what it has. The callers' checks for places and texts then show the gap.
  dialogtest::runApplication([&](CVeltraneDlg& dialog) {
    seeWidget(seen, "connection dialog", dialog);
    seen.emplace_back("connection dialog menu", chooseFromContextMenu(*ui::qtWindow(dialog), QString()));
    // Set up before the key press that opens the box, and kept in a variable until after it. The
    // same pattern serves the other dialogs the walk has to read and close from inside.
    auto about = whenShown<CAboutDlg>([&](CAboutDlg& box) {
      seeWidget(seen, "about box", box);
      click(box, IDOK);
    });
    QTest::keyClick(ui::qtWindow(dialog), Qt::Key_F1);
    {
      // Each answerer has a block of its own, so the boxes it reports belong to this one step.
      ui::testing::MessageBoxAnswerer answerer;
      // Without an address the connect button brings its message before any reader is involved.
      dialog.SetDlgItemText(IDC_EDIT_IP_ADDRESS, "");
      click(dialog, IDC_BUTTON_CONNECT);
      ASSERT_TRUE(answerer.wait(1));
      seeBoxes(seen, "connection message", answerer);
    }
    CMainDlg* window = dialogtest::connectTo(dialog, address);
    ASSERT_NE(window, nullptr);
    seeWidget(seen, "inventory window", *window);
    seen.emplace_back("inventory menu", chooseFromContextMenu(*ui::qtWindow(*window), QString()));
    // The same button starts and stops: this click starts the inventory and the next one on it
    // stops it.
    click(*window, IDC_BUTTON_INVENTORY);
    seeWidget(seen, "inventory window running", *window);
    {
      ui::testing::MessageBoxAnswerer answerer;
      // The items are read first and then chosen by the text just read, so one walk serves both
      // languages. The position is what counts: 0 saves as CSV, 1 opens the reader information.
      const QStringList items = chooseFromContextMenu(*ui::qtWindow(*window), QString());
      ASSERT_EQ(items.size(), 2);
      chooseFromContextMenu(*ui::qtWindow(*window), items[1]);  // the reader information, refused while the inventory runs
      ASSERT_TRUE(answerer.wait(1));
      seeBoxes(seen, "busy message", answerer);
    }
    // All four simulated tags must be listed before the stop, because the tag dialog at the end is
    // opened from a row of this list.
    ASSERT_TRUE(waitFor([&] { return dialogtest::tagListOf(*window).rowCount() == 4; }));
    click(*window, IDC_BUTTON_INVENTORY);
    // The stop takes time; the clear button becoming enabled is the sign that the window has left
    // the running state.
    ASSERT_TRUE(waitFor([&] { return ui::qtControl(*window, IDC_BUTTON_CLEAR)->isEnabled(); }));
    seeWidget(seen, "inventory window stopped", *window);
    const QStringList items = chooseFromContextMenu(*ui::qtWindow(*window), QString());
    ASSERT_EQ(items.size(), 2);

    auto readerInfo = whenShown<CReaderInfoDlg>([&](CReaderInfoDlg& info) {
      seeWidget(seen, "reader information", info);
      click(info, IDOK);
    });
    // The same item that was refused during the inventory now opens the dialog, whose handler is
    // already waiting.
    chooseFromContextMenu(*ui::qtWindow(*window), items[1]);
    {
      ui::testing::MessageBoxAnswerer answerer;
      auto fileDialog = whenShown<QFileDialog>([&](QFileDialog& files) {
        seeWidget(seen, "file dialog", files);
        // No file can be created in /proc, even by root, so the save fails for certain and its
        // message can be seen. The edit is found by the object name it has in Qt's own file
        // dialog.
        files.findChild<QLineEdit*>("fileNameEdit")->setText("/proc/veltrane-language.csv");
        // QFileDialog makes accept() protected; through the base class it is public, and the call
        // still reaches the file dialog's version.
        static_cast<QDialog&>(files).accept();
      });
      chooseFromContextMenu(*ui::qtWindow(*window), items[0]);
      ASSERT_TRUE(answerer.wait(1));
      seeBoxes(seen, "failed save message", answerer);
    }
    {
      ui::testing::MessageBoxAnswerer answerer;
      auto antenna = whenShown<CAntennaChkDlg>([&](CAntennaChkDlg& antennaDialog) {
        seeWidget(seen, "antenna settings", antennaDialog);
        // Applying brings the message that is checked after the dialog, so the answerer has to
        // exist before the dialog is opened.
        click(antennaDialog, IDC_BUTTON_APPLY_ANTENNA);
        click(antennaDialog, IDOK);
      });
      click(*window, IDC_BUTTON_ANTENNA);
      ASSERT_TRUE(answerer.wait(1));
      seeBoxes(seen, "antenna message", answerer);
    }
    click(*window, IDC_BUTTON_STOCK);
    // This window is found right after the click among those shown, so it needs no handler set up
    // beforehand.
    const auto stock = dialogtest::shownWindows<CStoreManagementDlg>();
    ASSERT_EQ(stock.size(), 1u);
    seeWidget(seen, "stock window", *stock.front());
    click(*stock.front(), IDOK);
    {
      ui::QtReportList& list = dialogtest::tagListOf(*window);
      ui::testing::MessageBoxAnswerer answerer;
      // With no row selected, a double click below the last row asks for a selection instead of
      // opening the tag dialog. Any selection left from earlier steps would spoil this.
      list.clearSelection();
      dialogtest::doubleClickBelowRows(list);
      ASSERT_TRUE(answerer.wait(1));
      seeBoxes(seen, "no row message", answerer);
      auto tagDialog = whenShown<CEditTagDlg>([&](CEditTagDlg& tag) {
        seeWidget(seen, "tag memory dialog", tag);
        click(tag, IDC_BUTTON_READ);
        // Collected again straight after the click, so the result of the read has to be in the
        // dialog by the time the click returns.
        seeWidget(seen, "tag memory dialog after a read", tag);
        click(tag, IDOK);
      });
      list.selectRow(0);
      dialogtest::doubleClickRow(list, 0);
    }
    click(*window, IDC_BUTTON_EXIT);
  });
  return seen;
}

bool sawText(const SeenTexts& seen, const std::string& place, const QString& text) {
  for (const auto& [where, texts] : seen) {
    // The whole text must match, with its wide spaces, colons and & marks; a part of a longer text
    // is not found.
    if (where == place && texts.contains(text)) return true;
  }
  return false;
}

TEST(WindowLanguage, AnEnglishDesktopSeesNoJapaneseInAnyWindow) {
  // Declared before the walk, since the language is chosen from these variables, and alive until
  // the test ends.
  DesktopLocale locale("en_US.UTF-8");
  const SeenTexts seen = walkEveryWindow(60);
  std::set<std::string> places;
  for (const auto& [place, texts] : seen) {
    places.insert(place);
    for (const QString& text : texts) EXPECT_FALSE(hasJapanese(text)) << place << ": " << text.toStdString();
  }
  // Counts different places, not entries. Without this a walk that broke off early would pass,
  // having simply met no Japanese text on its short way.
  EXPECT_EQ(places.size(), 18u) << "every place of the walk was reached";
  EXPECT_TRUE(sawText(seen, "inventory window", "Start Inventory"));
  EXPECT_TRUE(sawText(seen, "inventory menu", "Save as CSV..."));
  EXPECT_TRUE(sawText(seen, "connection dialog menu", "&About Veltrane..."));
}

class JapaneseDesktop : public ::testing::TestWithParam<const char*> {};

TEST_P(JapaneseDesktop, SeesTheJapaneseTexts) {
  DesktopLocale locale(GetParam());
  // The three walks of these tests use the indexes 60, 61 and 62, so each has its simulator on an
  // index of its own.
  const SeenTexts seen = walkEveryWindow(std::string(GetParam()) == "C" ? 61 : 62);
  // At least one text for most places of the walk, each written as the widget holds it.
  const std::vector<std::pair<std::string, QString>> pinned = {
      {"connection dialog", "RFID RW デモアプリ　－　接続設定"},
      {"connection dialog", "シリアルポート接続"},
      {"connection dialog menu", "バージョン情報 Veltrane(&A)..."},
      {"about box", "Veltrane、バージョン 1.0.0.0"},
      {"connection message", "IPアドレスを記入してください"},
      {"inventory window", "インベントリ開始"},
      {"inventory window", "回数"},
      {"inventory window", "インベントリTag枚数："},
      {"inventory window running", "インベントリ停止"},
      {"inventory menu", "CSV保存..."},
      {"inventory menu", "リーダー情報..."},
      {"busy message", "インベントリ実行中です。停止してからやり直してください。"},
      {"reader information", "リーダー情報"},
      {"file dialog", "CSV保存"},
      {"antenna settings", "アンテナ1設定"},
      {"antenna message", "アンテナ設定 成功"},
      {"stock window", "EPCの下一桁が"},
      {"no row message", "項目を選択してください。"},
      {"tag memory dialog after a read", "OK!!!"},
  };
  for (const auto& [place, text] : pinned) EXPECT_TRUE(sawText(seen, place, text)) << place << ": " << text.toStdString();
  // Qt's own texts speak Japanese too: the file dialog's buttons and labels.
  bool fileDialogJapanese = false;
  for (const auto& [place, texts] : seen) {
    if (place != "file dialog") continue;
    // The title is left out because the application sets it itself. Some other Japanese text must
    // be there, which shows that Qt's own translation is in use.
    for (const QString& text : texts) fileDialogJapanese |= text != "CSV保存" && hasJapanese(text);
  }
  EXPECT_TRUE(fileDialogJapanese);
}

// The names are given by hand because a test name may hold letters, digits and underscores alone,
// and ja_JP.UTF-8 has a dot and a dash.
INSTANTIATE_TEST_SUITE_P(Locales, JapaneseDesktop, ::testing::Values("ja_JP.UTF-8", "C"),
                         [](const auto& info) { return std::string(info.param) == "C" ? "C" : "ja_JP"; });

}  // namespace
