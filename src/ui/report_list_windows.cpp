// The virtual ListView: cells through LVN_GETDISPINFOW, the order a
// permutation of the source's rows, the selection carried through a sort.
#include "ui/report_list_windows.h"

#include "settings/windows_text.h"
#include "ui/window_scale_windows.h"

#include <algorithm>

namespace ui {

namespace {

using settings::windows::toUtf8;
using settings::windows::toWide;

constexpr int kTightRowPadding = 3;  // pixels a row adds to the font's em in showWholeRows

}  // namespace

Win32ReportList::Win32ReportList(HWND list) : list_(list) {
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
}

int Win32ReportList::insertColumn(std::string_view header, int widthPixels, ColumnAlignment alignment) {
  std::wstring text = toWide(std::string(header));
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  column.fmt = alignment == ColumnAlignment::Right ? LVCFMT_RIGHT : LVCFMT_LEFT;
  column.cx = scaledForWindow(list_, widthPixels);
  column.pszText = text.data();
  const HWND headerControl = ListView_GetHeader(list_);
  const int index = headerControl != nullptr ? Header_GetItemCount(headerControl) : 0;
  column.iSubItem = index;
  return static_cast<int>(::SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(&column)));
}

std::string Win32ReportList::columnHeader(int column) const {
  wchar_t text[256] = {};
  LVCOLUMNW query{};
  query.mask = LVCF_TEXT;
  query.pszText = text;
  query.cchTextMax = static_cast<int>(std::size(text));
  if (!::SendMessageW(list_, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&query))) return {};
  return toUtf8(query.pszText);
}

void Win32ReportList::setRows(std::unique_ptr<const ReportRows> rows) {
  rows_ = std::move(rows);
  order_.clear();
  // The selection and the focus go. A state change of all rows (-1) visits
  // every row in Wine's list, so it is asked only where there is a
  // selection; the focus is one row's.
  if (ListView_GetSelectedCount(list_) > 0) ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
  const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
  if (focused >= 0) ListView_SetItemState(list_, focused, 0, LVIS_FOCUSED);
  // One call for any number of rows: the list asks for the cells it shows.
  ListView_SetItemCountEx(list_, rows_ != nullptr ? rows_->rowCount() : 0, 0);
}

void Win32ReportList::deleteAllRows() { setRows(nullptr); }

int Win32ReportList::rowCount() const { return ListView_GetItemCount(list_); }

std::string Win32ReportList::cellText(int row, int column) const {
  if (rows_ == nullptr || row < 0 || row >= rows_->rowCount()) return {};
  return rows_->cell(rowOrder(row), column);
}

int Win32ReportList::sourceRow(int row) const {
  return rows_ != nullptr && row >= 0 && row < rows_->rowCount() ? rowOrder(row) : -1;
}

int Win32ReportList::firstSelectedRow() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }

void Win32ReportList::sortRows(const std::function<int(int rowA, int rowB)>& compare) {
  const int count = rows_ != nullptr ? rows_->rowCount() : 0;
  if (count < 2) return;
  std::vector<int> newOrder(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) newOrder[static_cast<size_t>(row)] = rowOrder(row);
  std::stable_sort(newOrder.begin(), newOrder.end(), [&](int a, int b) { return compare(a, b) < 0; });

  // The selected and the focused rows travel with their source rows.
  std::vector<int> selectedSources;
  for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
    selectedSources.push_back(rowOrder(row));
  const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
  const int focusedSource = focused >= 0 ? rowOrder(focused) : -1;
  order_ = std::move(newOrder);
  std::vector<int> rowOfSource(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) rowOfSource[static_cast<size_t>(order_[static_cast<size_t>(row)])] = row;

  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  for (const int source : selectedSources)
    ListView_SetItemState(list_, rowOfSource[static_cast<size_t>(source)], LVIS_SELECTED, LVIS_SELECTED);
  if (focusedSource >= 0)
    ListView_SetItemState(list_, rowOfSource[static_cast<size_t>(focusedSource)], LVIS_FOCUSED, LVIS_FOCUSED);
  ::InvalidateRect(list_, nullptr, FALSE);
}

void Win32ReportList::showWholeRows(int rows) {
  wholeRows_ = rows;
  fitRowHeight();
}

void Win32ReportList::fontChanged() {
  if (wholeRows_ > 0) fitRowHeight();
}

// A ListView's rows are as tall as its font's line or its small images,
// whichever is taller, with a padding of its own: an image list of images
// one pixel wide sets the height, corrected by the height a row then has.
void Win32ReportList::fitRowHeight() {
  if (wholeRows_ <= 0) return;
  const HDC context = ::GetDC(list_);
  const HGDIOBJ before = ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(list_, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(context, &metrics);
  ::SelectObject(context, before);
  ::ReleaseDC(list_, context);
  RECT client{};
  ::GetClientRect(list_, &client);
  RECT headerRect{};
  if (const HWND header = ListView_GetHeader(list_)) ::GetWindowRect(header, &headerRect);
  const int available = (client.bottom - client.top) - (headerRect.bottom - headerRect.top);
  const int tightest = metrics.tmHeight - metrics.tmInternalLeading + kTightRowPadding;
  const int wanted = std::max(tightest, available / wholeRows_);
  setSpacerHeight(wanted);
  const int shown = rowHeight();
  if (shown > wanted) setSpacerHeight(std::max(1, wanted - (shown - wanted)));
}

void Win32ReportList::setSpacerHeight(int height) {
  const HIMAGELIST spacer = ImageList_Create(1, height, ILC_COLOR, 1, 0);
  const HIMAGELIST previous = ListView_SetImageList(list_, spacer, LVSIL_SMALL);
  if (previous != nullptr) ImageList_Destroy(previous);
}

// The height of a row as the list lays it out; a list without rows gets one
// for the measure.
int Win32ReportList::rowHeight() const {
  const int count = ListView_GetItemCount(list_);
  if (count == 0) ListView_SetItemCountEx(list_, 1, LVSICF_NOINVALIDATEALL);
  RECT row{};
  const bool measured = ListView_GetItemRect(list_, 0, &row, LVIR_BOUNDS);
  if (count == 0) ListView_SetItemCountEx(list_, 0, LVSICF_NOINVALIDATEALL);
  return measured ? row.bottom - row.top : 0;
}

void Win32ReportList::setHeaderClickHandler(std::function<void(int column)> handler) {
  headerClicked_ = std::move(handler);
}

void Win32ReportList::setDoubleClickHandler(std::function<void()> handler) { doubleClicked_ = std::move(handler); }

bool Win32ReportList::notify(const NMHDR& header) {
  if (header.hwndFrom != list_) return false;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& shown = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
      if ((shown.item.mask & LVIF_TEXT) && shown.item.pszText != nullptr && shown.item.cchTextMax > 0) {
        const std::wstring cell = toWide(cellText(shown.item.iItem, shown.item.iSubItem));
        ::lstrcpynW(shown.item.pszText, cell.c_str(), shown.item.cchTextMax);
      }
      return true;
    }
    case LVN_COLUMNCLICK:
      if (headerClicked_) headerClicked_(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
      return true;
    case LVN_ODFINDITEMW:
      // Typing a row's first letters finds nothing: the rows are not text
      // the list holds.
      ::SetWindowLongPtrW(::GetParent(list_), DWLP_MSGRESULT, -1);
      return true;
    case NM_DBLCLK:
      if (doubleClicked_) doubleClicked_();
      return true;
    default:
      return false;
  }
}

}  // namespace ui
