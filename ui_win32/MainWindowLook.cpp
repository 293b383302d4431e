// The main window's look: its fonts, every control at its place from the layout table
// (app/MainLayout.h) with its text, font, picture and hint, the stacking, and what is painted
// on the window itself (rectangles, labels, pictures, links) in the design's order.
#include "ui_win32/MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "app/ConditionStyle.h"
#include "app/GridText.h"
#include "app/Links.h"
#include "app/MainLayout.h"
#include "app/WindowTexts.h"
#include "platform/WideText_win32.h"
#include "volume/FileTime.h"
#include "ui_win32/MainWindowParts.h"
#include "ui_win32/ResourceIds.h"

namespace brevinor::win32 {
namespace {

// Every control starts with no size and is placed later by PlaceControls from the layout table.
// WS_CLIPSIBLINGS keeps an overlapping control (the recover button over the grid) from being
// painted over by its neighbours. The id goes in the menu slot, as it does for any child window,
// and identifies the control in its WM_COMMAND and WM_NOTIFY messages.
HWND MakeControl(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    return ::CreateWindowExW(exStyle, className, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

// The control's text and hint from the window's texts (app/WindowTexts.h).
std::wstring Text(const char* name) { return Widen(app::TextOf(name)); }
// Hints feed the tool tips; the text and the hint of one layout name come from the same table.
std::wstring Hint(const char* name) { return Widen(app::HintOf(name)); }

}  // namespace

// ---- Making and placing the controls ---------------------------------------------------

void MainWindow::CreateFonts() {
    // Clearing before resizing makes every slot be built anew at the current dpi_. OnDpiChanged
    // relies on this, and PlaceControls must follow it so that the controls are sent the new font
    // handles with WM_SETFONT.
    fonts_.clear();
    fonts_.resize(kFontCount);
    fonts_[kTahoma11] = MakeFont(L"Tahoma", 11, dpi_);
    fonts_[kVerdana13] = MakeFont(L"Verdana", 13, dpi_);
    fonts_[kVerdana15Bold] = MakeFont(L"Verdana", 15, dpi_, true);
    fonts_[kTahoma9] = MakeFont(L"Tahoma", 9, dpi_);
    fonts_[kVerdana11Bold] = MakeFont(L"Verdana", 11, dpi_, true);
    fonts_[kVerdana11BoldUnderlined] = MakeFont(L"Verdana", 11, dpi_, true, true);
    fonts_[kTahoma19Bold] = MakeFont(L"Tahoma", 19, dpi_, true);
    fonts_[kTahoma13] = MakeFont(L"Tahoma", 13, dpi_);
    fonts_[kVerdana13Bold] = MakeFont(L"Verdana", 13, dpi_, true);
    fonts_[kTahoma11Bold] = MakeFont(L"Tahoma", 11, dpi_, true);
}

// Runs once the window exists, because every control is made as a child of window_. It only makes,
// stacks, links and hints the controls; sizes and fonts come afterwards from PlaceControls.
void MainWindow::CreateControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Bitmaps load at their resource size (0, 0). Paint later stretches them by Scale to the
    // window's DPI, while the icons are asked for at fixed pixel sizes.
    banner_ = static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(IDB_BREVINOR_BANNER), IMAGE_BITMAP, 0, 0, 0));
    drivePicture_ = static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(IDB_BREVINOR_DRIVE), IMAGE_BITMAP, 0, 0, 0));
    searchIcon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_SEARCH), IMAGE_ICON, 15, 15, 0));
    recoverIcon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_RECOVER), IMAGE_ICON, 24, 24, 0));

    // Painted on the window, bottom to top.
    using Kind = Painted::Kind;
    // The rectangle, text and picture helpers only fill a Painted. Its place is looked up by name
    // at paint time, so a name missing from the layout table surfaces there and not here.
    const auto rectangle = [](const char* name, COLORREF fill, std::optional<COLORREF> border) {
        Painted item;
        item.kind = Kind::Rectangle;
        item.name = name;
        item.fill = fill;
        item.border = border;
        return item;
    };
    const auto text = [](const char* name, const std::wstring& caption, int font, UINT format = DT_LEFT | DT_TOP,
                         COLORREF colour = kBlack) {
        Painted item;
        item.kind = Kind::Text;
        item.name = name;
        item.text = caption;
        item.font = font;
        // DT_NOPREFIX makes an ampersand in a caption print as itself instead of underlining the
        // next letter.
        item.format = format | DT_NOPREFIX;
        item.colour = colour;
        return item;
    };
    const auto picture = [](const char* name, HBITMAP bitmap, bool centred) {
        Painted item;
        item.kind = Kind::Picture;
        item.name = name;
        item.picture = bitmap;
        item.centred = centred;
        return item;
    };
    // A drive label may grow with its text, but only up to the drive panel's right edge
    // (kDrivePanelRight, in 96-DPI pixels).
    const auto driveLabel = [&](const char* name) {
        Painted item = text(name, Text(name), kVerdana13);
        item.growTo = app::kDrivePanelRight;
        return item;
    };
    // A negative growTo means PaintedRect widens the label to its full text width with no cap.
    // This keeps the whole link text clickable.
    const auto link = [&](Painted item, const char* address) {
        item.link = address;
        item.growTo = -1;  // as wide as its text
        return item;
    };
    constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // Items are drawn in this order, so each covers the ones before it. LinkAt walks the same list
    // backwards to find the topmost item under the mouse.
    painted_ = {
        rectangle("Drive_Background", kSkyBlue, kBlack),
        text("Drive_Title", Text("Drive_Title"), kVerdana15Bold, kCentred),
        driveLabel("Drive_MFTLocationLbl"),
        driveLabel("Drive_SerialLbl"),
        driveLabel("Drive_SizeLbl"),
        driveLabel("Drive_NameLbl"),
        driveLabel("Drive_MFTSizeLbl"),
        driveLabel("Drive_MFTRecordsCountLbl"),
        driveLabel("Drive_DeletedFilesLbl"),
        text("Drive_UnreadableRecordsLbl", Text("Drive_UnreadableRecordsLbl"), kTahoma9, DT_LEFT | DT_TOP, kMaroon),
        rectangle("ScannedFiles_Background", kSkyBlue, kBlack),
        text("ScannedFiles_Title", Text("ScannedFiles_Title"), kVerdana15Bold, kCentred),
        picture("ScannedFiles_Icon", drivePicture_, true),
        rectangle("Drive_BackgroundSeparator", kGray, std::nullopt),
        rectangle("ScannedFiles_BackgroundSeparator", kGray, std::nullopt),
        text("ScannedFiles_Subtitle1", Text("ScannedFiles_Subtitle1"), kVerdana13),
        text("ScannedFiles_Subtitle2", Text("ScannedFiles_Subtitle2"), kVerdana13),
        link(text("ScannedFiles_DollarSign", Widen(app::kMakerNoticeText), kVerdana11Bold), app::kMakerNoticeAddress),
        rectangle("Log_Background", kWhite, kWhite),
        rectangle("Shape1", kWhite, kBlack),
        text("Label1", Text("Label1"), kTahoma19Bold, DT_CENTER | DT_VCENTER,
             ::GetSysColor(COLOR_BACKGROUND)),
        link(text("Label2", Text("Label2"), kVerdana11Bold), app::kVendorWebAddress),
        link(picture("Image1", banner_, true), app::kVendorProductPageAddress),
        link(text("Label3", Widen(app::kVendorWebAddressText), kVerdana11BoldUnderlined), app::kVendorWebAddress),
        picture("Image2", drivePicture_, false),
    };
    PaintedNamed("Image1").growTo = 0;  // the banner keeps its box, cut at both sides

    // Controls with a window of their own, bottom to top.
    debugMode_ = MakeControl(window_, 0, L"BUTTON", Text("Log_DebugModeCheckBox").c_str(), WS_TABSTOP | BS_AUTOCHECKBOX, kDebugModeId);
    driveCombo_ = MakeControl(window_, 0, WC_COMBOBOXW, L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                              kDriveComboId);
    list_ = std::make_unique<ResultListView>(
        window_, kListId, std::vector<std::string>(kResultHeaderTexts.begin(), kResultHeaderTexts.end()),
        [this](std::size_t row, std::size_t column) {
            // A row at or past the table's end yields an empty cell, and likewise no colour and no
            // hint in the next two callbacks, instead of reading outside the table.
            return row < Rows().Size() ? app::GridCellText(Rows(), row, column) : std::string();
        },
        [this](std::size_t row) -> std::optional<COLORREF> {
            if (row >= Rows().Size()) return std::nullopt;
            const std::optional<LogColour> colour = app::RowTextColour(Rows().Condition(row));
            if (!colour) return std::nullopt;
            return ToColorRef(*colour);
        },
        [this](std::size_t row) { return row < Rows().Size() ? app::RowHintText(Rows().Facts(row)) : std::string(); });
    ::SetWindowLongPtrW(list_->Handle(), GWL_STYLE, ::GetWindowLongPtrW(list_->Handle(), GWL_STYLE) | WS_CLIPSIBLINGS);
    // Opening a row in the list is handed straight to the presenter, which reads the current row
    // itself.
    list_->SetRowOpened([this] { Presenter().OpenCurrentRow(); });
    // The tint is worked out from the row's source and its recycle-bin flag. The 32-bit value is
    // used as a COLORREF unchanged.
    list_->SetRowTint([this](std::size_t row) -> std::optional<COLORREF> {
        if (row >= Rows().Size()) return std::nullopt;
        const std::optional<std::uint32_t> tint = app::RowTint(Rows().Source(row), Rows().FromRecycleBin(row));
        if (!tint) return std::nullopt;
        return static_cast<COLORREF>(*tint);
    });
    fileNameEdit_ = MakeControl(window_, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                kFileNameEditId);
    fileNameSearch_ = MakeControl(window_, 0, L"BUTTON", L"", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON,
                                  kFileNameSearchId);
    scanButton_ = MakeControl(window_, 0, L"BUTTON", Text("ScanBtn").c_str(), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kScanId);
    offsetEdit_ = MakeControl(window_, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                              kOffsetEditId);
    offsetSearch_ = MakeControl(window_, 0, L"BUTTON", L"", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON,
                                kOffsetSearchId);
    recoverButton_ = MakeControl(window_, 0, L"BUTTON", Text("RecoverBtn").c_str(),
                                 WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kRecoverId);
    sortGroup_ = MakeControl(window_, 0, L"BUTTON", Text("SortRadioGroup").c_str(), WS_VISIBLE | BS_GROUPBOX, kSortGroupId);
    // Plain radio buttons, checked by the window (ShowSortItem): the stacking below is not
    // the order an automatic radio button would look for its partners in.
    sortByLocation_ = MakeControl(window_, 0, L"BUTTON", Text("SortRadioGroup_Item0").c_str(), WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON,
                                  kSortByLocationId);
    sortByName_ = MakeControl(window_, 0, L"BUTTON", Text("SortRadioGroup_Item1").c_str(), WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON, kSortByNameId);
    // WS_GROUP starts a new group here, so that group-wise keyboard movement among the two sort
    // items ends before this check box.
    showWarnings_ = MakeControl(window_, 0, L"BUTTON", Text("Log_ShowWarningsCheckBox").c_str(),
                                WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, kShowWarningsId);
    log_ = std::make_unique<RichLog>(window_, kLogId, 0);  // the log pane is not shown

    ::SendMessageW(fileNameSearch_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(searchIcon_));
    ::SendMessageW(offsetSearch_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(searchIcon_));
    // Without BS_ICON, version 6 of the common controls draws the picture beside the text.
    ::SendMessageW(recoverButton_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(recoverIcon_));
    ::SendMessageW(sortByLocation_, BM_SETCHECK, BST_CHECKED, 0);
    ::SendMessageW(showWarnings_, BM_SETCHECK, BST_CHECKED, 0);
    ::SendMessageW(debugMode_, BM_SETCHECK, BST_UNCHECKED, 0);
    ::SetWindowSubclass(sortGroup_, &MainWindow::GroupProc, kSortGroupId, reinterpret_cast<DWORD_PTR>(this));
    ::SetWindowSubclass(fileNameEdit_, &MainWindow::EditProc, kFileNameEditId, reinterpret_cast<DWORD_PTR>(this));
    ::SetWindowSubclass(offsetEdit_, &MainWindow::EditProc, kOffsetEditId, reinterpret_cast<DWORD_PTR>(this));

    // The stacking: each brought to the top in turn, so a later one lies above an earlier
    // one (the recover button above the grid's lower part).
    const HWND stacking[] = {debugMode_,      driveCombo_,   list_->Handle(), fileNameEdit_,  fileNameSearch_,
                             scanButton_,     offsetEdit_,   offsetSearch_,   recoverButton_, sortGroup_,
                             sortByLocation_, sortByName_,   showWarnings_,   log_->Handle()};
    // A control whose creation returned null is skipped. Because each call raises the control to
    // the top, the last control in the array ends up above all the others.
    for (HWND control : stacking) {
        if (control != nullptr) ::SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The tab order is the design's, kept by the window's loop (Dispatch).
    tabOrder_ = {driveCombo_,    list_->Handle(), log_->Handle(), fileNameEdit_, fileNameSearch_, scanButton_,
                 offsetEdit_,    offsetSearch_,   recoverButton_, sortByLocation_, sortByName_,   showWarnings_,
                 debugMode_};

    // The two search buttons have no entry, because they show only an icon and have no text to set
    // a font for.
    controlFonts_ = {{debugMode_, kTahoma9},      {driveCombo_, kTahoma13},       {list_->Handle(), kTahoma9},
                     {fileNameEdit_, kTahoma9},   {scanButton_, kVerdana13Bold},  {offsetEdit_, kTahoma9},
                     {recoverButton_, kTahoma11Bold}, {sortGroup_, kVerdana13},   {sortByLocation_, kVerdana13},
                     {sortByName_, kVerdana13},   {showWarnings_, kTahoma9},      {log_->Handle(), kTahoma9}};
    // Each name is a key into the layout table (PlaceOf). The sort items' places are relative to
    // the sort group and are shifted in PlaceControls.
    controlPlaces_ = {{debugMode_, "Log_DebugModeCheckBox"},
                      {driveCombo_, "DriveComboBox"},
                      {list_->Handle(), "FoundFilesStringGrid"},
                      {fileNameEdit_, "ScannedFiles_FileNameEdit"},
                      {fileNameSearch_, "ScannedFiles_FileNameSearchBtn"},
                      {scanButton_, "ScanBtn"},
                      {offsetEdit_, "ScannedFiles_OffsetEdit"},
                      {offsetSearch_, "ScannedFiles_OffsetSearchBtn"},
                      {recoverButton_, "RecoverBtn"},
                      {sortGroup_, "SortRadioGroup"},
                      {sortByLocation_, "SortRadioGroup_Item0"},
                      {sortByName_, "SortRadioGroup_Item1"},
                      {showWarnings_, "Log_ShowWarningsCheckBox"},
                      {log_->Handle(), "LogMemo"}};

    // A topmost pop-up owned by the window. TTS_ALWAYSTIP shows tips even while the window is
    // inactive, and the maximum width of 600 lets long hints wrap onto several lines.
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                 instance, nullptr);
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    AddTooltip(fileNameSearch_, Hint("ScannedFiles_FileNameSearchBtn").c_str());
    AddTooltip(scanButton_, Hint("ScanBtn").c_str());
    AddTooltip(offsetSearch_, Hint("ScannedFiles_OffsetSearchBtn").c_str());
    AddTooltip(offsetEdit_, Hint("ScannedFiles_OffsetEdit").c_str());
    // LPSTR_TEXTCALLBACKW makes the tool tip ask its owner for the text through TTN_GETDISPINFO
    // each time it shows. This lets the drive box's hint change with the selected drive.
    AddTooltip(driveCombo_, LPSTR_TEXTCALLBACKW);
    // Without TTF_IDISHWND this tool is a region of the main window named by kUnreadableTipId. Its
    // area is its rect, which is left empty here, and its text also comes by callback.
    TOOLINFOW unreadable{};
    unreadable.cbSize = sizeof unreadable;
    unreadable.uFlags = TTF_SUBCLASS;
    unreadable.hwnd = window_;
    unreadable.uId = kUnreadableTipId;
    unreadable.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&unreadable));
}

