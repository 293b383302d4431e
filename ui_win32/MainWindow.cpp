// The main window over Win32: start-up, the window's messages and loop, the handlers
// forwarded to the presenter, and the presenter's view (labels, grid, boxes, dialogs, the
// event log). Its look (controls, fonts, painting) is in MainWindowLook.cpp.
#include "ui_win32/MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

#include "app/ConditionStyle.h"
#include "app/MainLayout.h"
#include "app/SnapshotRows.h"
#include "app/WindowTexts.h"
#include "platform/WideText_win32.h"
#include "ui_win32/MainWindowParts.h"
#include "ui_win32/ResourceIds.h"
#include "ui_win32/SystemDialogs.h"

namespace brevinor::win32 {
namespace {

// The name under which the constructor both registers the class and creates the window.
constexpr wchar_t kClassName[] = L"BrevinorMainWindow";
// There is no thick frame or maximise box, so the size is fixed and set only by OuterSize.
// WS_CLIPCHILDREN keeps the window's painting off its controls.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Given both to CreateWindowExW and to OuterSize, so the frame added for the DPI matches the real
// one.
constexpr DWORD kExStyle = 0;
// The timer that gives the presenter its turns while a scan runs (app::kScanTurnMilliseconds;
// Windows rounds it up to its own timer resolution).
constexpr UINT_PTR kScanTimer = 1;

// Opens the address with its default handler; the result of ShellExecuteW is not checked.
void OpenAddress(const char* address) {
    ::ShellExecuteW(nullptr, L"open", Widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

// The presenter is made first but driven only at the end, once the window, fonts, controls and
// details dialog exist, since Start fills the drive box and grid.
MainWindow::MainWindow(std::vector<std::string> extraVolumes)
    : presenter_(std::make_unique<app::MainPresenter>(*this)), extraVolumes_(std::move(extraVolumes)) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The large and small icons are loaded at the system's sizes for each. The class uses them,
    // and the destructor destroys them.
    windowIcon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_WINDOW), IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    windowIconSmall_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVINOR_WINDOW), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON),
                                                       ::GetSystemMetrics(SM_CYSMICON), 0));
    // These brushes are returned for WM_CTLCOLOR* and used by the group boxes. They must live as
    // long as the controls that paint with them.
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
    window_ = ::CreateWindowExW(kExStyle, kClassName, Widen(app::kMainWindowTitle).c_str(), kStyle, app::kMainWindowLeft, app::kMainWindowTop,
                                app::kMainWindowWidth, app::kMainWindowHeight, nullptr, nullptr, instance, this);
    // Creation failure ends construction with the system's text for the error.
    if (window_ == nullptr) throw std::runtime_error("The main window could not be created: " + SystemErrorText(::GetLastError()));
    // Read only after creation, because the DPI depends on the monitor the window lands on; the
    // window was made at the design size in raw pixels.
    dpi_ = WindowDpi(window_);
    // At 120 DPI each client length becomes MulDiv(length, 120, 96), and the frame is added around
    // that.
    const SIZE outer = OuterSize(app::kMainWindowWidth, app::kMainWindowHeight, kStyle, kExStyle, dpi_);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The order matters: fonts exist before the controls that take them, controls before they are
    // placed, and the window before the dialog it owns.
    CreateFonts();
    CreateControls();
    PlaceControls();
    detailsDialog_ = std::make_unique<FileDetailsDialog>(window_);

    // Start-up as the presenter does it: the first log lines, the drive box, the empty grid.
    presenter_->Start(extraVolumes_);
}

// The details dialog goes first, while its owner window still exists. The window goes next, then
// the bitmaps and icons that it and its class used.
MainWindow::~MainWindow() {
    detailsDialog_.reset();
    if (window_ != nullptr && ::IsWindow(window_)) ::DestroyWindow(window_);
    // Bitmaps are freed with DeleteObject and icons with DestroyIcon, as each kind needs.
    for (HBITMAP bitmap : {banner_, drivePicture_}) {
        if (bitmap != nullptr) ::DeleteObject(bitmap);
    }
    for (HICON icon : {windowIcon_, windowIconSmall_, searchIcon_, recoverIcon_}) {
        if (icon != nullptr) ::DestroyIcon(icon);
    }
}

