// CEditTagDlg against the simulator: initial values, reading and writing a
// tag's memory banks, passwords, a tag that does not answer, and failing
// access-spec operations with their message boxes and log lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/loopback_block.h"
#include "dialogs/edit_tag_dlg.h"
#include "llrp/type_numbers.h"
#include "resources/resource_ids.h"
#include "session/access_run.h"
#include "simulated_reader.h"
#include "ui/message_box_answerer.h"
#include "ui/dialog_window_qt.h"

namespace {

using namespace resources;
using dlgtest::nearTag;

// Drives the tag editing dialog through its own controls and compares three views of each access:
// what the dialog shows, what the simulated tag holds and which messages the simulated reader
// received. A test that needs a reader calls startReader() before openDialog(), then fills fields
// and clicks. Results are checked straight after the click with no wait, so the tests rely on the
// click handler returning only when the access has ended. The parameterized suites derive from the
// same fixture and give each case its own loopback host number.
const std::vector<uint16_t> kTagEpc{0xE200, 0x3412, 0xB802, 0x0110, 0x1234, 0x5678};
// The same six words as kTagEpc in the dialog's notation; the two have to be changed together, or
// the dialog's target no longer matches the simulated tag.
const char* const kTagEpcText = "E200 3412 B802 0110 1234 5678";
// Typed into the password field digit for digit as "12345678", because the dialog takes
// hexadecimal.
constexpr uint32_t kLockingPassword = 0x12345678;

class EditTagDialog : public ::testing::Test {
 protected:
  // A connected reader with the tags, after one plain inventory, as the
  // inventory window opens the dialog only once the worker is idle.
  void startReader(const std::string& address, std::vector<sim::Tag> tags) {
    // The inventory run here also leaves its own messages in the simulator's record. Tests that
    // count messages must allow for them, either with a count taken afterwards or with a total
    // that includes this run.
    ASSERT_TRUE(reader.start(address, std::move(tags)));
    ASSERT_TRUE(reader.connect());
    ASSERT_TRUE(reader.runInventory());
  }

  // Opens the dialog without a modal loop, so the test goes on while the window is shown.
  // DoModal() has its own test at the end.
  void openDialog(const QString& epcText) {
    dialog = std::make_unique<CEditTagDlg>();
    dialog->SetTargetEpc(epcText.toStdString());
    ASSERT_TRUE(dialog->Create());
    ui::qtWindow(*dialog)->show();
  }

  void click(int id) { ui::qtItem<QPushButton>(*dialog, id)->click(); }
  void setText(int id, const QString& text) { ui::qtItem<QLineEdit>(*dialog, id)->setText(text); }
  QString text(int id) const { return QString::fromStdString(dialog->GetDlgItemText(id)); }
  bool buttonsEnabled() const {
    return ui::qtControl(*dialog, IDC_BUTTON_READ)->isEnabled() && ui::qtControl(*dialog, IDC_BUTTON_WRITE)->isEnabled();
  }
  // Reads the first tag's memory directly from the simulator, not through the dialog, so a mistake
  // in the dialog's reading cannot hide one in its writing. The result is a copy and stays as it
  // was when the tag is written later; at(0) throws if the reader was started without tags.
  std::vector<uint16_t> tagBank(uint8_t bank) const { return reader.simulator().tags().at(0).bank(bank); }

