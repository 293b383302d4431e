// The main window over Win32: start-up, the handlers forwarded to the presenter, and the
// presenter's view (labels, grid, boxes, dialogs, the event log, the window's loop).
#include "ui_win32/MainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <stdexcept>

#include "app/ConditionStyle.h"
#include "app/MainLayout.h"
#include "platform/WideText_win32.h"
#include "ui/Links.h"
#include "ui_win32/ResourceIds.h"

namespace brevinor::win32 {
namespace {

constexpr wchar_t kClassName[] = L"BrevinorMainWindow";
constexpr wchar_t kTitle[] = L"Brevinor Data Recovery Scanner";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = 0;
constexpr COLORREF kSkyBlue = RGB(166, 202, 240);
constexpr COLORREF kGray = RGB(128, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMaroon = RGB(128, 0, 0);
// How often the window's loop gives the presenter a turn while a scan runs.
constexpr UINT kScanTickMilliseconds = 25;
constexpr UINT_PTR kScanTimer = 1;
// The drive panel's right edge: its labels grow with their text up to it.
constexpr int kDrivePanelRight = 272;

enum ControlId : int {
    kDriveComboId = 1001,
    kListId,
    kLogId,
    kFileNameEditId,
    kFileNameSearchId,
    kScanId,
    kOffsetEditId,
    kOffsetSearchId,
    kRecoverId,
    kSortGroupId,
    kSortByLocationId,
    kSortByNameId,
    kShowWarningsId,
    kDebugModeId,
};

// The tooltips that are painted areas rather than controls.
constexpr UINT_PTR kUnreadableTipId = 1;

// The window's fonts, by index into fonts_.
enum FontId : int {
    kTahoma11,
    kVerdana13,
    kVerdana15Bold,
    kTahoma9,
    kVerdana11Bold,
    kVerdana11BoldUnderlined,
    kTahoma19Bold,
    kTahoma13,
    kVerdana13Bold,
    kTahoma11Bold,
    kFontCount
};

COLORREF ToColorRef(LogColour colour) { return static_cast<COLORREF>(static_cast<std::uint32_t>(colour) & 0xFFFFFFu); }

void OpenAddress(const char* address) {
    ::ShellExecuteW(nullptr, L"open", Widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

HWND MakeControl(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    return ::CreateWindowExW(exStyle, className, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

UINT BoxIcon(BoxKind kind) {
    switch (kind) {
        case BoxKind::Error: return MB_ICONERROR;
        case BoxKind::Warning: return MB_ICONWARNING;
        case BoxKind::Information: break;
    }
    return MB_ICONINFORMATION;
}

// Every box of the program is system-modal, topmost and brought to the foreground.
constexpr UINT kBoxFlags = MB_SYSTEMMODAL | MB_TOPMOST | MB_SETFOREGROUND;

}  // namespace

MainWindow::MainWindow(std::vector<std::string> extraVolumes)
    : presenter_(std::make_unique<app::MainPresenter>(*this)), extraVolumes_(std::move(extraVolumes)) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    windowIcon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_WINDOW), IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    windowIconSmall_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_WINDOW), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON),
                                                       ::GetSystemMetrics(SM_CYSMICON), 0));
    skyBlue_.Reset(::CreateSolidBrush(kSkyBlue));
    white_.Reset(::CreateSolidBrush(kWhite));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &MainWindow::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = windowIcon_;
    windowClass.hIconSm = windowIconSmall_;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;  // painted whole in WM_PAINT
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);

    // Made at the design place, then sized for the monitor's DPI it lands on.
    window_ = ::CreateWindowExW(kExStyle, kClassName, kTitle, kStyle, app::kMainWindowLeft, app::kMainWindowTop,
                                app::kMainWindowWidth, app::kMainWindowHeight, nullptr, nullptr, instance, this);
    if (window_ == nullptr) throw std::runtime_error("The main window could not be created: " + SystemErrorText(::GetLastError()));
    dpi_ = WindowDpi(window_);
    const SIZE outer = OuterSize(app::kMainWindowWidth, app::kMainWindowHeight, kStyle, kExStyle, dpi_);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    CreateFonts();
    CreateControls();
    PlaceControls();
    detailsDialog_ = std::make_unique<FileDetailsDialog>(window_);

    // Start-up as the presenter does it: the first log lines, the drive box, the empty grid.
    presenter_->Start(extraVolumes_);
}

