// The report-view list: cells on demand for the rows on screen, columns,
// sorting by a comparison of the caller's own, selection, header clicks and
// double-clicks.
#include "ui/report_list_qt.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// Cell text "r<row>c<column>" for any number of rows; counts the cells asked for.
class CountingRows : public ui::ReportRows {
 public:
  // The counter stays with the test and is reached by pointer, because the rows object itself is
  // handed over to the list. The pointer also lets the const cell() count.
  CountingRows(int rows, long* cellCalls) : rows_(rows), cellCalls_(cellCalls) {}
  int rowCount() const override { return rows_; }
  std::string cell(int row, int column) const override {
    ++*cellCalls_;
    return "r" + std::to_string(row) + "c" + std::to_string(column);
  }

 private:
  int rows_;
  long* cellCalls_;
};

// Column 0 holds the given values as text.
class ValueRows : public ui::ReportRows {
 public:
  explicit ValueRows(std::vector<int> values) : values_(std::move(values)) {}
  int rowCount() const override { return int(values_.size()); }
  std::string cell(int row, int column) const override {
    return column == 0 ? std::to_string(values_[size_t(row)]) : "x";
  }
  int value(int row) const { return values_[size_t(row)]; }

 private:
  std::vector<int> values_;
};

// Each test starts with an unshown list of two columns at a fixed size. showValues() fills column
// 0, and column0() reads it back in the order shown, so a sort can be checked without drawing
// anything.
class ReportList : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.insertColumn("No", 60);
    list_.insertColumn("RSSI", 100, ui::ColumnAlignment::Right);
    list_.resize(400, 300);
  }

  // Shows values in column 0 and returns a comparison of them, largest first.
  std::function<int(int, int)> showValues(std::vector<int> values) {
    auto rows = std::make_unique<ValueRows>(std::move(values));
    // Taken before the move, which leaves rows empty. The list owns the object from then on, so
    // the returned comparison may be used only while these values are the ones shown.
    const ValueRows* source = rows.get();
    list_.setRows(std::move(rows));
    // The arguments are source rows, not positions on screen. For values 5 and 9 the result is 9 -
    // 5 = 4, positive, so the 9 goes first; equal values give 0.
    return [source](int a, int b) { return source->value(b) - source->value(a); };
  }

  QStringList column0() const {
    QStringList cells;
    for (int row = 0; row < list_.rowCount(); ++row) cells << QString::fromStdString(list_.cellText(row, 0));
    return cells;
  }

  ui::QtReportList list_{nullptr};
};

TEST_F(ReportList, AsksOnlyForTheCellsOfTheRowsOnScreen) {
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  long cellCalls = 0;
  list_.setRows(std::make_unique<CountingRows>(100000, &cellCalls));
  // Drawing happens some time after setRows, so the test waits for the first cell to be asked for
  // instead of counting at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cellCalls > 0; }, 10000)) << "the rows on screen are drawn";
  // Lets pending paint events run, so that the count covers them too.
  QCoreApplication::processEvents();
  EXPECT_EQ(list_.rowCount(), 100000);
  // 300 pixels show a few dozen rows of two columns; a view that walked the
  // rows would ask for 200,000 cells.
  EXPECT_LT(cellCalls, 2000);
  // A row far off the screen can still be read directly.
  EXPECT_EQ(list_.cellText(99999, 1), "r99999c1");
}

TEST_F(ReportList, ColumnsHaveTheirHeaderWidthAndAlignment) {
  EXPECT_EQ(list_.model()->columnCount(), 2);
  EXPECT_EQ(list_.model()->headerData(1, Qt::Horizontal).toString(), "RSSI");
  EXPECT_EQ(list_.columnWidth(0), 60);
  EXPECT_EQ(list_.columnWidth(1), 100);
  showValues({1});
  // Alignment is a property of cells here, so a row has to exist before it can be asked for.
  const int alignment = list_.model()->index(0, 1).data(Qt::TextAlignmentRole).toInt();
  EXPECT_TRUE(alignment & Qt::AlignRight);
  // The result is the new column's index: 2, after "No" and "RSSI".
  EXPECT_EQ(list_.insertColumn("回数", 100), 2);
}

TEST_F(ReportList, SortsByTheCallersComparisonAndARebuildRestoresTheSourceOrder) {
  const auto largestFirst = showValues({5, 3, 9, 1, 3});
  list_.sortRows(largestFirst);
  EXPECT_EQ(column0(), QStringList({"9", "5", "3", "3", "1"}));
  // The 9 now on top was the third value given, source row 2.
  EXPECT_EQ(list_.sourceRow(0), 2);
  // The list is already sorted at this point. The reversed comparison still gives 1 3 3 5 9
  // because it is handed source rows, not the positions left by the first sort.
  list_.sortRows([&](int a, int b) { return -largestFirst(a, b); });
  EXPECT_EQ(column0(), QStringList({"1", "3", "3", "5", "9"}));

  showValues({5, 3, 9});
  EXPECT_EQ(column0(), QStringList({"5", "3", "9"}));
}

TEST_F(ReportList, SelectedRowsTravelWithTheSortAndARebuildDropsThem) {
  const auto largestFirst = showValues({5, 3, 9, 1});
  EXPECT_EQ(list_.firstSelectedRow(), -1);
  // Select adds to what is already selected, so after the second call rows 1 and 3 are both
  // selected; Rows widens each to the full row.
  list_.selectionModel()->select(list_.model()->index(1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list_.selectionModel()->select(list_.model()->index(3, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(list_.firstSelectedRow(), 1);
  list_.sortRows(largestFirst);  // 9 5 3 1: the "3" and the "1" are rows 2 and 3
  EXPECT_EQ(list_.firstSelectedRow(), 2);
  EXPECT_EQ(list_.cellText(list_.firstSelectedRow(), 0), "3");

  // The same values again: the selection goes with the rebuild, even where the contents do not
  // differ.
  showValues({5, 3, 9, 1});
  EXPECT_EQ(list_.firstSelectedRow(), -1);
}

TEST_F(ReportList, DeleteAllRowsEmptiesTheList) {
  showValues({1, 2});
  list_.deleteAllRows();
  EXPECT_EQ(list_.rowCount(), 0);
  // A cell of a row that is not there reads as an empty string.
  EXPECT_EQ(list_.cellText(0, 0), "");
  list_.sortRows([](int, int) { return 0; });
  EXPECT_EQ(list_.rowCount(), 0);
}

TEST_F(ReportList, HeaderClicksAndDoubleClicksReachTheirHandlers) {
  showValues({5, 3});
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  std::vector<int> clickedColumns;
  int doubleClicks = 0;
  list_.setHeaderClickHandler([&](int column) { clickedColumns.push_back(column); });
  list_.setDoubleClickHandler([&] { ++doubleClicks; });

  QHeaderView* header = list_.horizontalHeader();
  // Ten pixels into column 1 keeps the click off the section's edge, where the header would take
  // it as the start of a resize.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
  EXPECT_EQ(clickedColumns, std::vector<int>{1});

  const QPoint onRow = list_.visualRect(list_.model()->index(1, 0)).center();
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, onRow);
  EXPECT_EQ(doubleClicks, 1);
  // Two rows fill only the top of a list 300 pixels high, so a point five pixels above the bottom
  // lies on no row.
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, QPoint(20, list_.viewport()->height() - 5));
  EXPECT_EQ(doubleClicks, 2) << "below the rows too";
}

}  // namespace