// TTF_IDISHWND makes uId the control's handle, so the tool covers the whole control. TTF_SUBCLASS
// lets the tool tip watch that control's mouse messages itself. The const_cast only satisfies the
// structure's non-const field.
void MainWindow::AddTooltip(HWND control, const wchar_t* text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text);
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Right and bottom are scaled from the summed 96-DPI edges rather than from a separately scaled
// width. Two places that share an edge in the layout therefore still meet after rounding, for
// example a left of 10 plus a width of 20 and a neighbour starting at 30.
RECT MainWindow::Place(std::string_view name) const {
    const app::ControlPlace& place = app::PlaceOf(name);
    return RECT{Scale(place.left, dpi_), Scale(place.top, dpi_), Scale(place.left + place.width, dpi_),
                Scale(place.top + place.height, dpi_)};
}

// The group's rectangle is taken once, before the loop, because each sort item's layout place is
// relative to it.
void MainWindow::PlaceControls() {
    const RECT group = Place("SortRadioGroup");
    for (const auto& [control, name] : controlPlaces_) {
        if (control == nullptr) continue;
        RECT place = Place(name);
        // The sort items lie in the sort group; they are the window's own children here,
        // so their place is moved by the group's.
        if (control == sortByLocation_ || control == sortByName_) {
            ::OffsetRect(&place, group.left, group.top);
        }
        // For a drop-down list combo box, the window height also sets how tall its opened list can
        // be. The extra 200 (96-DPI pixels) is room for that list, not for the closed box.
        int height = place.bottom - place.top;
        if (control == driveCombo_) height += Scale(200, dpi_);  // the drop-down list
        ::SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const auto& [control, font] : controlFonts_) {
        if (control != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[font].Get()), TRUE);
    }
    ::SendMessageW(driveCombo_, CB_SETITEMHEIGHT, 0, Scale(16, dpi_));
    // The recover button lies over the grid's lower part: the rows end above it.
    const RECT grid = Place("FoundFilesStringGrid");
    // As tall as the other window's rows, so that accents above capitals show whole.
    list_->SetRowHeight(Scale(app::kGridRowHeight, dpi_));
    // Column widths depend on the grid's font and client width, so they are set only after
    // WM_SETFONT and SetWindowPos above.
    list_->SetColumnWidths(GridColumnWidths());
    // For example, if the grid ends at 500 and the recover button starts at 470 (scaled), the last
    // 30 pixels of the grid hold no rows.
    list_->SetCoveredBottom(grid.bottom - Place("RecoverBtn").top);
    ::InvalidateRect(window_, nullptr, TRUE);
}

