// The result grid of the Win32 window: a virtual list view (LVS_OWNERDATA) that shows N
// rows in report view, full-row and multi-row selection, lines between the cells, and
// asks for everything it shows through callbacks when it draws it: a cell's text, a row's
// text colour (partly overwritten rows maroon, overwritten ones gray) and a row's hint.
// It keeps no row data of its own, so a million rows cost nothing here. Selected rows
// keep the selection's colours when the list loses the keyboard, so that a search's find
// stands out; Enter or a double-click on a row opens it.
//
// The owner forwards the list's WM_NOTIFY to OnNotify. Rows are 0-based here.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brevinor::win32 {

class ResultListView {
public:
    using CellText = std::function<std::string(std::size_t row, std::size_t column)>;
    // A row's text colour; nothing for the list's usual colour.
    using RowColour = std::function<std::optional<COLORREF>(std::size_t row)>;
    using RowHint = std::function<std::string(std::size_t row)>;

    // Makes the list as a child of parent, with the column headers given (UTF-8).
    ResultListView(HWND parent, int controlId, const std::vector<std::string>& headers, CellText cellText,
                   RowColour rowColour, RowHint rowHint);
    ~ResultListView();
    ResultListView(const ResultListView&) = delete;
    ResultListView& operator=(const ResultListView&) = delete;

    HWND Handle() const { return list_; }

    // The rows are now count others: selection and scrolling start afresh.
    void Reset(std::size_t count);
    // Rows were added at the end; count is the new total. Selection and scrolling stay.
    void Appended(std::size_t count);
    // The rows' contents or order changed (a sort): everything is drawn again.
    void Invalidate();
    std::size_t Count() const { return count_; }

    // The focused row, or nothing.
    std::optional<std::size_t> CurrentRow() const;
    // Makes row the focused and only selected row, scrolled into view.
    void SetCurrentRow(std::size_t row);
    // The selected rows in list order.
    std::vector<std::size_t> SelectedRows() const;
    // Selects exactly rows (in list order) and focuses current, scrolled into view; no
    // row focused when current is nothing.
    void SelectRows(const std::vector<std::size_t>& rows, std::optional<std::size_t> current);
    // The list's lowest pixels lie under another control (the Recover button): the rows
    // end above them, with the scroll bar, so that every row can be brought into sight
    // and a focused row is scrolled to where it shows. 0: nothing covers the list.
    void SetCoveredBottom(int pixels);
    // The columns' widths, in pixels at the window's DPI, left to right.
    void SetColumnWidths(const std::vector<int>& widths);
    // Rows this tall, in pixels (a list view takes its row height from its small images).
    void SetRowHeight(int pixels);
    // Called when Enter is pressed on the list or a row is double-clicked.
    void SetRowOpened(std::function<void()> opened) { rowOpened_ = std::move(opened); }
    // The background of a row that has one (the source's tint); the list's own otherwise.
    void SetRowTint(RowColour tint) { rowTint_ = std::move(tint); }

    // Handles the list's notifications; true when handled, with its result.
    bool OnNotify(const NMHDR& header, LRESULT& result);

private:
    static LRESULT CALLBACK FrameProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data);

    HWND list_ = nullptr;
    HIMAGELIST rowHeightImages_ = nullptr;
    std::function<void()> rowOpened_;
    int coveredBottom_ = 0;
    std::size_t count_ = 0;
    CellText cellText_;
    RowColour rowColour_;
    RowColour rowTint_;
    RowHint rowHint_;
    std::size_t columns_ = 0;
};

}  // namespace brevinor::win32
