// The main window over Win32 and the common controls: the drive panel, the result grid,
// the report search panel and the (hidden) event log, placed from the window's layout
// table (app/MainLayout.h). Its handlers forward to the window's presenter
// (app/MainPresenter.h), which holds their logic and the run's state; this window is the
// presenter's view (app/MainView.h).
//
// Labels, rectangles and pictures are painted on the window itself, under the controls
// that have a window of their own, in the design's order; the links among them react to
// clicks. The rows live behind one seam, ResultListView, which asks for cells on demand.
//
// ScanBtnClick returns once the scan has ended; closing the window during a scan stops
// the scan at its next repaint point, and the window closes once it has.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainPresenter.h"
#include "app/MainView.h"
#include "ui_win32/FileDetailsDialog.h"
#include "ui_win32/Gdi.h"
#include "ui_win32/ResultListView.h"
#include "ui_win32/RichLog.h"
#include "ui_win32/SystemCollation.h"

namespace brevinor::win32 {

class MainWindow final : public app::MainView {
public:
    // extraVolumes: images or devices named on the command line; they come first in the
    // drive box, the first of them selected, and the fixed drives follow.
    explicit MainWindow(std::vector<std::string> extraVolumes);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Handle() const { return window_; }
    app::MainPresenter& Presenter() { return *presenter_; }
    // The window's loop until the window is closed; the program's exit code.
    int Run();
    // Hands one message on, with the window's own keyboard navigation (Tab, Shift+Tab).
    void Dispatch(MSG& message);

    // ---- Handlers -----------------------------------------------------------------------
    void DriveComboBoxChange();
    void ScanBtnClick();
    // The Scan button's right-click menu (at: the message's screen point): the usual scan
    // or a deep scan.
    void ScanBtnMenu(LPARAM at);
    void RecoverBtnClick();
    // Orders the rows by column (0 location, 1 name).
    void SortRows(int column);
    void FileNameSearchBtnClick();
    void OffsetSearchBtnClick();
    void DebugModeCheckBoxClick();

    // ---- Collaborators, replaceable by tests ---------------------------------------------
    // Where boxes go instead of the screen; unset: MessageBoxW.
    std::function<void(BoxKind kind, std::string_view caption, std::string_view text)> BoxOverride;
    // Answers the save dialog instead of the user; unset: GetSaveFileNameW.
    std::function<std::string(std::string_view presetName)> SavePathOverride;
    // Answers the folder dialog instead of the user; unset: the system's folder dialog.
    std::function<std::string()> FolderOverride;
    // Told each drive panel label's new text once it is set (the self-test follows the work
    // line so).
    std::function<void(DriveLabel label, std::string_view text)> OnDriveLabelSet;
    FileDetailsDialog& DetailsDialog() { return *detailsDialog_; }
    // The volume the drive box's entry opens; empty when nothing is selected.
    std::string SelectedDriveVolume() const;