// Each column is measured with the grid's own font, on a DC borrowed from the grid and returned
// after the old font is put back. If the DC or a measurement fails, the column keeps the 90-pixel
// scaled default.
std::vector<int> MainWindow::GridColumnWidths() const {
    // The dates as wide as the user's format writes the widest of them (two-digit day and
    // month, an afternoon hour), so that none is cut; the location and the size as wide as
    // their usual texts (a header may then be cut: its hint is the column's text); the name
    // takes what is left, at least the other window's 90 pixels. A grid too narrow for that
    // scrolls sideways rather than cut a date.
    const std::wstring widest[] = {L"$DDDDDDDDD", L"", L"999999999999",
                                   Widen(FormatDateTimeC(LocalDateTime{2028, 12, 28, 22, 58, 58, 0}))};
    const int padding = Scale(12, dpi_);
    std::vector<int> widths(kResultHeaderTexts.size(), Scale(90, dpi_));
    if (HDC dc = ::GetDC(list_->Handle())) {
        const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list_->Handle(), WM_GETFONT, 0, 0)));
        for (std::size_t column = 0; column < widths.size(); ++column) {
            // Columns past the end of the sample list reuse its last sample, the date. The name
            // column's empty sample is measured too, but its width is replaced below.
            const std::wstring& sample = widest[std::min(column, std::size(widest) - 1)];
            SIZE size{};
            if (::GetTextExtentPoint32W(dc, sample.c_str(), static_cast<int>(sample.size()), &size)) {
                widths[column] = static_cast<int>(size.cx) + padding;
            }
        }
        ::SelectObject(dc, old);
        ::ReleaseDC(list_->Handle(), dc);
    }
    int others = 0;
    // Column 1 (the name) is left out of the sum because it receives whatever width remains.
    for (std::size_t column = 0; column < widths.size(); ++column) others += column == 1 ? 0 : widths[column];
    // The rows' width once the vertical scroll bar shows (a scan's rows bring it).
    RECT client{};
    ::GetClientRect(list_->Handle(), &client);
    const bool scrollBar = (::GetWindowLongPtrW(list_->Handle(), GWL_STYLE) & WS_VSCROLL) != 0;
    // The client rectangle already excludes a scroll bar that is showing. When none is shown yet,
    // its width is reserved so the columns still fit once rows bring it. For example, a client
    // width of 800 with a 17-pixel bar and 500 for the other columns leaves 283 for the name.
    const int rows = client.right - (scrollBar ? 0 : ::GetSystemMetrics(SM_CXVSCROLL));
    widths[1] = std::max(Scale(90, dpi_), rows - others);
    return widths;
}