// ---- The window's messages ----------------------------------------------------------------

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before CreateWindowExW returns, so window_ is set here and the MainWindow
    // from lpCreateParams is stored for every later message.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE have no MainWindow yet and get the default handling.
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::GroupProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR data) {
    // A group box paints its frame and caption only; the window under it is not painted
    // there (it clips its children), so the group fills its inside with the window's colour.
    if (message == WM_ERASEBKGND) {
        // The subclass's reference data carries the MainWindow, whose sky-blue brush fills the
        // group.
        auto* self = reinterpret_cast<MainWindow*>(data);
        RECT inside{};
        ::GetClientRect(group, &inside);
        ::FillRect(reinterpret_cast<HDC>(wParam), &inside, self->skyBlue_.Get());
        // Returning TRUE reports the background as erased, so nothing erases it again.
        return TRUE;
    }
    return ::DefSubclassProc(group, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data) {
    // Enter in a search edit runs its search (and does not beep).
    if (message == WM_CHAR && wParam == L'\r') {
        auto* self = reinterpret_cast<MainWindow*>(data);
        // The subclass id is compared with the edits' ids, so it tells which search to run.
        if (id == kFileNameEditId) self->FileNameSearchBtnClick();
        if (id == kOffsetEditId) self->OffsetSearchBtnClick();
        // Returning 0 keeps the carriage return from the single-line edit, which would otherwise
        // beep.
        return 0;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Nothing is erased, because WM_PAINT copies over the whole client area and an erase would
        // only flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = ::BeginPaint(window_, &paint);
            // Drawn off screen first, then copied at once: no flicker while labels change.
            RECT client{};
            ::GetClientRect(window_, &client);
            const HDC buffer = ::CreateCompatibleDC(dc);
            // The bitmap is made compatible with the screen DC, not the memory DC, whose default
            // bitmap is a one-pixel monochrome one.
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
            // The combo's change is matched by id before BN_CLICKED, as notification codes of
            // different control kinds can share values.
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
                        // Item 0 is the location and 1 the name, the same numbering as SortColumn
                        // in Dispatch.
                        const int item = id == kSortByNameId ? 1 : 0;
                        ShowSortItem(item);
                        // Through RunHandler, so a close asked while the presenter works waits for
                        // it. The lambda runs before item goes out of scope.
                        RunHandler([&] { presenter_->SortItemClicked(item); });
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
            // A change of the selection is told once, however many rows it touched.
            const bool selection = header.code == LVN_ITEMCHANGED || header.code == LVN_ODSTATECHANGED;
            if (list_ && header.hwndFrom == list_->Handle() && selection && !selectionChangePosted_) {
                // The flag is set only when the post succeeds. A failed post leaves it clear, so
                // the next notice tries again.
                selectionChangePosted_ = ::PostMessageW(window_, kSelectionChangedMessage, 0, 0) != FALSE;
            }
            // The grid handles its own notifications and gives their result back.
            if (list_ && list_->OnNotify(header, result)) return result;
            if (header.code == TTN_GETDISPINFOW) {
                auto& info = *reinterpret_cast<NMTTDISPINFOW*>(lParam);
                // lpszText points into member strings, so the text outlives this return. The drive
                // combo's tool is keyed by its window handle.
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
            // Hand cursor over the four action buttons; over the window itself, only over a
            // painted link.
            bool hand = over == scanButton_ || over == recoverButton_ || over == fileNameSearch_ || over == offsetSearch_;
            // For the window's own client area, the cursor's point is found and looked up among
            // the painted links.
            if (over == window_ && LOWORD(lParam) == HTCLIENT) {
                POINT cursor{};
                ::GetCursorPos(&cursor);
                ::ScreenToClient(window_, &cursor);
                hand = LinkAt(cursor) != nullptr;
            }
            // Disabled buttons keep the arrow, and TRUE stops the default from resetting the
            // cursor.
            if (hand && ::IsWindowEnabled(over)) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            // Falls through to DefWindowProcW, which sets the class's arrow cursor.
            break;
        }
        case WM_LBUTTONUP: {
            // The casts to short keep negative coordinates negative.
            const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (const Painted* item = LinkAt(point)) OpenAddress(item->link);
            return 0;
        }
        case kSelectionChangedMessage:
            // Cleared before the presenter runs, so a selection change made during its work posts
            // a new message.
            selectionChangePosted_ = false;
            Presenter().SelectionChanged();
            return 0;
        case WM_CONTEXTMENU:
            // Only the scan button has a menu; a right-click on anything else gets the default
            // handling.
            if (reinterpret_cast<HWND>(wParam) == scanButton_) {
                ScanBtnMenu(lParam);
                return 0;
            }
            break;
        // HIWORD(wParam) is the new vertical DPI, and lParam is the size and place Windows
        // suggests.
        case WM_DPICHANGED: OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
        // Not passed to DefWindowProcW, which would destroy the window at once, even mid-scan.
        case WM_CLOSE: OnClose(); return 0;
        // The quit ends Run, RunLoop or Pump, whichever loop is taking messages.
        case WM_DESTROY: ::PostQuitMessage(0); return 0;
        default: break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

// Handlers nest: a scan's RunLoop dispatches clicks whose handlers run inside the first. The
// counter holds how many are in progress.
void MainWindow::RunHandler(const std::function<void()>& handler) {
    ++handlersRunning_;
    try {
        handler();
    } catch (...) {
        --handlersRunning_;
        throw;
    }
    --handlersRunning_;
    // Only the outermost handler's end closes the window, and only if a close was asked meanwhile;
    // IsWindow skips a window already gone.
    if (handlersRunning_ == 0 && closeAsked_ && ::IsWindow(window_)) ::DestroyWindow(window_);
}

void MainWindow::OnClose() {
    // Closing the window during a scan stops the scan; the window closes once the running
    // handler has returned.
    presenter_->RequestStopScan();
    // During a handler the window must outlive its caller, so the close is only noted and
    // RunHandler finishes it.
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
        // Focus may sit in a grandchild, such as a combo's edit, so it is climbed up to the
        // window's direct child.
        HWND focus = ::GetFocus();
        while (focus != nullptr && ::GetParent(focus) != window_) focus = ::GetParent(focus);
        const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), focus);
        const bool back = ::GetKeyState(VK_SHIFT) < 0;
        const std::size_t count = tabOrder_.size();
        // Focus outside the order starts just before the first stop going forward, or just after
        // the last going back. With 11 stops forward: index 10, then (10 + 1) % 11 = 0.
        std::size_t index = at == tabOrder_.end() ? (back ? 0 : count - 1) : static_cast<std::size_t>(at - tabOrder_.begin());
        // At most one full round: if no control can take focus, it stays where it was.
        for (std::size_t step = 0; step < count; ++step) {
            index = back ? (index + count - 1) % count : (index + 1) % count;
            HWND next = tabOrder_[index];
            // Of the two sort items only the selected one is a stop.
            const int sortItem = presenter_->SortColumn();
            // Like a radio group, where one Tab stop stands for both items.
            if ((next == sortByLocation_ && sortItem != 0) || (next == sortByName_ && sortItem != 1)) continue;
            if (next != nullptr && ::IsWindowVisible(next) && ::IsWindowEnabled(next)) {
                ::SetFocus(next);
                break;
            }
        }
        // The Tab is used here and never translated or dispatched; Ctrl+Tab takes the normal path.
        return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

int MainWindow::Run() {
    // A quit already taken by Pump or RunLoop returns at once; GetMessageW would otherwise wait
    // for a WM_QUIT no longer queued.
    if (quitCode_) return *quitCode_;
    MSG message;
    BOOL got;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) Dispatch(message);
    // GetMessageW gives -1 on error, which becomes exit code 1.
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

// Empties the queue without waiting, and stops at WM_QUIT, keeping its code for Run.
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
    const UINT_PTR timer = ::SetTimer(window_, kScanTimer, static_cast<UINT>(app::kScanTurnMilliseconds), nullptr);
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // Same exit codes as Run: the quit's wParam, or 1 for a GetMessageW error.
            quitCode_ = got == 0 ? static_cast<int>(message.wParam) : 1;
            break;
        }
        // Only this window's scan timer is a tick, and it is never dispatched; tick returning
        // false ends the loop.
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
    // CB_GETCURSEL gives -1 with nothing selected. That, or an index past the volumes, gives an
    // empty string.
    const LRESULT index = ::SendMessageW(driveCombo_, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= driveVolumes_.size()) return {};
    return driveVolumes_[static_cast<std::size_t>(index)];
}