  // Declared before the dialog and therefore destroyed after it, so the reader outlives the window
  // that uses it.
  dlgtest::SimulatedReader reader;
  std::unique_ptr<CEditTagDlg> dialog;
};

// No reader is started: the dialog must open and fill its fields without a connection.
TEST_F(EditTagDialog, OpensWithTheTargetInItsCaptionAndTheInitialValues) {
  openDialog(kTagEpcText);
  EXPECT_EQ(ui::qtWindow(*dialog)->windowTitle(), QString("タグデータ編集　－　") + kTagEpcText);
  EXPECT_EQ(text(IDC_EDIT_TARGET_EPC), kTagEpcText);
  EXPECT_FALSE(ui::qtControl(*dialog, IDC_EDIT_TARGET_EPC)->isEnabled());
  EXPECT_TRUE(dialog->IsDlgButtonChecked(IDC_RADIO_BANK_EPC));
  EXPECT_EQ(text(IDC_EDIT_ACCESS_PASSWORD), "00000000");
  // Words 0 and 1 of the EPC bank are the CRC and the PC, so start 2 with count 6 covers exactly a
  // 96-bit EPC.
  EXPECT_EQ(text(IDC_EDIT_START_WORD), "2");
  EXPECT_EQ(text(IDC_EDIT_WORD_COUNT), "6");
  EXPECT_EQ(text(IDC_EDIT_DATA), "");
  EXPECT_EQ(text(IDC_STATIC_RESULT), "");
}

TEST_F(EditTagDialog, ReadingTheEpcBankShowsTheEpcWordsFromWordTwo) {
  startReader(loopback::address(101), {nearTag(kTagEpc)});
  openDialog(kTagEpcText);
  click(IDC_BUTTON_READ);
  EXPECT_EQ(text(IDC_STATIC_RESULT), "OK!!!");
  // Each word is followed by a blank, the last one too, which is why this text is not simply
  // kTagEpcText.
  EXPECT_EQ(text(IDC_EDIT_DATA), "E200 3412 B802 0110 1234 5678 ");
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_EQ(reader.session().workerIdle, 1);
  EXPECT_EQ(reader.session().accessMode, kPlainInventory) << "the worker's stop steps end the access mode";
}

// Each bank's radio reads that bank: the reserved bank's passwords, the
// TID and the EPC bank (CRC and PC first) all differ in their first words.
TEST_F(EditTagDialog, EachBankRadioReadsItsOwnBank) {
  startReader(loopback::address(225), {nearTag(kTagEpc)});
  openDialog(kTagEpcText);
  struct BankCase {
    int radio;
    uint8_t bank;
  };
  const BankCase banks[] = {{IDC_RADIO_BANK_RESERVED, sim::kReservedBank},
                            {IDC_RADIO_BANK_TID, sim::kTidBank},
                            {IDC_RADIO_BANK_EPC, sim::kEpcBank}};
  for (const BankCase& c : banks) {
    SCOPED_TRACE(int(c.bank));
    dialog->CheckDlgButton(c.radio, true);
    // Four words from word 0 take in both passwords of the reserved bank, and for the EPC bank the
    // CRC, the PC and the first two EPC words.
    setText(IDC_EDIT_START_WORD, "0");
    setText(IDC_EDIT_WORD_COUNT, "4");
    click(IDC_BUTTON_READ);
    EXPECT_EQ(text(IDC_STATIC_RESULT), "OK!!!");
    const std::vector<uint16_t> bank = tagBank(c.bank);
    // Has to stop the test here, because the next check forms begin() + 4, which is invalid for a
    // shorter bank.
    ASSERT_GE(bank.size(), 4u);
    EXPECT_EQ(text(IDC_EDIT_DATA).toStdString(), formatReadWords({bank.begin(), bank.begin() + 4}));
  }
}

TEST_F(EditTagDialog, WrittenUserWordsReadBack) {
  startReader(loopback::address(102), {nearTag(kTagEpc)});
  openDialog(kTagEpcText);
  dialog->CheckDlgButton(IDC_RADIO_BANK_USER, true);
  setText(IDC_EDIT_START_WORD, "4");
  setText(IDC_EDIT_WORD_COUNT, "99");  // a write takes its length from the data
  // Eight digits in mixed case make two words, so with start word 4 the write covers words 4 and
  // 5.
  setText(IDC_EDIT_DATA, "12ab CD34");
  click(IDC_BUTTON_WRITE);
  EXPECT_EQ(text(IDC_STATIC_RESULT), "OK!!!");
  EXPECT_EQ(text(IDC_EDIT_DATA), "12ab CD34") << "a write leaves the data field as typed";
  const std::vector<uint16_t> user = tagBank(sim::kUserBank);
  // Words 3 and 6 border the written range; their zeros show that neither the start word nor the
  // length was off by one.
  EXPECT_EQ(user.at(3), 0);
  EXPECT_EQ(user.at(4), 0x12AB);
  EXPECT_EQ(user.at(5), 0xCD34);
  EXPECT_EQ(user.at(6), 0);

  // Unlike the write, a read does take its length from this field, so the 99 has to go first.
  setText(IDC_EDIT_WORD_COUNT, "2");
  click(IDC_BUTTON_READ);
  EXPECT_EQ(text(IDC_STATIC_RESULT), "OK!!!");
  EXPECT_EQ(text(IDC_EDIT_DATA), "12AB CD34 ");
  EXPECT_TRUE(buttonsEnabled());
}

struct PasswordCase {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  const char* password;
  const char* result;
};

class EditTagPassword : public EditTagDialog, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(EditTagPassword, AWriteToALockedTagNeedsItsPassword) {
  startReader(loopback::address(GetParam().host), {nearTag(kTagEpc, kLockingPassword)});
  openDialog(kTagEpcText);
  dialog->CheckDlgButton(IDC_RADIO_BANK_USER, true);
  setText(IDC_EDIT_ACCESS_PASSWORD, GetParam().password);
  setText(IDC_EDIT_START_WORD, "0");
  setText(IDC_EDIT_DATA, "BEEF");
  click(IDC_BUTTON_WRITE);
  EXPECT_EQ(text(IDC_STATIC_RESULT), GetParam().result);
  // The memory check follows from the expected label: after "OK!!!" word 0 holds 0xBEEF, after
  // "NG!!!" it still holds its initial 0. A label that does not agree with the tag's memory fails
  // the test.
  const bool written = std::string(GetParam().result) == "OK!!!";
  EXPECT_EQ(tagBank(sim::kUserBank).at(0), written ? 0xBEEF : 0);
  EXPECT_TRUE(buttonsEnabled());
}

// The last argument turns each case's name into the suffix of its test name, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Passwords, EditTagPassword,
                         ::testing::Values(PasswordCase{"Right", 110, "12345678", "OK!!!"},
                                           PasswordCase{"Wrong", 111, "11111111", "NG!!!"},
                                           PasswordCase{"None", 112, "00000000", "NG!!!"},
                                           // An empty field is access password 0: tried, and refused by the tag.
                                           PasswordCase{"Empty", 181, "", "NG!!!"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tag in the field differs from the target only in its last word, 5678 against 9999, so a
// comparison of the leading words alone would wrongly find it.
TEST_F(EditTagDialog, NoAnsweringTagShowsNgAfterTheWaitWithAnEmptyDataField) {
  startReader(loopback::address(103), {nearTag(kTagEpc)});
  openDialog("E200 3412 B802 0110 1234 9999");
  // Put there so that the empty field checked below proves that the read cleared it.
  setText(IDC_EDIT_DATA, "left over");
  click(IDC_BUTTON_READ);
  EXPECT_EQ(text(IDC_STATIC_RESULT), "NG!!!");
  EXPECT_EQ(text(IDC_EDIT_DATA), "");
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_EQ(reader.session().workerIdle, 1);
  // One DISABLE_ROSPEC comes from the inventory in startReader(), the other from the access
  // itself.
  EXPECT_EQ(reader.simulator().received().ofType(llrp::msg::DISABLE_ROSPEC).size(), 2u)
      << "the access inventory was stopped";
}

struct FailingOperation {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  const char* fault;
  const char* boxText;
  const char* logLine;
  // How many ADD_ACCESSSPEC messages reach the reader up to the refusal: 0 when the step before it
  // is refused, 1 when that message or a later one is.
  size_t accessSpecsAdded;
};

class EditTagFailure : public EditTagDialog, public ::testing::WithParamInterface<FailingOperation> {};

TEST_P(EditTagFailure, ARefusedOperationIsLoggedAndShownBeforeNgAndNoInventoryStarts) {
  startReader(loopback::address(GetParam().host), {nearTag(kTagEpc)});
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(reader.simulator().registry(), GetParam().fault, faults, error)) << error;
  // Set only after startReader(), so connecting and the first inventory run without the fault.
  reader.simulator().setFaults(faults);
  // Taken after the first inventory, so an equal count at the end means that the access enabled
  // nothing more.
  const size_t enablesBefore = reader.simulator().received().ofType(llrp::msg::ENABLE_ROSPEC).size();
  openDialog(kTagEpcText);

  // Answers each box, noting what it said and the result label meanwhile.
  struct ShownBox {
    QString text, caption, resultLabel;
  };
  std::vector<ShownBox> shown;
  QTimer answerer;
  // The click on the read button does not return while a box is open, so the box has to be
  // answered from a timer that fires inside the box's own event loop.
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    // The label must be noted before the OK click: once the box closes, the dialog goes on and
    // replaces "Reading!!!" with "NG!!!".
    shown.push_back({box->text(), box->windowTitle(), text(IDC_STATIC_RESULT)});
    box->button(QMessageBox::Ok)->click();
  });
  answerer.start(5);
  click(IDC_BUTTON_READ);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, GetParam().boxText);
  EXPECT_EQ(shown[0].caption, "RFIDデモアプリ");
  EXPECT_EQ(shown[0].resultLabel, "Reading!!!") << "the box comes before NG!!!";
  EXPECT_EQ(text(IDC_STATIC_RESULT), "NG!!!");
  EXPECT_TRUE(reader.logged(GetParam().logLine));
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_EQ(reader.simulator().received().ofType(llrp::msg::ADD_ACCESSSPEC).size(), GetParam().accessSpecsAdded);
  EXPECT_EQ(reader.simulator().received().ofType(llrp::msg::ENABLE_ROSPEC).size(), enablesBefore)
      << "no access inventory";
  EXPECT_EQ(reader.session().accessMode, kPlainInventory);
}

