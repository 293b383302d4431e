/*
 * Wraps a Win32 report-mode list view that holds no rows itself. The owner states only the row
 * count, through Reset or Appended. While drawing, the control asks OnNotify for each visible
 * cell's text, each row's hint and each row's text and background colours, and OnNotify answers
 * from the callbacks given at construction or through the setters. count_ is the bound these
 * share: a row index from the control or the owner is checked against it before a callback runs or
 * a state is set. SetCoveredBottom subclasses the control so that its lowest pixels count as
 * frame, which shrinks the area the rows and scroll bar use.
 */
#include "ui_win32/ResultListView.h"

#include <commctrl.h>

#include <algorithm>
#include <limits>

#include "platform/WideText_win32.h"

namespace brevinor::win32 {
namespace {

// Copies text into a buffer the list view lends, cut to fit, always terminated.
void CopyInto(const std::wstring& text, wchar_t* buffer, int capacity) {
    // A null buffer or a capacity of zero or less writes nothing; a capacity of 1 writes only the
    // terminator.
    if (buffer == nullptr || capacity <= 0) return;
    // One element is kept for the terminator, so at most capacity - 1 characters are copied: with
    // capacity 5, "abcdefg" becomes "abcd".
    const std::size_t room = static_cast<std::size_t>(capacity) - 1;
    const std::size_t length = std::min(text.size(), room);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = L'\0';
}

// The list view's item calls take int, so counts and rows beyond INT_MAX are held at INT_MAX
// instead of wrapping to a negative value.
int ClampToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

}  // namespace

// columns_ takes the header count. It later bounds the subitem index accepted in LVN_GETDISPINFOW
// and the widths applied by SetColumnWidths.
ResultListView::ResultListView(HWND parent, int controlId, const std::vector<std::string>& headers,
                               CellText cellText, RowColour rowColour, RowHint rowHint)
    : cellText_(std::move(cellText)), rowColour_(std::move(rowColour)), rowHint_(std::move(rowHint)),
      columns_(headers.size()) {
    // The control is made at zero size. LVS_OWNERDATA makes it virtual, so it stores no item text
    // and sends LVN_GETDISPINFOW for each cell it draws.
    list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0,
                              0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                              ::GetModuleHandleW(nullptr), nullptr);
    // LVS_EX_INFOTIP makes the control send LVN_GETINFOTIPW, which OnNotify answers from rowHint_.
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER |
                                                 LVS_EX_INFOTIP);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // The wide copy must live until ListView_InsertColumn returns, since pszText points into
        // it. Each column starts 90 pixels wide until SetColumnWidths changes it.
        std::wstring text = Widen(headers[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.cx = 90;
        column.pszText = text.data();
        column.iSubItem = static_cast<int>(i);
        ListView_InsertColumn(list_, static_cast<int>(i), &column);
    }
}

// Only the image list is freed here; this object does not destroy the list window itself.
ResultListView::~ResultListView() {
    if (rowHeightImages_ != nullptr) ImageList_Destroy(rowHeightImages_);
}

void ResultListView::SetColumnWidths(const std::vector<int>& widths) {
    // Widths beyond the column count are ignored, and columns without a width keep their current
    // one.
    for (std::size_t i = 0; i < columns_ && i < widths.size(); ++i) {
        ListView_SetColumnWidth(list_, static_cast<int>(i), widths[i]);
    }
}

void ResultListView::SetRowHeight(int pixels) {
    // An image list one pixel wide and pixels tall: the rows take its height, and the
    // first column loses no room to an icon.
    HIMAGELIST images = ImageList_Create(1, std::max(pixels, 1), ILC_COLOR, 1, 0);
    // If the image list cannot be made, the previous one, and with it the previous row height,
    // stays in place.
    if (images == nullptr) return;
    ListView_SetImageList(list_, images, LVSIL_SMALL);
    // The old list is destroyed only after the new one has replaced it in the control, so the
    // control is not left holding a freed list.
    if (rowHeightImages_ != nullptr) ImageList_Destroy(rowHeightImages_);
    rowHeightImages_ = images;
}

void ResultListView::Reset(std::size_t count) {
    // count_ is set before the control learns the new count, because the control may at once ask
    // OnNotify for cells of the new rows.
    count_ = count;
    // Index -1 applies to every item, so no row stays selected or focused from the previous rows.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, ClampToInt(count), 0);
    // The list scrolls back to row 0 only when a row 0 exists.
    if (count != 0) ListView_EnsureVisible(list_, 0, FALSE);
    ::InvalidateRect(list_, nullptr, TRUE);
}