MainWindow::~MainWindow() {
    detailsDialog_.reset();
    if (window_ != nullptr && ::IsWindow(window_)) ::DestroyWindow(window_);
    for (HBITMAP bitmap : {banner_, drivePicture_}) {
        if (bitmap != nullptr) ::DeleteObject(bitmap);
    }
    for (HICON icon : {windowIcon_, windowIconSmall_, searchIcon_, recoverIcon_}) {
        if (icon != nullptr) ::DestroyIcon(icon);
    }
}

// ---- Making and placing the controls ---------------------------------------------------

void MainWindow::CreateFonts() {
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

void MainWindow::CreateControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    banner_ = static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(IDB_BREVINOR_BANNER), IMAGE_BITMAP, 0, 0, 0));
    drivePicture_ = static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(IDB_BREVINOR_DRIVE), IMAGE_BITMAP, 0, 0, 0));
    searchIcon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_SEARCH), IMAGE_ICON, 15, 15, 0));
    recoverIcon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_RECOVER), IMAGE_ICON, 24, 24, 0));

    // Painted on the window, bottom to top.
    using Kind = Painted::Kind;
    const auto rectangle = [](const char* name, COLORREF fill, std::optional<COLORREF> border) {
        Painted item;
        item.kind = Kind::Rectangle;
        item.name = name;
        item.fill = fill;
        item.border = border;
        return item;
    };
    const auto text = [](const char* name, const wchar_t* caption, int font, UINT format = DT_LEFT | DT_TOP,
                         COLORREF colour = kBlack) {
        Painted item;
        item.kind = Kind::Text;
        item.name = name;
        item.text = caption;
        item.font = font;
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
    const auto driveLabel = [&](const char* name, const wchar_t* caption) {
        Painted item = text(name, caption, kVerdana13);
        item.growTo = kDrivePanelRight;
        return item;
    };
    const auto link = [&](Painted item, const char* address) {
        item.link = address;
        item.growTo = -1;  // as wide as its text
        return item;
    };
    constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    painted_ = {
        rectangle("Drive_Background", kSkyBlue, kBlack),
        text("Drive_Title", L"Drive Info", kVerdana15Bold, kCentred),
        driveLabel("Drive_MFTLocationLbl", L"MFT Location : Unknown"),
        driveLabel("Drive_SerialLbl", L"Serial : Unknown"),
        driveLabel("Drive_SizeLbl", L"Size : Unknown"),
        driveLabel("Drive_NameLbl", L"Name : Unknown"),
        driveLabel("Drive_MFTSizeLbl", L"MFT Size : Unknown"),
        driveLabel("Drive_MFTRecordsCountLbl", L"Number of Records : Unknown"),
        driveLabel("Drive_DeletedFilesLbl", L""),
        text("Drive_UnreadableRecordsLbl", L"", kTahoma9, DT_LEFT | DT_TOP, kMaroon),
        rectangle("ScannedFiles_Background", kSkyBlue, kBlack),
        text("ScannedFiles_Title", L"Report Search", kVerdana15Bold, kCentred),
        picture("ScannedFiles_Icon", drivePicture_, true),
        rectangle("Drive_BackgroundSeparator", kGray, std::nullopt),
        rectangle("ScannedFiles_BackgroundSeparator", kGray, std::nullopt),
        text("ScannedFiles_Subtitle1", L"File Name Search", kVerdana13),
        text("ScannedFiles_Subtitle2", L"Record Offset Search", kVerdana13),
        link(text("ScannedFiles_DollarSign", Widen(ui::kMakerNoticeText).c_str(), kVerdana11Bold), ui::kMakerNoticeAddress),
        rectangle("Log_Background", kWhite, kWhite),
        rectangle("Shape1", kWhite, kBlack),
        text("Label1", L"Scanning for Deleted Files...\r\n\r\nPlease Wait...", kTahoma19Bold, DT_CENTER | DT_VCENTER,
             ::GetSysColor(COLOR_BACKGROUND)),
        link(text("Label2", L"Get Data Recovery Software at", kVerdana11Bold), ui::kVendorWebAddress),
        link(picture("Image1", banner_, true), ui::kVendorProductPageAddress),
        link(text("Label3", Widen(ui::kVendorWebAddressText).c_str(), kVerdana11BoldUnderlined), ui::kVendorWebAddress),
        picture("Image2", drivePicture_, false),
    };
    PaintedNamed("Image1").growTo = 0;  // the banner keeps its box, cut at both sides

    // Controls with a window of their own, bottom to top.
    debugMode_ = MakeControl(window_, 0, L"BUTTON", L"Debug Mode", WS_TABSTOP | BS_AUTOCHECKBOX, kDebugModeId);
    driveCombo_ = MakeControl(window_, 0, WC_COMBOBOXW, L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                              kDriveComboId);
    list_ = std::make_unique<ResultListView>(
        window_, kListId, std::vector<std::string>(kResultHeaderTexts.begin(), kResultHeaderTexts.end()),
        [this](std::size_t row, std::size_t column) { return row < rows_.size() ? rows_[row].cells.at(column) : std::string(); },
        [this](std::size_t row) -> std::optional<COLORREF> {
            if (row >= details_.size()) return std::nullopt;
            const std::optional<LogColour> colour = app::RowTextColour(details_[row].condition);
            if (!colour) return std::nullopt;
            return ToColorRef(*colour);
        },
        [this](std::size_t row) { return row < details_.size() ? app::RowHintText(details_[row]) : std::string(); });
    ::SetWindowLongPtrW(list_->Handle(), GWL_STYLE, ::GetWindowLongPtrW(list_->Handle(), GWL_STYLE) | WS_CLIPSIBLINGS);
    fileNameEdit_ = MakeControl(window_, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                kFileNameEditId);
    fileNameSearch_ = MakeControl(window_, 0, L"BUTTON", L"", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON,
                                  kFileNameSearchId);
    scanButton_ = MakeControl(window_, 0, L"BUTTON", L"Scan Drive", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kScanId);
    offsetEdit_ = MakeControl(window_, WS_EX_CLIENTEDGE, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                              kOffsetEditId);
    offsetSearch_ = MakeControl(window_, 0, L"BUTTON", L"", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON,
                                kOffsetSearchId);
    recoverButton_ = MakeControl(window_, 0, L"BUTTON", L"  Recover the Selected File",
                                 WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kRecoverId);
    sortGroup_ = MakeControl(window_, 0, L"BUTTON", L" Sort order", WS_VISIBLE | BS_GROUPBOX, kSortGroupId);
    // Plain radio buttons, checked by the window (ShowSortItem): the stacking below is not
    // the order an automatic radio button would look for its partners in.
    sortByLocation_ = MakeControl(window_, 0, L"BUTTON", L"by Location", WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON,
                                  kSortByLocationId);
    sortByName_ = MakeControl(window_, 0, L"BUTTON", L"by Name", WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON, kSortByNameId);
    showWarnings_ = MakeControl(window_, 0, L"BUTTON", L"Log Warnings for Invalid MFT Records   ",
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
    for (HWND control : stacking) {
        if (control != nullptr) ::SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The tab order is the design's, kept by the window's loop (Dispatch).
    tabOrder_ = {driveCombo_,    list_->Handle(), log_->Handle(), fileNameEdit_, fileNameSearch_, scanButton_,
                 offsetEdit_,    offsetSearch_,   recoverButton_, sortByLocation_, sortByName_,   showWarnings_,
                 debugMode_};

    controlFonts_ = {{debugMode_, kTahoma9},      {driveCombo_, kTahoma13},       {list_->Handle(), kTahoma9},
                     {fileNameEdit_, kTahoma9},   {scanButton_, kVerdana13Bold},  {offsetEdit_, kTahoma9},
                     {recoverButton_, kTahoma11Bold}, {sortGroup_, kVerdana13},   {sortByLocation_, kVerdana13},
                     {sortByName_, kVerdana13},   {showWarnings_, kTahoma9},      {log_->Handle(), kTahoma9}};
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

    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                 instance, nullptr);
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    AddTooltip(fileNameSearch_, L"Find Next Occurrence...");
    AddTooltip(offsetSearch_, L"Reach this Offset...");
    AddTooltip(offsetEdit_, L"Hexadecimal Value Required");
    AddTooltip(driveCombo_, LPSTR_TEXTCALLBACKW);
    TOOLINFOW unreadable{};
    unreadable.cbSize = sizeof unreadable;
    unreadable.uFlags = TTF_SUBCLASS;
    unreadable.hwnd = window_;
    unreadable.uId = kUnreadableTipId;
    unreadable.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&unreadable));
}