// The counts show the order of the steps: old specs are deleted first, then the new one is added,
// then enabled. A refused delete therefore leaves 0 added specs, a refused enable 1.
INSTANTIATE_TEST_SUITE_P(
    Operations, EditTagFailure,
    ::testing::Values(FailingOperation{"DeleteAllAccessSpecs", 120, "status:DELETE_ACCESSSPEC:M_ParameterError",
                                       "deleteAllAccessSpecsエラー", "deleteAllAccessSpecs error\r\n", 0},
                      FailingOperation{"AddAccessSpec", 121, "status:ADD_ACCESSSPEC:M_ParameterError",
                                       "addReadAccessSpecエラー", "addReadAccessSpec error\r\n", 1},
                      FailingOperation{"EnableAccessSpec", 122, "status:ENABLE_ACCESSSPEC:M_ParameterError",
                                       "enableAccessSpecエラー", "enableAccessSpec error\r\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The refused message is ADD_ACCESSSPEC, as in the read case above, but the box and the log line
// must name the write operation.
TEST_F(EditTagDialog, ARefusedWriteAccessSpecShowsItsOwnText) {
  startReader(loopback::address(104), {nearTag(kTagEpc)});
  sim::Faults faults;
  std::string error;
  ASSERT_TRUE(sim::parseFault(reader.simulator().registry(), "status:ADD_ACCESSSPEC:M_ParameterError", faults, error));
  reader.simulator().setFaults(faults);
  openDialog(kTagEpcText);
  setText(IDC_EDIT_DATA, "BEEF");
  // Must exist before the click, which returns only after the box has been answered.
  ui::testing::MessageBoxAnswerer answerer;
  click(IDC_BUTTON_WRITE);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, "addWriteAccessSpecエラー");
  EXPECT_TRUE(reader.logged("addWriteAccessSpec error\r\n"));
  EXPECT_EQ(text(IDC_STATIC_RESULT), "NG!!!");
}

struct RefusedField {
  const char* name;
  int host;  // the reader listens on loopback::address(host)
  int button;
  int field;
  QString text;
  const char* boxText;
};

// Found by googletest when it prints a parameter; without it the struct would be shown as raw
// bytes, with pointer values that change from run to run.
void PrintTo(const RefusedField& c, std::ostream* os) { *os << c.name; }

class EditTagRefusedField : public EditTagDialog, public ::testing::WithParamInterface<RefusedField> {};

TEST_P(EditTagRefusedField, IsSaidInABoxNamingTheFieldAndTheReaderIsLeftUntouched) {
  const RefusedField& c = GetParam();
  startReader(loopback::address(c.host), {nearTag(kTagEpc)});
  openDialog(kTagEpcText);
  dialog->CheckDlgButton(IDC_RADIO_BANK_USER, true);
  // Start word and data are made valid first and the case's own text is set last, so the field
  // under test is the only one that can be refused.
  setText(IDC_EDIT_START_WORD, "0");
  setText(IDC_EDIT_DATA, "BEEF");
  setText(c.field, c.text);
  const size_t sentBefore = reader.simulator().received().count();
  std::vector<std::vector<uint16_t>> banksBefore;
  // Banks 0 to 3 are all the memory banks a Gen2 tag has, so a write to a wrong bank would show as
  // well.
  for (uint8_t bank = 0; bank <= 3; ++bank) banksBefore.push_back(tagBank(bank));

  ui::testing::MessageBoxAnswerer answerer;
  click(c.button);
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].text, c.boxText);
  EXPECT_EQ(answerer.boxes()[0].caption, "RFIDデモアプリ");
  EXPECT_EQ(text(IDC_STATIC_RESULT), "") << "no access was tried";
  EXPECT_EQ(text(c.field), c.text) << "the field keeps what was typed";
  EXPECT_TRUE(buttonsEnabled());
  EXPECT_EQ(reader.simulator().received().count(), sentBefore) << "nothing was sent to the reader";
  EXPECT_TRUE(reader.simulator().received().ofType(llrp::msg::ADD_ACCESSSPEC).empty());
  for (uint8_t bank = 0; bank <= 3; ++bank) EXPECT_EQ(tagBank(bank), banksBefore[bank]) << "bank " << int(bank);
}

