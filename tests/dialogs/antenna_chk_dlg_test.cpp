// CAntennaChkDlg: controls from the record and the stored output mode, the
// power lists and their validation, and "設定" against the simulator: the
// ROSpec installed, the settings saved in order with the chosen mode, and
// refusals that save nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <sstream>

#include "common/loopback_block.h"
#include "common/temporary_folder.h"
#include "common/text_lines.h"
#include "dialogs/antenna_chk_dlg.h"
#include "llrp/element.h"
#include "llrp/type_numbers.h"
#include "resources/resource_ids.h"
#include "session/operations.h"
#include "settings/profile.h"
#include "simulated_reader.h"
#include "ui/message_box_answerer.h"
#include "ui/dialog_window_qt.h"

namespace {

using resources::IDC_BUTTON_APPLY_ANTENNA;
using resources::IDC_COMBO_ANTENNA1_POWER;
using resources::IDC_COMBO_ANTENNA2_POWER;
using resources::IDC_COMBO_ANTENNA3_POWER;
using resources::IDC_COMBO_ANTENNA4_POWER;
using resources::IDC_COMBO_FREQUENCY;
using resources::IDC_RADIO_OUTPUT_1W;
using resources::IDC_RADIO_OUTPUT_250MW;
using resources::kAntennaPowerCombos;
using resources::kAntennaStateEdits;
using resources::kAntennaUseChecks;

constexpr std::array<int32_t, 4> kAllConnected{1, 1, 1, 1};

// Element 0 of each array belongs to antenna 1. The power is an index and not dBm: the tests below
// pair index 1 with 10 dBm and 81 with 30 dBm, four steps to each dBm.
AntennaSettings recordOf(std::array<int32_t, 4> use, std::array<uint16_t, 4> power, uint16_t channel) {
  AntennaSettings settings;
  for (size_t i = 0; i < 4; ++i) {
    settings.useAntenna[i] = use[i];
    settings.transmitPower[i] = power[i];
  }
  settings.channelIndex = channel;
  return settings;
}

class AntennaDialog : public ::testing::Test {
 protected:
  // The record is handed over before Create, because the controls are filled from it when the
  // window is made. The stored output mode has to be in the settings file by then too.
  void openDialog(const AntennaSettings& record, std::array<int32_t, 4> connected = kAllConnected) {
    dialog = std::make_unique<CAntennaChkDlg>(connected);
    dialog->SetAntennaSettings(record);
    ASSERT_TRUE(dialog->Create());
    ui::qtWindow(*dialog)->show();
  }

  QComboBox* list(int id) const { return ui::qtItem<QComboBox>(*dialog, id); }
  QStringList entries(int id) const {
    QStringList texts;
    for (int i = 0; i < list(id)->count(); ++i) texts << list(id)->itemText(i);
    return texts;
  }
  // Chooses an entry with the keyboard, as the operator would.
  void choose(int id, const QString& entry) {
    const int position = list(id)->findText(entry);
    ASSERT_GE(position, 0) << entry.toStdString();
    // The neighbour is selected first so that the last step is a real key press, which makes the
    // combo box emit its activated signal; setCurrentIndex alone does not. In the 1 W list 20 is
    // at position 10, so 9 is set and Down pressed.
    if (position > 0) {
      list(id)->setCurrentIndex(position - 1);
      QTest::keyClick(list(id), Qt::Key_Down);
    } else {
      list(id)->setCurrentIndex(1);
      QTest::keyClick(list(id), Qt::Key_Up);
    }
    ASSERT_EQ(list(id)->currentIndex(), position);
  }
  // Replaces the list's text by typing.
  void type(int id, const QString& text) {
    QLineEdit* field = list(id)->lineEdit();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }
  void click(int id) { ui::qtItem<QAbstractButton>(*dialog, id)->click(); }
  bool applyEnabled() const { return ui::qtControl(*dialog, IDC_BUTTON_APPLY_ANTENNA)->isEnabled(); }