void MainWindow::AddTooltip(HWND control, const wchar_t* text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text);
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

RECT MainWindow::Place(std::string_view name) const {
    const app::ControlPlace& place = app::PlaceOf(name);
    return RECT{Scale(place.left, dpi_), Scale(place.top, dpi_), Scale(place.left + place.width, dpi_),
                Scale(place.top + place.height, dpi_)};
}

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
        int height = place.bottom - place.top;
        if (control == driveCombo_) height += Scale(200, dpi_);  // the drop-down list
        ::SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const auto& [control, font] : controlFonts_) {
        if (control != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[font].Get()), TRUE);
    }
    ::SendMessageW(driveCombo_, CB_SETITEMHEIGHT, 0, Scale(16, dpi_));
    list_->SetColumnWidths(Scale(90, dpi_));
    ::InvalidateRect(window_, nullptr, TRUE);
}

void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    CreateFonts();
    ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceControls();
}

// ---- Painting ----------------------------------------------------------------------------

MainWindow::Painted& MainWindow::PaintedNamed(const char* name) {
    for (Painted& item : painted_) {
        if (std::string_view(item.name) == name) return item;
    }
    throw std::out_of_range(std::string("Nothing painted is named ") + name);
}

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

void MainWindow::Paint(HDC dc) {
    RECT client{};
    ::GetClientRect(window_, &client);
    ::FillRect(dc, &client, skyBlue_.Get());
    ::SetBkMode(dc, TRANSPARENT);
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
                if (item.picture == nullptr) break;
                BITMAP bitmap{};
                ::GetObjectW(item.picture, sizeof bitmap, &bitmap);
                const int width = Scale(bitmap.bmWidth, dpi_), height = Scale(bitmap.bmHeight, dpi_);
                int left = rect.left, top = rect.top;
                if (item.centred) {
                    left += ((rect.right - rect.left) - width) / 2;
                    top += ((rect.bottom - rect.top) - height) / 2;
                }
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

void MainWindow::InvalidatePainted(const char* name) {
    const HDC dc = ::GetDC(window_);
    RECT rect = PaintedRect(PaintedNamed(name), dc);
    ::ReleaseDC(window_, dc);
    // The old text may have been wider: the label's whole row up to the panel's edge.
    rect.right = std::max<LONG>(rect.right, Scale(kDrivePanelRight, dpi_));
    ::InvalidateRect(window_, &rect, FALSE);
}

// ---- The window's messages ----------------------------------------------------------------

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::GroupProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR data) {
    // A group box paints its frame and caption only; the window under it is not painted
    // there (it clips its children), so the group fills its inside with the window's colour.
    if (message == WM_ERASEBKGND) {
        auto* self = reinterpret_cast<MainWindow*>(data);
        RECT inside{};
        ::GetClientRect(group, &inside);
        ::FillRect(reinterpret_cast<HDC>(wParam), &inside, self->skyBlue_.Get());
        return TRUE;
    }
    return ::DefSubclassProc(group, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data) {
    // Enter in a search edit runs its search (and does not beep).
    if (message == WM_CHAR && wParam == L'\r') {
        auto* self = reinterpret_cast<MainWindow*>(data);
        if (id == kFileNameEditId) self->FileNameSearchBtnClick();
        if (id == kOffsetEditId) self->OffsetSearchBtnClick();
        return 0;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(window_, &paint);
            // Drawn off screen first, then copied at once: no flicker while labels change.
            RECT client{};
            ::GetClientRect(window_, &client);
            const HDC buffer = ::CreateCompatibleDC(dc);
            const HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
            const HGDIOBJ old = ::SelectObject(buffer, bitmap);
            Paint(buffer);
            ::BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
            ::SelectObject(buffer, old);
            ::DeleteObject(bitmap);
            ::DeleteDC(buffer);
            ::EndPaint(window_, &paint);
            return 0;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (id == kDriveComboId && code == CBN_SELCHANGE) {
                DriveComboBoxChange();
            } else if (code == BN_CLICKED) {
                switch (id) {
                    case kScanId: ScanBtnClick(); break;
                    case kRecoverId: RecoverBtnClick(); break;
                    case kFileNameSearchId: FileNameSearchBtnClick(); break;
                    case kOffsetSearchId: OffsetSearchBtnClick(); break;
                    case kDebugModeId: DebugModeCheckBoxClick(); break;
                    case kSortByLocationId:
                    case kSortByNameId: {
                        const int item = id == kSortByNameId ? 1 : 0;
                        ShowSortItem(item);
                        if (item != sortItem_) {
                            sortItem_ = item;
                            RunHandler([&] { SortRows(item); });
                        }
                        break;
                    }
                    default: break;
                }
            }
            return 0;
        }
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            LRESULT result = 0;
            if (list_ && list_->OnNotify(header, result)) return result;
            if (header.code == TTN_GETDISPINFOW) {
                auto& info = *reinterpret_cast<NMTTDISPINFOW*>(lParam);
                if (header.idFrom == kUnreadableTipId) info.lpszText = unreadableHint_.data();
                if (header.idFrom == reinterpret_cast<UINT_PTR>(driveCombo_)) info.lpszText = driveHint_.data();
                return 0;
            }
            return 0;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            const auto control = reinterpret_cast<HWND>(lParam);
            ::SetBkMode(dc, TRANSPARENT);
            // The log pane's check boxes lie on white, the rest on the window's sky blue.
            if (control == showWarnings_ || control == debugMode_) {
                ::SetBkColor(dc, kWhite);
                return reinterpret_cast<LRESULT>(white_.Get());
            }
            ::SetBkColor(dc, kSkyBlue);
            return reinterpret_cast<LRESULT>(skyBlue_.Get());
        }
        case WM_SETCURSOR: {
            const auto over = reinterpret_cast<HWND>(wParam);
            bool hand = over == scanButton_ || over == recoverButton_ || over == fileNameSearch_ || over == offsetSearch_;
            if (over == window_ && LOWORD(lParam) == HTCLIENT) {
                POINT cursor{};
                ::GetCursorPos(&cursor);
                ::ScreenToClient(window_, &cursor);
                hand = LinkAt(cursor) != nullptr;
            }
            if (hand && ::IsWindowEnabled(over)) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_LBUTTONUP: {
            const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (const Painted* item = LinkAt(point)) OpenAddress(item->link);
            return 0;
        }
        case WM_DPICHANGED: OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
        case WM_CLOSE: OnClose(); return 0;
        case WM_DESTROY: ::PostQuitMessage(0); return 0;
        default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::RunHandler(const std::function<void()>& handler) {
    ++handlersRunning_;
    try {
        handler();
    } catch (...) {
        --handlersRunning_;
        throw;
    }
    --handlersRunning_;
    if (handlersRunning_ == 0 && closeAsked_ && ::IsWindow(window_)) ::DestroyWindow(window_);
}

void MainWindow::OnClose() {
    // Closing the window during a scan stops the scan; the window closes once the running
    // handler has returned.
    presenter_->RequestStopScan();
    if (handlersRunning_ > 0) {
        closeAsked_ = true;
        return;
    }
    ::DestroyWindow(window_);
}

// ---- The loop ---------------------------------------------------------------------------------

void MainWindow::Dispatch(MSG& message) {
    // Tab and Shift+Tab move through the controls in the design's tab order, skipping those
    // hidden or disabled.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && ::IsChild(window_, message.hwnd) &&
        ::GetKeyState(VK_CONTROL) >= 0) {
        HWND focus = ::GetFocus();
        while (focus != nullptr && ::GetParent(focus) != window_) focus = ::GetParent(focus);
        const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), focus);
        const bool back = ::GetKeyState(VK_SHIFT) < 0;
        const std::size_t count = tabOrder_.size();
        std::size_t index = at == tabOrder_.end() ? (back ? 0 : count - 1) : static_cast<std::size_t>(at - tabOrder_.begin());
        for (std::size_t step = 0; step < count; ++step) {
            index = back ? (index + count - 1) % count : (index + 1) % count;
            HWND next = tabOrder_[index];
            // Of the two sort items only the selected one is a stop.
            if ((next == sortByLocation_ && sortItem_ != 0) || (next == sortByName_ && sortItem_ != 1)) continue;
            if (next != nullptr && ::IsWindowVisible(next) && ::IsWindowEnabled(next)) {
                ::SetFocus(next);
                break;
            }
        }
        return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

int MainWindow::Run() {
    if (quitCode_) return *quitCode_;
    MSG message;
    BOOL got;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) Dispatch(message);
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

void MainWindow::Pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode_ = static_cast<int>(message.wParam);
            break;
        }
        Dispatch(message);
    }
}