void MainWindow::DriveComboBoxChange() {
    const LRESULT index = ::SendMessageW(driveCombo_, CB_GETCURSEL, 0, 0);
    driveHint_.clear();
    if (index >= 0 && static_cast<std::size_t>(index) < driveVolumes_.size()) {
        const auto length = ::SendMessageW(driveCombo_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        // One extra character for the terminator; a CB_ERR length of -1 is clamped to 0.
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        ::SendMessageW(driveCombo_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        // Trimmed to what CB_GETLBTEXT copied, up to the first terminator.
        text.resize(std::wcslen(text.c_str()));
        // The hint is the entry's text with its volume on a second line, the same form
        // SetDriveEntries gives the first entry.
        driveHint_ = text + L"\r\n" + Widen(driveVolumes_[static_cast<std::size_t>(index)]);
    }
    RunHandler([&] { presenter_->DriveChanged(SelectedDriveVolume()); });
}

void MainWindow::ScanBtnMenu(LPARAM at) {
    if (!::IsWindowEnabled(scanButton_)) return;
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (point.x == -1 && point.y == -1) {  // from the keyboard: under the button
        RECT box{};
        ::GetWindowRect(scanButton_, &box);
        point = {box.left, box.bottom};
    }
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) return;
    // The ids start at 1, because TrackPopupMenu with TPM_RETURNCMD gives 0 when the menu is
    // dismissed.
    enum : UINT { kScanItem = 1, kDeepScanItem = 2, kSnapshotScanItem = 3 };
    ::AppendMenuW(menu, MF_STRING, kScanItem, Widen(app::kScanMenuItem).c_str());
    ::AppendMenuW(menu, MF_STRING, kDeepScanItem, Widen(app::kDeepScanMenuItem).c_str());
    // Offered when the volume has shadow copies; otherwise greyed, saying why.
    const app::SnapshotScanOffer offer = app::OfferSnapshotScan(SelectedDriveVolume());
    ::AppendMenuW(menu, MF_STRING | (offer.available ? 0u : MF_GRAYED), kSnapshotScanItem, Widen(offer.itemText).c_str());
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY sends no
    // menu notifications.
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, point.x, point.y, 0, window_, nullptr));
    ::DestroyMenu(menu);
    if (chosen == kScanItem) ScanBtnClick();
    // The second argument, true, asks for the deep scan; the snapshot scan passes false and then
    // true.
    if (chosen == kDeepScanItem) RunHandler([&] { presenter_->Scan(SelectedDriveVolume(), true); });
    if (chosen == kSnapshotScanItem) RunHandler([&] { presenter_->Scan(SelectedDriveVolume(), false, true); });
}