const char* const kDataRule = "データには16進数を4桁で1ワードとして、1～64ワード入力してください。";
const char* const kStartWordRule = "開始 WORDには0～65535の数を入力してください。";
const char* const kWordCountRule = "WORD 数には0～65535の数を入力してください。";
const char* const kPasswordRule = "アクセスパスワードには16進数を8桁以内で入力してください。";

// Each text breaks one rule only: "12G4" has the right length, "BEEF 12" leaves two digits over,
// and 260 digits make 65 words, one above the limit. Cut to 16 bits, 65538 would become start word
// 2 and 65536 a count of 0, so both would pass if the range were checked after the conversion.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditTagRefusedField,
    ::testing::Values(
        RefusedField{"DataWithALetterG", 170, IDC_BUTTON_WRITE, IDC_EDIT_DATA, "12G4", kDataRule},
        RefusedField{"DataWithTrailingDigits", 171, IDC_BUTTON_WRITE, IDC_EDIT_DATA, "BEEF 12", kDataRule},
        RefusedField{"EmptyData", 172, IDC_BUTTON_WRITE, IDC_EDIT_DATA, "", kDataRule},
        RefusedField{"DataOf65Words", 173, IDC_BUTTON_WRITE, IDC_EDIT_DATA, QString(260, '1'), kDataRule},
        RefusedField{"StartWordBeyond16Bits", 174, IDC_BUTTON_WRITE, IDC_EDIT_START_WORD, "65538", kStartWordRule},
        RefusedField{"EmptyStartWord", 175, IDC_BUTTON_WRITE, IDC_EDIT_START_WORD, "", kStartWordRule},
        RefusedField{"EmptyStartWordOfARead", 176, IDC_BUTTON_READ, IDC_EDIT_START_WORD, "", kStartWordRule},
        RefusedField{"EmptyWordCount", 177, IDC_BUTTON_READ, IDC_EDIT_WORD_COUNT, "", kWordCountRule},
        RefusedField{"WordCountBeyond16Bits", 178, IDC_BUTTON_READ, IDC_EDIT_WORD_COUNT, "65536", kWordCountRule},
        RefusedField{"PasswordOfNineDigits", 179, IDC_BUTTON_WRITE, IDC_EDIT_ACCESS_PASSWORD, "1234 56789",
                     kPasswordRule},
        RefusedField{"PasswordWithALetterX", 180, IDC_BUTTON_READ, IDC_EDIT_ACCESS_PASSWORD, "0x12", kPasswordRule}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTagDialog, APasswordTypedInGroupsAndLowerCaseDataWriteAsTyped) {
  startReader(loopback::address(182), {nearTag(kTagEpc, kLockingPassword)});
  openDialog(kTagEpcText);
  dialog->CheckDlgButton(IDC_RADIO_BANK_USER, true);
  // The blank is not counted as a digit: this is the eight-digit password 12345678, whereas "1234
  // 56789" above is refused for its nine digits.
  setText(IDC_EDIT_ACCESS_PASSWORD, "1234 5678");
  setText(IDC_EDIT_START_WORD, "1");
  setText(IDC_EDIT_DATA, "beef 00c0");
  click(IDC_BUTTON_WRITE);
  EXPECT_EQ(text(IDC_STATIC_RESULT), "OK!!!");
  EXPECT_EQ(tagBank(sim::kUserBank).at(1), 0xBEEF);
  EXPECT_EQ(tagBank(sim::kUserBank).at(2), 0x00C0);
}

TEST_F(EditTagDialog, DoModalRunsUntilBackAndEachOpeningStartsFromTheInitialValues) {
  for (int opening = 0; opening < 2; ++opening) {
    CEditTagDlg modal;
    modal.SetTargetEpc(kTagEpcText);
    // Queued before DoModal() blocks, so it runs inside the modal loop; without it nothing would
    // close the dialog.
    QTimer::singleShot(0, ui::qtWindow(modal), [&] {
      EXPECT_EQ(modal.GetDlgItemText(IDC_EDIT_START_WORD), "2");
      // Changes the value so that the second round, with a new dialog object, would show a 7 if
      // the setting were kept outside the object.
      ui::qtItem<QLineEdit>(modal, IDC_EDIT_START_WORD)->setText("7");
      ui::qtItem<QPushButton>(modal, IDOK)->click();
    });
    EXPECT_EQ(modal.DoModal(), IDOK);
  }
}

}  // namespace