void MainWindow::RunLoop(const std::function<bool()>& tick) {
    // The window's own loop runs while the worker scans, and gives the presenter a turn at a
    // steady pace. It also ends when the program is quitting.
    const UINT_PTR timer = ::SetTimer(window_, kScanTimer, kScanTickMilliseconds, nullptr);
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            quitCode_ = got == 0 ? static_cast<int>(message.wParam) : 1;
            break;
        }
        if (message.message == WM_TIMER && message.hwnd == window_ && message.wParam == kScanTimer) {
            if (!tick()) break;
            continue;
        }
        Dispatch(message);
    }
    if (timer != 0) ::KillTimer(window_, kScanTimer);
    // A quit taken from the queue here is the window's loop's to see as well.
    if (quitCode_) ::PostQuitMessage(*quitCode_);
}

// ---- Handlers ------------------------------------------------------------------------------

std::string MainWindow::SelectedDriveVolume() const {
    const LRESULT index = ::SendMessageW(driveCombo_, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= driveVolumes_.size()) return {};
    return driveVolumes_[static_cast<std::size_t>(index)];
}

void MainWindow::DriveComboBoxChange() {
    const LRESULT index = ::SendMessageW(driveCombo_, CB_GETCURSEL, 0, 0);
    driveHint_.clear();
    if (index >= 0 && static_cast<std::size_t>(index) < driveVolumes_.size()) {
        const auto length = ::SendMessageW(driveCombo_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        ::SendMessageW(driveCombo_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::wcslen(text.c_str()));
        driveHint_ = text + L"\r\n" + Widen(driveVolumes_[static_cast<std::size_t>(index)]);
    }
    RunHandler([&] { presenter_->DriveChanged(SelectedDriveVolume()); });
}

void MainWindow::ScanBtnClick() {
    RunHandler([&] { presenter_->Scan(SelectedDriveVolume()); });
}

void MainWindow::RecoverBtnClick() {
    RunHandler([&] { presenter_->Recover(); });
}

void MainWindow::SortRows(int column) {
    // For now the rows are ordered here through the result list's own sort keys.
    const std::vector<std::size_t> order = SortOrder(rows_, column == 1 ? 1 : 0);
    std::vector<ResultRow> sortedRows;
    std::vector<app::RowDetails> sortedDetails;
    sortedRows.reserve(rows_.size());
    sortedDetails.reserve(details_.size());
    for (std::size_t index : order) {
        sortedRows.push_back(std::move(rows_[index]));
        sortedDetails.push_back(std::move(details_[index]));
    }
    rows_ = std::move(sortedRows);
    details_ = std::move(sortedDetails);
    list_->Invalidate();
}

namespace {
std::string WindowTextOf(HWND control) {
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    text.resize(std::wcslen(text.c_str()));
    return Narrow(text);
}
}  // namespace

void MainWindow::FileNameSearchBtnClick() {
    RunHandler([&] { presenter_->SearchByName(WindowTextOf(fileNameEdit_)); });
}

void MainWindow::OffsetSearchBtnClick() {
    RunHandler([&] { presenter_->SearchByLocation(WindowTextOf(offsetEdit_)); });
}

void MainWindow::DebugModeCheckBoxClick() {
    if (suppressDebugToggle_) return;
    const bool wasOn = presenter_->DebugMode();
    const bool on = presenter_->ToggleDebugMode();
    if (!wasOn && !on) {
        // The user said No: the box is unticked again without asking once more.
        suppressDebugToggle_ = true;
        ::SendMessageW(debugMode_, BM_SETCHECK, BST_UNCHECKED, 0);
        suppressDebugToggle_ = false;
    }
    if (on) ::CreateDirectoryW(Win32Path(DebugFolder()).c_str(), nullptr);
}

// ---- The presenter's view: the drive panel, the enabled state ------------------------------

void MainWindow::SetDriveEntries(const std::vector<app::DriveEntry>& entries) {
    // CB_SETCURSEL sends no CBN_SELCHANGE: the program's own selection is no user's pick.
    ::SendMessageW(driveCombo_, CB_RESETCONTENT, 0, 0);
    driveVolumes_.clear();
    int widest = 0;
    const HDC dc = ::GetDC(driveCombo_);
    for (const app::DriveEntry& entry : entries) {
        const std::wstring text = Widen(entry.text);
        ::SendMessageW(driveCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        driveVolumes_.push_back(entry.volume);
        widest = std::max(widest, TextWidth(dc, fonts_[kTahoma13].Get(), text));
    }
    ::ReleaseDC(driveCombo_, dc);
    // The list is as wide as its widest entry: each shows in full.
    ::SendMessageW(driveCombo_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(std::max(Scale(220, dpi_), widest + Scale(32, dpi_))), 0);
    ::SendMessageW(driveCombo_, CB_SETCURSEL, entries.empty() ? static_cast<WPARAM>(-1) : 0, 0);
    driveHint_ = entries.empty() ? std::wstring() : Widen(entries.front().text) + L"\r\n" + Widen(entries.front().volume);
}

void MainWindow::SetDriveLabel(DriveLabel label, std::string_view text) {
    const char* name = nullptr;
    switch (label) {
        case DriveLabel::Name: name = "Drive_NameLbl"; break;
        case DriveLabel::Serial: name = "Drive_SerialLbl"; break;
        case DriveLabel::Size: name = "Drive_SizeLbl"; break;
        case DriveLabel::MftLocation: name = "Drive_MFTLocationLbl"; break;
        case DriveLabel::MftSize: name = "Drive_MFTSizeLbl"; break;
        case DriveLabel::RecordsCount: name = "Drive_MFTRecordsCountLbl"; break;
    }
    if (name == nullptr) return;
    InvalidatePainted(name);
    PaintedNamed(name).text = Widen(text);
    InvalidatePainted(name);
}

void MainWindow::SetScanCounts(std::string_view listed, std::string_view unreadable, std::string_view unreadableHint) {
    for (auto [name, text] : {std::pair{"Drive_DeletedFilesLbl", listed}, std::pair{"Drive_UnreadableRecordsLbl", unreadable}}) {
        InvalidatePainted(name);
        PaintedNamed(name).text = Widen(text);
        InvalidatePainted(name);
    }
    unreadableHint_ = Widen(unreadableHint);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = kUnreadableTipId;
    const HDC dc = ::GetDC(window_);
    tool.rect = unreadableHint_.empty() ? RECT{} : PaintedRect(PaintedNamed("Drive_UnreadableRecordsLbl"), dc);
    ::ReleaseDC(window_, dc);
    ::SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::SetStatusText(std::string_view) {
    // The status line (LogLbl) belongs to the log pane, which is never shown: nothing to do.
}

bool MainWindow::ShowInvalidRecordWarnings() const {
    return ::SendMessageW(showWarnings_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::EnableControls(bool enabled, bool hideGrid) {
    const HWND controls[] = {scanButton_,   driveCombo_,    recoverButton_, sortGroup_,    sortByLocation_,
                             sortByName_,   fileNameEdit_,  fileNameSearch_, offsetEdit_,  offsetSearch_,
                             list_->Handle()};
    for (HWND control : controls) ::EnableWindow(control, enabled ? TRUE : FALSE);
    ::ShowWindow(list_->Handle(), hideGrid ? SW_HIDE : SW_SHOW);
}

// ---- The presenter's view: the grid ---------------------------------------------------------

void MainWindow::ClearRows() {
    rows_.clear();
    rows_.shrink_to_fit();
    details_.clear();
    details_.shrink_to_fit();
    list_->Reset(0);
}

void MainWindow::AppendRows(std::vector<ResultRow>& rows, std::vector<app::RowDetails>& details) {
    details.resize(rows.size());
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    details_.insert(details_.end(), std::make_move_iterator(details.begin()), std::make_move_iterator(details.end()));
    rows.clear();
    details.clear();
    list_->Appended(rows_.size());
}

int MainWindow::CurrentRow() const {
    const std::optional<std::size_t> row = list_->CurrentRow();
    return row ? static_cast<int>(*row) + 1 : 0;
}

void MainWindow::SetCurrentRow(int row) {
    if (row >= 1) list_->SetCurrentRow(static_cast<std::size_t>(row) - 1);
}

std::vector<std::size_t> MainWindow::SelectedRows() const { return list_->SelectedRows(); }

void MainWindow::ShowSortItem(int item) {
    ::CheckRadioButton(window_, kSortByLocationId, kSortByNameId, item == 1 ? kSortByNameId : kSortByLocationId);
}

void MainWindow::ShowSortByLocation() {
    sortItem_ = 0;
    ShowSortItem(0);
}

// ---- The presenter's view: boxes and dialogs ---------------------------------------------------

void MainWindow::ShowBox(BoxKind kind, std::string_view caption, std::string_view text) {
    if (BoxOverride) {
        BoxOverride(kind, caption, text);
        return;
    }
    ::MessageBoxW(window_, Widen(text).c_str(), Widen(caption).c_str(), MB_OK | BoxIcon(kind) | kBoxFlags);
}

bool MainWindow::AskYesNo(std::string_view caption, std::string_view text) {
    if (BoxOverride) {
        BoxOverride(BoxKind::Warning, caption, text);
        return false;
    }
    return ::MessageBoxW(window_, Widen(text).c_str(), Widen(caption).c_str(),
                         MB_YESNO | MB_DEFBUTTON1 | MB_ICONEXCLAMATION | kBoxFlags) == IDYES;
}

std::string MainWindow::AskSavePath(std::string_view presetName) {
    if (SavePathOverride) return SavePathOverride(presetName);
    // Room for a long path; the preset is a plain file name.
    std::vector<wchar_t> path(32768, L'\0');
    const std::wstring preset = Widen(presetName);
    std::copy_n(preset.begin(), std::min(preset.size(), path.size() - 1), path.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = L"All Files (*.*)\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    // The dialog asks before it replaces a file.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!::GetSaveFileNameW(&dialog)) return {};
    return Narrow(path.data());
}

std::string MainWindow::AskFolder() {
    std::string chosen;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                     reinterpret_cast<void**>(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->Show(window_)) && SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                chosen = Narrow(path);
                ::CoTaskMemFree(path);
            }
            item->Release();
        }
        dialog->Release();
        return chosen;
    }
    // Systems without the file dialog objects: the older folder browser.
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&browse)) {
        std::vector<wchar_t> path(32768, L'\0');
        if (::SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), 0)) chosen = Narrow(path.data());
        ::CoTaskMemFree(list);
    }
    return chosen;
}

bool MainWindow::ShowDetails(const app::FileDetails& details) { return detailsDialog_->Show(details); }

// ---- The presenter's view: the event log and debug files --------------------------------------

void MainWindow::AppendLogLine(std::string_view prefix, std::string_view message, LogColour colour) {
    log_->Append(prefix, message, colour);
}

std::string MainWindow::DebugFolder() const {
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring folder(path.data(), std::min<std::size_t>(length, path.size()));
    const std::size_t slash = folder.find_last_of(L"\\/");
    folder.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return Narrow(folder) + "Debug\\";
}

std::size_t MainWindow::WriteDebugFile(std::string_view fileName, ByteView bytes) {
    UniqueHandle file(::CreateFileW(Win32Path(DebugFolder() + std::string(fileName)).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return 0;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(file.Get(), bytes.data() + written, piece, &done, nullptr) || done == 0) break;
        written += done;
    }
    return written;
}

}  // namespace brevinor::win32