  // Declared before the dialog and therefore destroyed after it: the reader still exists while the
  // dialog is torn down.
  dlgtest::SimulatedReader reader;
  std::unique_ptr<CAntennaChkDlg> dialog;
};

QStringList dbmTexts(int from, int to) {
  QStringList texts;
  for (int dbm = from; dbm <= to; ++dbm) texts << QString::number(dbm);
  return texts;
}

// Two unusual values fix how the flags are read: a use flag of 2 ticks the box just as 1 does,
// while a connected flag of 7 shows NG just as 0 does.
TEST_F(AntennaDialog, OpensInOneWattModeFromTheRecordAndTheConnectedFlags) {
  openDialog(recordOf({1, 0, 2, 0}, {81, 2, 3, 1}, 3), {1, 0, 1, 7});
  EXPECT_TRUE(dialog->IsDlgButtonChecked(IDC_RADIO_OUTPUT_1W)) << "no stored OutPutMode means 1W";
  EXPECT_FALSE(dialog->IsDlgButtonChecked(IDC_RADIO_OUTPUT_250MW));
  EXPECT_EQ(entries(IDC_COMBO_FREQUENCY), (QStringList{"916.8", "918.0", "919.2", "920.4"}));
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_FREQUENCY), "919.2");
  for (int id : kAntennaPowerCombos) EXPECT_EQ(entries(id), dbmTexts(10, 30));
  // Index 1 is 10 dBm and each step adds a quarter: 81 gives 10 + 80 / 4 = 30, 2 gives 10.25 shown
  // as 10, and 3 gives 10.5 shown as 11, so a half rounds up.
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA1_POWER), "30") << "index 81";
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA2_POWER), "10") << "index 2, antenna 2 is list 1061";
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA3_POWER), "11") << "index 3";
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA4_POWER), "10") << "index 1";
  const std::vector<std::string> states{"OK", "NG", "OK", "NG"};
  const bool used[] = {true, false, true, false};
  for (int antenna = 0; antenna < 4; ++antenna) {
    EXPECT_EQ(dialog->GetDlgItemText(kAntennaStateEdits[antenna]), states[antenna]);
    EXPECT_EQ(dialog->IsDlgButtonChecked(kAntennaUseChecks[antenna]), used[antenna]);
  }
  EXPECT_TRUE(applyEnabled());
}

// The mode is written before the dialog opens, since it decides how the lists are filled. Index 57
// is 10 + 56 / 4 = 24 dBm, the top entry of the 250 mW list.
TEST_F(AntennaDialog, TheStoredModeChoosesTheRadioAndTheLists) {
  reader.writeSettings("[AntennaConfig]\nOutPutMode=2\n");
  openDialog(recordOf({1, 1, 1, 1}, {57, 1, 1, 1}, 0));
  EXPECT_TRUE(dialog->IsDlgButtonChecked(IDC_RADIO_OUTPUT_250MW));
  for (int id : kAntennaPowerCombos) EXPECT_EQ(entries(id), dbmTexts(10, 24));
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA1_POWER), "24");
  EXPECT_EQ(list(IDC_COMBO_FREQUENCY)->currentIndex(), -1) << "channel 0 selects no frequency";
}

// The record holds 30 dBm for antenna 1, which the 250 mW list cannot show. That one empty list is
// enough to disable the apply button although the other three hold 10.
TEST_F(AntennaDialog, SwitchingTo250mWLeavesThirtyDbmUnselectedAndApplyDisabledUntilEveryListIsValid) {
  openDialog(recordOf({1, 1, 1, 1}, {81, 1, 1, 1}, 1));
  click(IDC_RADIO_OUTPUT_250MW);
  for (int id : kAntennaPowerCombos) EXPECT_EQ(entries(id), dbmTexts(10, 24));
  EXPECT_EQ(list(IDC_COMBO_ANTENNA1_POWER)->currentIndex(), -1);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA1_POWER), "");
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA2_POWER), "10");
  EXPECT_FALSE(applyEnabled());

  choose(IDC_COMBO_ANTENNA1_POWER, "20");
  EXPECT_TRUE(applyEnabled());

  // The 20 chosen a moment ago is dropped: a mode switch refills the lists from the record the
  // dialog was opened with.
  click(IDC_RADIO_OUTPUT_1W);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA1_POWER), "30") << "the lists start again from the record";
  EXPECT_TRUE(applyEnabled());
}

struct TypedPower {
  const char* name;
  int modeRadio;
  const char* typed;
  bool applyEnabled;
};

class AntennaTypedPower : public AntennaDialog, public ::testing::WithParamInterface<TypedPower> {};

// The four lists start at 10 dBm, valid in both modes, so the button depends on the text typed for
// antenna 2 alone. The mode is clicked first because a switch refills the lists and would wipe the
// text.
TEST_P(AntennaTypedPower, TypedTextCountsByTheNumberAtItsStart) {
  openDialog(recordOf({1, 1, 1, 1}, {1, 1, 1, 1}, 1));
  click(GetParam().modeRadio);
  type(IDC_COMBO_ANTENNA2_POWER, GetParam().typed);
  EXPECT_EQ(list(IDC_COMBO_ANTENNA2_POWER)->currentIndex(), -1) << "typing leaves no entry selected";
  EXPECT_EQ(applyEnabled(), GetParam().applyEnabled);
}