void MainWindow::ScanBtnClick() {
    RunHandler([&] { presenter_->Scan(SelectedDriveVolume()); });
}

void MainWindow::RecoverBtnClick() {
    RunHandler([&] { presenter_->Recover(); });
}

// Any column but 1 sorts by location (0).
void MainWindow::SortRows(int column) { presenter_->SortRows(column == 1 ? 1 : 0); }

namespace {
std::string WindowTextOf(HWND control) {
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    text.resize(std::wcslen(text.c_str()));
    // The presenter takes narrow strings; Narrow makes them from the edit's wide text.
    return Narrow(text);
}
}  // namespace

void MainWindow::FileNameSearchBtnClick() {
    RunHandler([&] { presenter_->SearchByName(WindowTextOf(fileNameEdit_)); });
}

void MainWindow::OffsetSearchBtnClick() {
    RunHandler([&] { presenter_->SearchByLocation(WindowTextOf(offsetEdit_)); });
}

// Unlike the other handlers, not wrapped in RunHandler.
void MainWindow::DebugModeCheckBoxClick() { presenter_->ToggleDebugMode(); }

void MainWindow::ShowDebugMode(bool on) {
    // BM_SETCHECK sends no BN_CLICKED: the program's own tick is no user's click.
    ::SendMessageW(debugMode_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---- The presenter's view: the drive panel, the enabled state ------------------------------

void MainWindow::SetDriveEntries(const std::vector<app::DriveEntry>& entries) {
    // CB_SETCURSEL sends no CBN_SELCHANGE: the program's own selection is no user's pick.
    ::SendMessageW(driveCombo_, CB_RESETCONTENT, 0, 0);
    // The combo's indices map to driveVolumes_ by position, which holds while each CB_ADDSTRING
    // appends at the end.
    driveVolumes_.clear();
    int widest = 0;
    const HDC dc = ::GetDC(driveCombo_);
    for (const app::DriveEntry& entry : entries) {
        const std::wstring text = Widen(entry.text);
        ::SendMessageW(driveCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        driveVolumes_.push_back(entry.volume);
        // Measured in the combo's own font, so the list width fits what is drawn.
        widest = std::max(widest, TextWidth(dc, fonts_[kTahoma13].Get(), text));
    }
    ::ReleaseDC(driveCombo_, dc);
    // The list is as wide as its widest entry: each shows in full.
    const int listWidth = std::max(Scale(app::kDriveListMinWidth, dpi_), widest + Scale(app::kDriveListMargin, dpi_));
    ::SendMessageW(driveCombo_, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(listWidth), 0);
    ::SendMessageW(driveCombo_, CB_SETCURSEL, entries.empty() ? static_cast<WPARAM>(-1) : 0, 0);
    // The first entry is selected without a notification, so its hint is set here.
    driveHint_ = entries.empty() ? std::wstring() : Widen(entries.front().text) + L"\r\n" + Widen(entries.front().volume);
}

void MainWindow::SetRecoverCaption(std::string_view caption) {
    ::SetWindowTextW(recoverButton_, Widen(caption).c_str());
}

void MainWindow::EnableRecoverButton(bool enabled) { ::EnableWindow(recoverButton_, enabled ? TRUE : FALSE); }

void MainWindow::SetDriveLabel(DriveLabel label, std::string_view text) {
    const char* name = nullptr;
    // Maps each label to its painted item's name.
    switch (label) {
        case DriveLabel::Name: name = "Drive_NameLbl"; break;
        case DriveLabel::Serial: name = "Drive_SerialLbl"; break;
        case DriveLabel::Size: name = "Drive_SizeLbl"; break;
        case DriveLabel::MftLocation: name = "Drive_MFTLocationLbl"; break;
        case DriveLabel::MftSize: name = "Drive_MFTSizeLbl"; break;
        case DriveLabel::RecordsCount: name = "Drive_MFTRecordsCountLbl"; break;
        case DriveLabel::Work:
            // The unreadable records' line, in black while it tells how far the work is.
            name = "Drive_UnreadableRecordsLbl";
            // SetScanCounts paints this line maroon; while it tells the work's progress it is
            // black.
            PaintedNamed(name).colour = RGB(0, 0, 0);
            break;
    }
    // Only a value outside the enumerators leaves name unset.
    if (name == nullptr) return;
    // Invalidated before and after the change, so both the old text's rectangle and the new one's
    // are repainted when their widths differ.
    InvalidatePainted(name);
    PaintedNamed(name).text = Widen(text);
    InvalidatePainted(name);
    // Lets a listener see every label text as it is set.
    if (OnDriveLabelSet) OnDriveLabelSet(label, text);
}

void MainWindow::SetScanCounts(std::string_view listed, std::string_view unreadable, std::string_view unreadableHint) {
    PaintedNamed("Drive_UnreadableRecordsLbl").colour = kMaroon;
    // Both counts are updated the same way as SetDriveLabel's labels.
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
    // An empty rectangle when there is no hint, so no tooltip shows over the line.
    tool.rect = unreadableHint_.empty() ? RECT{} : PaintedRect(PaintedNamed("Drive_UnreadableRecordsLbl"), dc);
    ::ReleaseDC(window_, dc);
    ::SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::SetStatusText(std::string_view) {
    // The status line (LogLbl) belongs to the log pane, which is never shown: nothing to do.
}

bool MainWindow::ShowInvalidRecordWarnings() const {
    // Only BST_CHECKED counts as on.
    return ::SendMessageW(showWarnings_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::EnableControls(bool enabled, bool hideGrid) {
    // Uses list_, so this needs the controls to have been created.
    const HWND controls[] = {scanButton_,   driveCombo_,    recoverButton_, sortGroup_,    sortByLocation_,
                             sortByName_,   fileNameEdit_,  fileNameSearch_, offsetEdit_,  offsetSearch_,
                             list_->Handle()};
    for (HWND control : controls) ::EnableWindow(control, enabled ? TRUE : FALSE);
    ::ShowWindow(list_->Handle(), hideGrid ? SW_HIDE : SW_SHOW);
}

// ---- The presenter's view: the grid ---------------------------------------------------------

void MainWindow::ShowRows(const app::ResultTable& table) { list_->Reset(table.Size()); }

// Only the new total is passed on; the grid works out the appended rows from it.
void MainWindow::RowsAppended(const app::ResultTable& table, std::size_t) { list_->Appended(table.Size()); }

void MainWindow::RowsReordered(const app::ResultTable&) { list_->Invalidate(); }

int MainWindow::CurrentRow() const {
    const std::optional<std::size_t> row = list_->CurrentRow();
    // The presenter counts rows from 1 with 0 for none, while the grid counts from 0.
    return row ? static_cast<int>(*row) + 1 : 0;
}

void MainWindow::SetCurrentRow(int row) {
    // Row numbers below 1 mean none and leave the grid as it is.
    if (row >= 1) list_->SetCurrentRow(static_cast<std::size_t>(row) - 1);
}

std::vector<std::size_t> MainWindow::SelectedRows() const { return list_->SelectedRows(); }

void MainWindow::SelectRows(const std::vector<std::size_t>& rows, int currentRow) {
    list_->SelectRows(rows, currentRow >= 1 ? std::optional<std::size_t>(static_cast<std::size_t>(currentRow) - 1)
                                            : std::nullopt);
}

void MainWindow::ShowSortItem(int item) {
    ::CheckRadioButton(window_, kSortByLocationId, kSortByNameId, item == 1 ? kSortByNameId : kSortByLocationId);
}

void MainWindow::ShowSortByLocation() { ShowSortItem(0); }

// ---- The presenter's view: boxes and dialogs ---------------------------------------------------

void MainWindow::ShowBox(BoxKind kind, std::string_view caption, std::string_view text) {
    // With an override set, for tests, no box is shown.
    if (BoxOverride) {
        BoxOverride(kind, caption, text);
        return;
    }
    ShowMessageBox(window_, kind, caption, text);
}

bool MainWindow::AskYesNo(std::string_view caption, std::string_view text) {
    if (BoxOverride) {
        BoxOverride(BoxKind::Warning, caption, text);
        // Under the override the answer is always no.
        return false;
    }
    return AskYesNoBox(window_, caption, text);
}

std::string MainWindow::AskSavePath(std::string_view presetName) {
    return SavePathOverride ? SavePathOverride(presetName) : AskSaveFilePath(window_, presetName);
}

std::string MainWindow::AskFolder() { return FolderOverride ? FolderOverride() : AskFolderPath(window_); }

// Blocks until the dialog closes; true means "Recover" was pressed.
bool MainWindow::ShowDetails(const app::FileDetails& details) { return detailsDialog_->Show(details); }

// ---- The presenter's view: the event log and debug files --------------------------------------

void MainWindow::AppendLogLine(std::string_view prefix, std::string_view message, LogColour colour) {
    // The log pane is hidden in the window's layout: its lines wait in the presenter's log
    // (which also writes LOG.RTF) until it shows, as a rich edit control formats each line
    // it is given, which costs more than the recovery of a small file.
    if (!::IsWindowVisible(log_->Handle())) return;
    // Lines logged while the pane was hidden are appended first, in order, from logShown_ onward.
    const std::vector<app::RtfLogLine>& lines = Presenter().LogLines();
    for (; logShown_ < lines.size(); ++logShown_) log_->Append(lines[logShown_].prefix, lines[logShown_].message, lines[logShown_].colour);
    log_->Append(prefix, message, colour);
    ++logShown_;  // this line: the presenter keeps it once it has been shown
}

std::string MainWindow::DebugFolder() const {
    // 32768 wide characters: room for the longest extended-length path.
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A cut-off path fills the buffer, and the min keeps the copy inside it. A failed call gives 0
    // and an empty folder.
    std::wstring folder(path.data(), std::min<std::size_t>(length, path.size()));
    const std::size_t slash = folder.find_last_of(L"\\/");
    // The trailing separator is kept, so "Debug\\" follows it directly; with no separator the
    // result is just "Debug\\".
    folder.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return Narrow(folder) + "Debug\\";
}

}  // namespace brevinor::win32