    // ---- The presenter's view ------------------------------------------------------------
    void SetDriveEntries(const std::vector<app::DriveEntry>& entries) override;
    void SetDriveLabel(DriveLabel label, std::string_view text) override;
    void SetScanCounts(std::string_view listed, std::string_view unreadable, std::string_view unreadableHint) override;
    void SetStatusText(std::string_view text) override;
    bool ShowInvalidRecordWarnings() const override;
    void EnableControls(bool enabled, bool hideGrid) override;
    void ShowRows(const app::ResultTable& table) override;
    void RowsAppended(const app::ResultTable& table, std::size_t first) override;
    void RowsReordered(const app::ResultTable& table) override;
    const app::SortCollation* Collation() const override { return &collation_; }
    // The rows in grid order (the presenter's).
    const app::ResultTable& Rows() const { return presenter_->Rows(); }
    int CurrentRow() const override;
    void SetCurrentRow(int row) override;
    std::vector<std::size_t> SelectedRows() const override;
    void SelectRows(const std::vector<std::size_t>& rows, int currentRow) override;
    void ShowSortByLocation() override;
    void ShowBox(BoxKind kind, std::string_view caption, std::string_view text) override;
    bool AskYesNo(std::string_view caption, std::string_view text) override;
    std::string AskSavePath(std::string_view presetName) override;
    std::string AskFolder() override;
    void SetRecoverCaption(std::string_view caption) override;
    void EnableRecoverButton(bool enabled) override;
    bool ShowDetails(const app::FileDetails& details) override;
    void AppendLogLine(std::string_view prefix, std::string_view message, LogColour colour) override;
    std::string DebugFolder() const override;
    void ShowDebugMode(bool on) override;
    void Pump() override;
    void RunLoop(const std::function<bool()>& tick) override;

private:
    // Posted to the window when the list's selection changes (once until handled).
    static constexpr UINT kSelectionChangedMessage = WM_APP + 1;
    bool selectionChangePosted_ = false;
    std::size_t logShown_ = 0;  // the presenter's log lines the hidden log pane holds
    // What is painted on the window itself: a rectangle, a text or a picture, at the place
    // the layout gives the name, and for a link the address a click opens.
    struct Painted {
        enum class Kind { Rectangle, Text, Picture } kind = Kind::Text;
        const char* name = "";
        std::wstring text;
        int font = 0;
        COLORREF colour = 0, fill = 0;
        std::optional<COLORREF> border;
        UINT format = 0;       // DrawText flags
        HBITMAP picture = nullptr;
        bool centred = false;  // a picture centred in its box, else at its top left
        const char* link = nullptr;
        int growTo = 0;        // a text wider than its box may reach this x (96-DPI pixels)
        bool visible = true;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GroupProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data);
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
    void CreateFonts();
    void CreateControls();
    void PlaceControls();
    // The result grid's column widths for the grid as it is placed (pixels at its DPI).
    std::vector<int> GridColumnWidths() const;
    void AddTooltip(HWND control, const wchar_t* text);
    void Paint(HDC dc);
    RECT PaintedRect(const Painted& item, HDC dc) const;
    const Painted* LinkAt(POINT client) const;
    Painted& PaintedNamed(const char* name);
    void InvalidatePainted(const char* name);
    RECT Place(std::string_view name) const;
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    void OnClose();
    // Checks sort item 0 ("by Location") or 1 ("by Name") and unchecks the other.
    void ShowSortItem(int item);
    // Runs a handler; a close asked for while it ran closes the window after it.
    void RunHandler(const std::function<void()>& handler);

    std::unique_ptr<app::MainPresenter> presenter_;
    std::vector<std::string> extraVolumes_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;

    // Controls with a window of their own.
    HWND driveCombo_ = nullptr, scanButton_ = nullptr, recoverButton_ = nullptr, sortGroup_ = nullptr,
         sortByLocation_ = nullptr, sortByName_ = nullptr, fileNameEdit_ = nullptr, fileNameSearch_ = nullptr,
         offsetEdit_ = nullptr, offsetSearch_ = nullptr, showWarnings_ = nullptr, debugMode_ = nullptr,
         tooltip_ = nullptr;
    std::unique_ptr<ResultListView> list_;
    std::unique_ptr<RichLog> log_;
    std::unique_ptr<FileDetailsDialog> detailsDialog_;
    std::vector<HWND> tabOrder_;
    // Each windowed control's font (an index into fonts_) and place in the layout.
    std::vector<std::pair<HWND, int>> controlFonts_;
    std::vector<std::pair<HWND, const char*>> controlPlaces_;

    std::vector<Painted> painted_;
    std::vector<Font> fonts_;
    Brush skyBlue_, white_;
    HBITMAP banner_ = nullptr, drivePicture_ = nullptr;
    HICON windowIcon_ = nullptr, windowIconSmall_ = nullptr, searchIcon_ = nullptr, recoverIcon_ = nullptr;

    SystemCollation collation_;

    std::vector<std::string> driveVolumes_;
    std::wstring unreadableHint_;
    std::wstring driveHint_;
    int handlersRunning_ = 0;
    bool closeAsked_ = false;
    std::optional<int> quitCode_;
};

}  // namespace brevinor::win32