// Accepted numbers run from 10 to 24 or 30, depending on the mode; leading blanks are skipped and
// reading stops at the first character that is no digit, so 12abc counts as 12 and abc as no
// number. The last case joins two literals: its first nineteen characters read as 12, which is in
// range, whereas the whole text would read as 1230, which is not.
INSTANTIATE_TEST_SUITE_P(
    Values, AntennaTypedPower,
    ::testing::Values(TypedPower{"TwentyFiveIn250mW", IDC_RADIO_OUTPUT_250MW, "25", false},
                      TypedPower{"TwentyFourIn250mW", IDC_RADIO_OUTPUT_250MW, "24", true},
                      TypedPower{"TwelveWithLetters", IDC_RADIO_OUTPUT_250MW, "12abc", true},
                      TypedPower{"Nine", IDC_RADIO_OUTPUT_250MW, "9", false},
                      TypedPower{"Letters", IDC_RADIO_OUTPUT_250MW, "abc", false},
                      TypedPower{"LeadingBlanks", IDC_RADIO_OUTPUT_250MW, "  15", true},
                      TypedPower{"ThirtyIn1W", IDC_RADIO_OUTPUT_1W, "30", true},
                      TypedPower{"ThirtyOneIn1W", IDC_RADIO_OUTPUT_1W, "31", false},
                      TypedPower{"OnlyTheFirstNineteenCharactersCount", IDC_RADIO_OUTPUT_1W,
                                 "0000000000000000012" "30", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AntennaDialog, TypingTwentyFiveThenTwentyFourDisablesThenEnables) {
  openDialog(recordOf({1, 1, 1, 1}, {1, 1, 1, 1}, 1));
  click(IDC_RADIO_OUTPUT_250MW);
  type(IDC_COMBO_ANTENNA3_POWER, "25");
  EXPECT_FALSE(applyEnabled());
  type(IDC_COMBO_ANTENNA3_POWER, "24");
  EXPECT_TRUE(applyEnabled());
}

// Reading the reader's ROSpecs back as GET_ROSPECS gives them.
struct InstalledAntenna {
  // The defaulted comparison takes all three members, and braces fill them in this order: {1, 41,
  // 4} is antenna 1, power index 41, channel 4.
  uint64_t antennaId, transmitPower, channelIndex;
  bool operator==(const InstalledAntenna&) const = default;
};

// Tests built on this call connect, then currentRecord, then openDialog: the record is read over
// the session that connect set up, and the dialog needs the record before it is created.
class AntennaApply : public AntennaDialog {
 protected:
  void connect(const std::string& address) {
    ASSERT_TRUE(reader.start(address, {}));
    ASSERT_TRUE(reader.connect());
  }
  // As the inventory window prepares it before the dialog opens.
  AntennaSettings currentRecord() {
    AntennaSettings record = recordOf({0, 0, 0, 0}, {0, 0, 0, 0}, 1);
    getROSpec(&reader.session(), record);
    return record;
  }
  // Results come back through the parameters because the gtest ASSERT macros need a function that
  // returns void. The IDs are replaced but the antennas are appended, so pass an empty vector.
  void installedROSpec(std::vector<uint32_t>& antennaIds, std::vector<InstalledAntenna>& antennas) {
    auto request = llrp::Message::create(*reader.session().typeRegistry, llrp::msg::GET_ROSPECS, 900);
    std::unique_ptr<llrp::Message> response = transactRequest(&reader.session(), *request);
    ASSERT_NE(response, nullptr);
    int roSpecs = 0;
    response->forEach(llrp::par::ROSpec, [&](const llrp::Element& roSpec) {
      ++roSpecs;
      EXPECT_EQ(roSpec.get("ROSpecID"), 1u);
      const llrp::Element* aiSpec = roSpec.child(llrp::par::AISpec);
      auto ids = aiSpec->words("AntennaIDs");
      antennaIds.assign(ids.begin(), ids.end());
      aiSpec->child(llrp::par::InventoryParameterSpec)
          ->forEach(llrp::par::AntennaConfiguration, [&](const llrp::Element& configuration) {
            const llrp::Element* transmitter = configuration.child(llrp::par::RFTransmitter);
            antennas.push_back({configuration.get("AntennaID"), transmitter->get("TransmitPower"),
                                transmitter->get("ChannelIndex")});
          });
    });
    // Exactly one ROSpec must remain: a new one added without the old one being deleted would be
    // counted here as a second.
    ASSERT_EQ(roSpecs, 1);
  }
};

// Antennas 1 and 3 stay ticked. Their powers arrive by two routes, one chosen and one typed: 20
// dBm is (20 - 10) * 4 + 1 = 41, and 12abc counts as 12 dBm, which is 2 * 4 + 1 = 9. The frequency
// 920.4 is the fourth entry, hence channel 4.
TEST_F(AntennaApply, AntennasOneAndThreeAreInstalledWithTheChosenPowersAndChannelAndSavedInOrder) {
  connect(loopback::address(130));
  openDialog(currentRecord());
  EXPECT_EQ(dialog->GetDlgItemText(IDC_COMBO_ANTENNA1_POWER), "30") << "the connect installed 30 dBm";
  dialog->CheckDlgButton(kAntennaUseChecks[1], false);
  dialog->CheckDlgButton(kAntennaUseChecks[3], false);
  choose(IDC_COMBO_ANTENNA1_POWER, "20");
  type(IDC_COMBO_ANTENNA3_POWER, "12abc");
  choose(IDC_COMBO_FREQUENCY, "920.4");
  ASSERT_TRUE(applyEnabled());

  // The answerer exists before the click because the message box opens inside it and would
  // otherwise wait for an operator.
  ui::testing::MessageBoxAnswerer answerer;
  click(IDC_BUTTON_APPLY_ANTENNA);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, "アンテナ設定 成功");
  EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");

  std::vector<uint32_t> antennaIds;
  std::vector<InstalledAntenna> antennas;
  installedROSpec(antennaIds, antennas);
  EXPECT_EQ(antennaIds, (std::vector<uint32_t>{1, 3}));
  for (const InstalledAntenna& antenna : antennas) {
    if (antenna.antennaId == 1) {
      EXPECT_EQ(antenna, (InstalledAntenna{1, 41, 4})) << "20 dBm";
    }
    if (antenna.antennaId == 3) {
      EXPECT_EQ(antenna, (InstalledAntenna{3, 9, 4})) << "12 dBm";
    }
  }
  EXPECT_EQ(reader.session().antennaSettings.channelIndex, 4);

  // The whole file is compared, order included. The unticked antennas 2 and 4 keep their 30 dBm as
  // index 81 and are switched off by their UseAntenna keys alone.
  EXPECT_EQ(linesOf(reader.settingsText()),
            (std::vector<std::string>{"[AntennaConfig]", "OutPutMode=1", "ChannelIndex=4", "TransmitPower1=41",
                                      "TransmitPower2=81", "TransmitPower3=9", "TransmitPower4=81", "UseAntenna1=1",
                                      "UseAntenna2=0", "UseAntenna3=1", "UseAntenna4=0"}));
}

// Mode 3 and channel 9 are both out of range. The dialog opens in 1 W mode with no frequency
// selected, the apply button is enabled all the same, and saving replaces the 3 by 1 and writes
// channel 1.
TEST_F(AntennaApply, AStoredModeOtherThanOneOrTwoCountsAsOneWattAndAChannelOffTheListIsSentAsOne) {
  reader.writeSettings("[AntennaConfig]\nOutPutMode=3\n");
  connect(loopback::address(131));
  AntennaSettings record = currentRecord();
  record.channelIndex = 9;
  openDialog(record);
  EXPECT_TRUE(dialog->IsDlgButtonChecked(IDC_RADIO_OUTPUT_1W));
  for (int id : kAntennaPowerCombos) EXPECT_EQ(entries(id), dbmTexts(10, 30));
  EXPECT_EQ(list(IDC_COMBO_FREQUENCY)->currentIndex(), -1);
  type(IDC_COMBO_ANTENNA4_POWER, "30");
  EXPECT_TRUE(applyEnabled());

  ui::testing::MessageBoxAnswerer answerer;
  click(IDC_BUTTON_APPLY_ANTENNA);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, "アンテナ設定 成功");
  const std::vector<std::string> lines = linesOf(reader.settingsText());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "OutPutMode=1");
  EXPECT_EQ(lines[2], "ChannelIndex=1");
}