// Fonts are made first, then the window takes the suggested size, then PlaceControls resizes every
// control and sends it the new fonts. Placing before the fonts exist would measure the grid's
// columns with the old font.
void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    CreateFonts();
    ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceControls();
}

// ---- Painting ----------------------------------------------------------------------------

MainWindow::Painted& MainWindow::PaintedNamed(const char* name) {
    // The lookup compares texts, not pointers, so any equal name matches. The first item with that
    // name wins.
    for (Painted& item : painted_) {
        if (std::string_view(item.name) == name) return item;
    }
    // An unknown name throws instead of returning a dummy. Any name used with this lookup must
    // therefore be one listed in painted_.
    throw std::out_of_range(std::string("Nothing painted is named ") + name);
}

// Only text items grow; pictures and rectangles always keep their layout box. For example, a box
// from 10 to 60 holding text 120 wide becomes 10 to 131, then is cut back to the scaled growTo
// when that is positive.
RECT MainWindow::PaintedRect(const Painted& item, HDC dc) const {
    RECT rect = Place(item.name);
    if (item.kind == Painted::Kind::Text && item.growTo != 0) {
        // A label as wide as its text: up to the panel's edge, or without limit for a link.
        const int width = TextWidth(dc, fonts_[item.font].Get(), item.text) + 1;
        rect.right = std::max<LONG>(rect.right, rect.left + width);
        if (item.growTo > 0) rect.right = std::min<LONG>(rect.right, Scale(item.growTo, dpi_));
    }
    return rect;
}