void ResultListView::Appended(std::size_t count) {
    count_ = count;
    // These flags keep the scroll position and avoid redrawing rows already shown; only the larger
    // count is reported.
    ListView_SetItemCountEx(list_, ClampToInt(count), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void ResultListView::Invalidate() { ::InvalidateRect(list_, nullptr, TRUE); }

std::optional<std::size_t> ResultListView::CurrentRow() const {
    const int row = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    // The focused index can lie at or beyond count_ when the control and count_ disagree; such a
    // row reads as nothing.
    if (row < 0 || static_cast<std::size_t>(row) >= count_) return std::nullopt;
    return static_cast<std::size_t>(row);
}

void ResultListView::SetCurrentRow(std::size_t row) {
    // A row at or beyond count_ is ignored, and the selection stays as it was.
    if (row >= count_) return;
    const int item = ClampToInt(row);
    // This clears every row's selection but not the focus; the next call moves the focus to item.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(list_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list_, item);
    ListView_EnsureVisible(list_, item, FALSE);
}

void ResultListView::SelectRows(const std::vector<std::size_t>& rows, std::optional<std::size_t> current) {
    // Everything is cleared first, so rows not listed end up unselected, and when current is
    // nothing no row keeps the focus.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // When rows has as many entries as there are rows, it is taken as all of them and set with one
    // message: with 3 rows and rows {0,1,2}, one call selects all.
    if (rows.size() == count_ && count_ != 0) {
        ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);  // every row: one message
    } else {
        for (const std::size_t row : rows) {
            if (row < count_) ListView_SetItemState(list_, ClampToInt(row), LVIS_SELECTED, LVIS_SELECTED);
        }
    }
    // An out-of-range current is skipped without error.
    if (!current || *current >= count_) return;
    const int item = ClampToInt(*current);
    ListView_SetItemState(list_, item, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_SetSelectionMark(list_, item);
    ListView_EnsureVisible(list_, item, FALSE);
}

void ResultListView::SetCoveredBottom(int pixels) {
    // The subclass is installed only when the value first goes from zero to a positive height, and
    // it stays installed afterwards; with coveredBottom_ at 0 it takes nothing away.
    if (coveredBottom_ == 0 && pixels > 0) ::SetWindowSubclass(list_, &ResultListView::FrameProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // A negative value counts as 0.
    coveredBottom_ = std::max(pixels, 0);
    // The frame is measured again: the rows' area ends above the covered part.
    ::SetWindowPos(list_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

LRESULT CALLBACK ResultListView::FrameProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
    // data is the ResultListView passed to SetWindowSubclass, so the handler reads the current
    // value of coveredBottom_.
    const auto* self = reinterpret_cast<const ResultListView*>(data);
    switch (message) {
        case WM_NCCALCSIZE: {
            // The covered part becomes frame, as the border is: the list lays out its rows
            // and its scroll bar in what is left.
            const LRESULT result = ::DefSubclassProc(list, message, wParam, lParam);
            // When wParam is nonzero, the proposed client rectangle is the first one in
            // NCCALCSIZE_PARAMS; otherwise lParam points at a single RECT. The default handler has
            // already taken the border off it.
            RECT& client = wParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : *reinterpret_cast<RECT*>(lParam);
            // The bottom never rises above the top: covering 300 pixels of a 200-pixel client area
            // leaves an empty rectangle rather than an inverted one.
            client.bottom = std::max(client.top, client.bottom - self->coveredBottom_);
            return result;
        }
        case WM_NCPAINT: {
            // The default frame is painted first, and the strip is painted over it.
            const LRESULT result = ::DefSubclassProc(list, message, wParam, lParam);
            // The covered part is filled as the rows' background, so what shows of it below
            // the covering control looks like the empty end of the list.
            RECT window{};
            RECT client{};
            ::GetWindowRect(list, &window);
            ::GetClientRect(list, &client);
            POINT origin{0, 0};
            ::ClientToScreen(list, &origin);
            // left is the border width, found from where the client origin lies inside the window
            // rectangle; top is the client bottom in window coordinates, where the covered strip
            // begins.
            const int left = origin.x - window.left;
            const int top = origin.y - window.top + client.bottom;
            // The strip spans from border to border, and the bottom border is taken to be as wide
            // as the left one.
            RECT strip{left, top, window.right - window.left - left, window.bottom - window.top - left};
            // Nothing is painted when no covered part remains.
            if (strip.bottom > strip.top) {
                if (HDC dc = ::GetWindowDC(list)) {
                    ::FillRect(dc, &strip, ::GetSysColorBrush(COLOR_WINDOW));
                    ::ReleaseDC(list, dc);
                }
            }
            return result;
        }
        // The subclass is removed as the window is destroyed; the message still goes on to the
        // default handler below.
        case WM_NCDESTROY: ::RemoveWindowSubclass(list, &ResultListView::FrameProc, 1); break;
        default: break;
    }
    return ::DefSubclassProc(list, message, wParam, lParam);
}

std::vector<std::size_t> ResultListView::SelectedRows() const {
    std::vector<std::size_t> rows;
    int item = -1;
    while ((item = ListView_GetNextItem(list_, item, LVNI_SELECTED)) >= 0) {
        // Items at or beyond count_ are dropped, and the sort makes the result ascending whatever
        // order the control gives them in.
        if (static_cast<std::size_t>(item) < count_) rows.push_back(static_cast<std::size_t>(item));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ResultListView::OnNotify(const NMHDR& header, LRESULT& result) {
    // Notifications from any other control return false and are left to the caller.
    if (header.hwndFrom != list_) return false;
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            // The notification header is the first member of the larger structure, so the
            // reference is cast to the full structure; the const_cast is needed because the
            // control reads the text back from pszText.
            auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
            // Only text is supplied; requests for other fields are still reported as handled.
            if ((info.item.mask & LVIF_TEXT) == 0) return true;
            const auto row = static_cast<std::size_t>(info.item.iItem);
            const auto column = static_cast<std::size_t>(info.item.iSubItem);
            // iItem and iSubItem are checked as signed ints before their size_t copies are
            // trusted, since a negative int cast to size_t becomes huge. Out-of-range cells get an
            // empty string.
            if (info.item.iItem < 0 || row >= count_ || info.item.iSubItem < 0 || column >= columns_) {
                CopyInto(L"", info.item.pszText, info.item.cchTextMax);
            } else {
                // cellText_ is called without checking that it is set, so it must be given at
                // construction.
                CopyInto(Widen(cellText_(row, column)), info.item.pszText, info.item.cchTextMax);
            }
            result = 0;
            return true;
        }
        case LVN_GETINFOTIPW: {
            auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
            const auto row = static_cast<std::size_t>(tip.iItem);
            // Without a hint callback, or for an out-of-range row, the control's own text in
            // pszText stays as the tip.
            if (tip.iItem >= 0 && row < count_ && rowHint_) {
                // The hint replaces the item's own text that the list view puts in first.
                std::wstring hint = Widen(rowHint_(row));
                // The CR of each CR LF pair is erased, and the LF stays as the tip's line break,
                // so "a\r\nb" becomes "a\nb". at is not advanced, because the character now at
                // that position is the kept LF, which the next find passes over.
                for (std::size_t at = 0; (at = hint.find(L"\r\n", at)) != std::wstring::npos;) hint.erase(at, 1);
                CopyInto(hint, tip.pszText, tip.cchTextMax);
            }
            result = 0;
            return true;
        }
        case NM_CUSTOMDRAW: {
            auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
            if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
                // Asking for item notifications at the prepaint stage is what makes the control
                // send CDDS_ITEMPREPAINT for each row.
                result = CDRF_NOTIFYITEMDRAW;
                return true;
            }
            if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                // In report view, dwItemSpec is the item index.
                const auto row = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
                if (row < count_ && rowColour_) {
                    if (const std::optional<COLORREF> colour = rowColour_(row)) draw.clrText = *colour;
                }
                // The tint is applied after the text colour, and both are overridden for a
                // selected row.
                if (row < count_ && rowTint_) {
                    if (const std::optional<COLORREF> tint = rowTint_(row)) draw.clrTextBk = *tint;
                }
                // A selected row is drawn in the selection's colours whether or not the list
                // has the keyboard (by itself it goes pale grey without it, and a search's
                // find, which leaves the keyboard in the search box, hardly shows).
                if (row < count_ && ListView_GetItemState(list_, static_cast<int>(row), LVIS_SELECTED) != 0) {
                    // Clearing these state bits stops the control from drawing its own selection
                    // look, so the highlight colours set below are the ones used.
                    draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
                    draw.clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
                    draw.clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
                }
                result = CDRF_DODEFAULT;
                return true;
            }
            // Other stages get the default drawing.
            result = CDRF_DODEFAULT;
            return true;
        }
        case NM_DBLCLK: {
            const auto& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
            // A click on empty space has iItem -1 and opens nothing; the callback is given no row.
            if (activate.iItem >= 0 && static_cast<std::size_t>(activate.iItem) < count_ && rowOpened_) rowOpened_();
            result = 0;
            return true;
        }
        case NM_RETURN: {
            // Enter opens a row only when one is focused.
            if (CurrentRow() && rowOpened_) rowOpened_();
            result = 0;
            return true;
        }
        default: return false;
    }
}

}  // namespace brevinor::win32