TEST_F(AntennaApply, SettingsTheReaderTookButTheFileDidNotAreSaidAndNotCalledASuccess) {
  connect(loopback::address(185));
  TemporaryFolder blocked;
  // A plain file stands where the path needs a folder, so nothing can be created beneath it.
  // Unlike missing write permission, this also holds when the tests run as root.
  blocked.write("not-a-folder", "");
  settings::setSettingsFilePath(blocked.file("not-a-folder") + "/Veltrane.ini");
  // The connect has already installed a ROSpec, so the test counts from here and expects exactly
  // one more.
  const size_t addsBefore = reader.simulator().received().ofType(llrp::msg::ADD_ROSPEC).size();
  openDialog(currentRecord());
  ASSERT_TRUE(applyEnabled());

  ui::testing::MessageBoxAnswerer answerer;
  click(IDC_BUTTON_APPLY_ANTENNA);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, "アンテナ設定はリーダーに反映しましたが、設定ファイルに保存できませんでした。");
  EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
  EXPECT_EQ(reader.simulator().received().ofType(llrp::msg::ADD_ROSPEC).size(), addsBefore + 1);
  EXPECT_TRUE(ui::qtWindow(*dialog)->isVisible()) << "the dialog stays open";
}

// The fault text names the message the simulator refuses and the status it answers with. The last
// member tells how far the operation got: 1 when the ADD_ROSPEC was sent and refused, 0 when the
// refused delete came first and stopped it.
struct RefusedOperation {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  const char* fault;
  const char* boxText;
  size_t addROSpecsAfterConnect;
};