// The whole client area is filled with sky blue first. The items then draw over it in list order,
// with a transparent text background so labels show the rectangles beneath them.
void MainWindow::Paint(HDC dc) {
    RECT client{};
    ::GetClientRect(window_, &client);
    ::FillRect(dc, &client, skyBlue_.Get());
    ::SetBkMode(dc, TRANSPARENT);
    // One memory DC serves every picture in this pass and is deleted once the loop ends.
    const HDC pictures = ::CreateCompatibleDC(dc);
    for (const Painted& item : painted_) {
        if (!item.visible) continue;
        RECT rect = PaintedRect(item, dc);
        switch (item.kind) {
            case Painted::Kind::Rectangle: {
                Brush fill(::CreateSolidBrush(item.fill));
                ::FillRect(dc, &rect, fill.Get());
                if (item.border) {
                    Brush border(::CreateSolidBrush(*item.border));
                    ::FrameRect(dc, &rect, border.Get());
                }
                break;
            }
            case Painted::Kind::Text: {
                const HGDIOBJ oldFont = ::SelectObject(dc, fonts_[item.font].Get());
                ::SetTextColor(dc, item.colour);
                UINT format = item.format;
                // DrawText centres vertically only for single-line text. For several lines the
                // text is measured with DT_CALCRECT and the top moved down by half the spare
                // height: a 40-pixel box with 24 pixels of text starts 8 lower.
                if ((format & DT_VCENTER) != 0 && (format & DT_SINGLELINE) == 0) {
                    // Several lines centred up and down: measured first, then placed.
                    RECT measured = rect;
                    ::DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &measured,
                                (format & ~DT_VCENTER) | DT_CALCRECT);
                    const int height = measured.bottom - measured.top;
                    rect.top += ((rect.bottom - rect.top) - height) / 2;
                    format &= ~DT_VCENTER;
                }
                ::DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &rect, format);
                ::SelectObject(dc, oldFont);
                break;
            }
            case Painted::Kind::Picture: {
                // A picture that failed to load is skipped, leaving its box showing what lies
                // beneath.
                if (item.picture == nullptr) break;
                BITMAP bitmap{};
                ::GetObjectW(item.picture, sizeof bitmap, &bitmap);
                const int width = Scale(bitmap.bmWidth, dpi_), height = Scale(bitmap.bmHeight, dpi_);
                int left = rect.left, top = rect.top;
                // A centred picture larger than its box gets a negative offset. For example, a
                // 200-wide picture in a 150-wide box starts 25 pixels to the left, and the clip
                // below cuts both sides evenly.
                if (item.centred) {
                    left += ((rect.right - rect.left) - width) / 2;
                    top += ((rect.bottom - rect.top) - height) / 2;
                }
                // SaveDC and RestoreDC bracket the clip, so that one picture's box does not
                // restrict the items drawn after it. HALFTONE gives a smoother stretch than the
                // default mode when the DPI scales the bitmap.
                const int saved = ::SaveDC(dc);
                ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
                const HGDIOBJ old = ::SelectObject(pictures, item.picture);
                ::SetStretchBltMode(dc, HALFTONE);
                ::StretchBlt(dc, left, top, width, height, pictures, 0, 0, bitmap.bmWidth, bitmap.bmHeight, SRCCOPY);
                ::SelectObject(pictures, old);
                ::RestoreDC(dc, saved);
                break;
            }
        }
    }
    ::DeleteDC(pictures);
}

