// The report-view list over ReportModel.
#include "ui/report_list_qt.h"

#include "ui/qt_text.h"

#include <QFontInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include <algorithm>

namespace ui {

namespace {

// Carries out the list interface by handing columns, rows and sorting to a ReportModel, and keeps
// here what belongs to the view: row height, selection and the two handlers. Row numbers passed in
// are rows on screen, which the model turns into source rows. The row height is worked out at
// construction, in showWholeRows and on a font change.
constexpr int kRowPadding = 4;  // pixels a row adds to the height of its text
constexpr int kTightRowPadding = 3;  // pixels a row adds to the font's em in showWholeRows

}  // namespace

QtReportList::QtReportList(QWidget* parent) : QTableView(parent), model_(new ReportModel(this)) {
  setModel(model_);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);  // one height for all rows: no per-row sizing
  fitRowHeightToFont();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideRight);
  // With Qt's own sorting off, a header click only reports its column; the order changes when
  // sortRows is called.
  setSortingEnabled(false);
  QHeaderView* columns = horizontalHeader();
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  columns->setStretchLastSection(false);
  columns->setSectionsMovable(false);
  columns->setSectionsClickable(true);
  columns->setHighlightSections(false);
  connect(columns, &QHeaderView::sectionClicked, this, [this](int column) {
    if (headerClicked_) headerClicked_(column);
  });
}

int QtReportList::insertColumn(std::string_view header, int widthPixels, ColumnAlignment alignment) {
  const int index =
      model_->appendColumn(qtText(header), alignment == ColumnAlignment::Right ? Qt::AlignRight : Qt::AlignLeft);
  // The width comes after the model has announced the column, because the header has no section to
  // size before that.
  setColumnWidth(index, widthPixels);
  return index;
}

std::string QtReportList::columnHeader(int column) const {
  return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
}

void QtReportList::setRows(std::unique_ptr<const ReportRows> rows) { model_->setRows(std::move(rows)); }

void QtReportList::deleteAllRows() { model_->setRows(nullptr); }

int QtReportList::rowCount() const { return model_->rowCount(); }

std::string QtReportList::cellText(int row, int column) const { return model_->cellText(row, column).toStdString(); }

int QtReportList::sourceRow(int row) const {
  // The range is checked here because the model indexes its order without a check once the rows
  // are sorted.
  return row >= 0 && row < rowCount() ? model_->sourceRow(row) : -1;
}

int QtReportList::firstSelectedRow() const {
  int first = -1;
  // Ranges come in no promised order, so all are compared: tops 7 and 2 give 2, and no selection
  // leaves -1.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (first < 0 || range.top() < first) first = range.top();
  }
  return first;
}

void QtReportList::sortRows(const std::function<int(int rowA, int rowB)>& compare) { model_->sortRows(compare); }

void QtReportList::setHeaderClickHandler(std::function<void(int column)> handler) {
  headerClicked_ = std::move(handler);
}

void QtReportList::setDoubleClickHandler(std::function<void()> handler) { doubleClicked_ = std::move(handler); }

void QtReportList::showWholeRows(int rows) {
  wholeRows_ = rows;
  fitRowHeightToFont();
}

void QtReportList::fitRowHeightToFont() {
  if (wholeRows_ <= 0) {
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    return;
  }
  const int available = height() - 2 * frameWidth() - horizontalHeader()->sizeHint().height();
  const int tightest = QFontInfo(font()).pixelSize() + kTightRowPadding;
  // The header's own minimum follows the font's line: it would undo the fit.
  verticalHeader()->setMinimumSectionSize(tightest);
  // With 203 pixels available and 10 rows the division gives 20, leaving 3 pixels over. With 15
  // rows it gives 13, and a 12-pixel font's minimum of 15 wins, so fewer rows fit than asked.
  verticalHeader()->setDefaultSectionSize(std::max(tightest, available / wholeRows_));
}

void QtReportList::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitRowHeightToFont();
}

void QtReportList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  // The table handles the event first, so the handler runs after its reaction. The test matters
  // because calling an empty std::function throws.
  if (event->button() == Qt::LeftButton && doubleClicked_) doubleClicked_();
}

}  // namespace ui