class AntennaRefusal : public AntennaApply, public ::testing::WithParamInterface<RefusedOperation> {};

TEST_P(AntennaRefusal, ShowsTheFailureAndSavesNothing) {
  connect(loopback::address(GetParam().host));
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(reader.simulator().registry(), GetParam().fault, faults, error)) << error;
  // The faults are set only after the connect, which installs a ROSpec of its own and has to
  // succeed first.
  reader.simulator().setFaults(faults);
  const size_t addsBefore = reader.simulator().received().ofType(llrp::msg::ADD_ROSPEC).size();
  openDialog(currentRecord());
  // One antenna is unticked so that the new record differs from the one on the reader; without
  // that, the check of useAntenna below would prove nothing.
  dialog->CheckDlgButton(kAntennaUseChecks[0], false);

  ui::testing::MessageBoxAnswerer answerer;
  click(IDC_BUTTON_APPLY_ANTENNA);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, GetParam().boxText);
  EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
  EXPECT_EQ(reader.settingsText(), "") << "nothing saved";
  EXPECT_EQ(reader.simulator().received().ofType(llrp::msg::ADD_ROSPEC).size() - addsBefore,
            GetParam().addROSpecsAfterConnect);
  EXPECT_EQ(reader.session().antennaSettings.useAntenna[0], 0) << "the session holds the new record all the same";
  EXPECT_TRUE(ui::qtWindow(*dialog)->isVisible()) << "the dialog stays open";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AntennaRefusal,
    ::testing::Values(RefusedOperation{"AddROSpec", 132, "status:ADD_ROSPEC:M_ParameterError",
                                       "アンテナ設定 失敗(\"addROSpecエラー\")", 1},
                      RefusedOperation{"DeleteROSpec", 133, "status:DELETE_ROSPEC:M_ParameterError",
                                       "アンテナ設定 失敗(\"deleteAllROSpecsエラー\")", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each output mode is saved as its own number, with the powers chosen in it.
struct SavedMode {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  int modeRadio;
  const char* power;  // chosen on every list
  const char* outPutModeLine;
  const char* transmitPowerLine;
};

class AntennaSavedMode : public AntennaApply, public ::testing::WithParamInterface<SavedMode> {};

TEST_P(AntennaSavedMode, TheChosenModeIsSavedWithItsPowers) {
  const SavedMode& c = GetParam();
  connect(loopback::address(c.host));
  openDialog(currentRecord());
  // The mode comes before the powers, since switching it refills the lists and would undo the
  // choices.
  click(c.modeRadio);
  for (int id : kAntennaPowerCombos) choose(id, c.power);
  ASSERT_TRUE(applyEnabled());
  ui::testing::MessageBoxAnswerer answerer;
  click(IDC_BUTTON_APPLY_ANTENNA);
  const std::vector<std::string> lines = linesOf(reader.settingsText());
  ASSERT_GE(lines.size(), 4u) << reader.settingsText();
  EXPECT_EQ(lines[1], c.outPutModeLine);
  EXPECT_EQ(lines[3], c.transmitPowerLine);
}

// 29 dBm is (29 - 10) * 4 + 1 = 77 and is found only in the 1 W list; 24 dBm is 14 * 4 + 1 = 57,
// the top of the 250 mW list.
INSTANTIATE_TEST_SUITE_P(
    Modes, AntennaSavedMode,
    ::testing::Values(SavedMode{"OneWatt", 223, IDC_RADIO_OUTPUT_1W, "29", "OutPutMode=1", "TransmitPower1=77"},
                      SavedMode{"QuarterWatt", 224, IDC_RADIO_OUTPUT_250MW, "24", "OutPutMode=2",
                                "TransmitPower1=57"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