// Walks from the topmost painted item down. The first visible text or picture under the point
// decides the answer: its link, or none. A rectangle decides only when it carries a link;
// otherwise the search continues beneath it.
const MainWindow::Painted* MainWindow::LinkAt(POINT client) const {
    const HDC dc = ::GetDC(window_);
    const Painted* found = nullptr;
    for (auto item = painted_.rbegin(); item != painted_.rend(); ++item) {
        const RECT rect = PaintedRect(*item, dc);
        if (item->visible && ::PtInRect(&rect, client)) {
            found = item->link != nullptr ? &*item : nullptr;
            // A picture or a label above the point hides what lies under it.
            if (item->kind != Painted::Kind::Rectangle || found != nullptr) break;
        }
    }
    ::ReleaseDC(window_, dc);
    return found;
}

// The rectangle is measured with the current text, so the area is widened to the drive panel's
// edge to also cover a longer text being replaced. FALSE skips erasing the background, because
// Paint fills it anyway.
void MainWindow::InvalidatePainted(const char* name) {
    const HDC dc = ::GetDC(window_);
    RECT rect = PaintedRect(PaintedNamed(name), dc);
    ::ReleaseDC(window_, dc);
    // The old text may have been wider: the label's whole row up to the panel's edge.
    rect.right = std::max<LONG>(rect.right, Scale(app::kDrivePanelRight, dpi_));
    ::InvalidateRect(window_, &rect, FALSE);
}

}  // namespace brevinor::win32
