#include "ui_win32/FileDetailsDialog.h"

#include <shellapi.h>

#include <algorithm>
#include <cwctype>

#include "app/FileDetailsLayout.h"
#include "app/FileDetailsText.h"
#include "app/VisibleText.h"
#include "platform/WideText_win32.h"

namespace brevinor::win32 {
namespace {

constexpr wchar_t kClassName[] = L"BrevinorFileDetails";
using namespace app::details;
// The dialog always has room for the two added lines; the buttons sit below them.
constexpr int kClientHeight = kDesignHeight + kAddedLinesHeight;
constexpr int kShownButtonsTop = kButtonsTop + kAddedLinesHeight;
constexpr COLORREF kRed = RGB(0xFF, 0x00, 0x00);
constexpr COLORREF kGray = RGB(0x80, 0x80, 0x80);
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;

struct LabelPlace {
    HWND FileDetailsDialog::*member;
    Place place;
};

void RegisterClassOnce() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.cbWndExtra = sizeof(void*);
    ::RegisterClassExW(&windowClass);
    registered = true;
}

HWND MakeChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id = 0) {
    return ::CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

FileDetailsDialog::FileDetailsDialog(HWND owner) : owner_(owner) {
    RegisterClassOnce();
    dpi_ = WindowDpi(owner);
    const SIZE outer = OuterSize(kClientWidth, kClientHeight, kStyle, kExStyle, dpi_);
    // The dialog's design position is the screen's top-left corner.
    dialog_ = ::CreateWindowExW(kExStyle, kClassName, Widen(app::kFileDetailsCaption).c_str(), kStyle, 0, 0, outer.cx, outer.cy, owner,
                                nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(dialog_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FileDetailsDialog::WindowProc));

    font_ = MakeFont(L"Tahoma", kFormFontPixels, dpi_);
    boldFont_ = MakeFont(L"Tahoma", kFormFontPixels, dpi_, true);
    typeFont_ = MakeFont(L"Tahoma", kTypeFontPixels, dpi_);

    // The buttons first, so that they lead the tab order: "Cancel", then "Recover".
    cancelButton_ = MakeChild(dialog_, L"BUTTON", Widen(app::kFileDetailsCancelText).c_str(), WS_TABSTOP | BS_PUSHBUTTON,
                              IDCANCEL);
    recoverButton_ = MakeChild(dialog_, L"BUTTON", Widen(app::kFileDetailsRecoverText).c_str(),
                               WS_TABSTOP | BS_PUSHBUTTON, kRecoverId);
    ::MoveWindow(cancelButton_, Scale(kCancelButton.left, dpi_), Scale(kShownButtonsTop, dpi_), Scale(kButtonWidth, dpi_),
                 Scale(kButtonHeight, dpi_), FALSE);
    ::MoveWindow(recoverButton_, Scale(kRecoverButton.left, dpi_), Scale(kShownButtonsTop, dpi_), Scale(kButtonWidth, dpi_),
                 Scale(kButtonHeight, dpi_), FALSE);
    icon_ = MakeChild(dialog_, L"STATIC", L"", SS_ICON | SS_CENTERIMAGE);
    ::MoveWindow(icon_, Scale(kIcon.left, dpi_), Scale(kIcon.top, dpi_), Scale(kIconSize, dpi_), Scale(kIconSize, dpi_), FALSE);

    static const LabelPlace places[] = {
        {&FileDetailsDialog::nameLabel_, kNameLabel},         {&FileDetailsDialog::typeLabel_, kTypeLabel},
        {&FileDetailsDialog::sizeLabel_, kSizeLabel},         {&FileDetailsDialog::createdLabel_, kCreatedLabel},
        {&FileDetailsDialog::changedLabel_, kChangedLabel},   {&FileDetailsDialog::locationLabel_, kLocationLabel},
        {&FileDetailsDialog::folderLabel_, kFolderLabel},     {&FileDetailsDialog::conditionLabel_, kConditionLabel},
    };
    for (const LabelPlace& place : places) {
        HWND label = MakeChild(dialog_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
        ::MoveWindow(label, Scale(place.place.left, dpi_), Scale(place.place.top, dpi_), 0, 0, FALSE);
        this->*place.member = label;
    }
    for (HWND child : {cancelButton_, recoverButton_, sizeLabel_, createdLabel_, changedLabel_, locationLabel_,
                       folderLabel_, conditionLabel_}) {
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    }
    ::SendMessageW(nameLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.Get()), FALSE);
    ::SendMessageW(typeLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(typeFont_.Get()), FALSE);
}

FileDetailsDialog::~FileDetailsDialog() {
    if (dialog_ != nullptr) ::DestroyWindow(dialog_);
    if (shownIcon_ != nullptr) ::DestroyIcon(shownIcon_);
}

void FileDetailsDialog::SetLabel(HWND label, const std::wstring& text, bool elide) {
    RECT place{};
    ::GetWindowRect(label, &place);
    ::MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&place), 2);
    const HDC dc = ::GetDC(label);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
    const int room = Scale(kMaxClientWidth - kRightMargin, dpi_) - place.left - 1;
    const std::wstring shown = elide ? ElideMiddle(dc, font, text, room) : text;
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    ::SetWindowTextW(label, shown.c_str());
    ::MoveWindow(label, place.left, place.top, std::min<int>(size.cx + 1, room), size.cy, TRUE);
}

void FileDetailsDialog::Fill(const app::FileDetails& details) {
    const app::FileDetailsLines lines = app::DetailsLines(details);
    SetLabel(nameLabel_, Widen(lines.name), true);
    SetLabel(sizeLabel_, Widen(lines.size), false);
    SetLabel(createdLabel_, Widen(lines.created), false);
    SetLabel(changedLabel_, Widen(lines.changed), false);
    SetLabel(locationLabel_, Widen(lines.location), false);
    SetLabel(folderLabel_, Widen(lines.folder), true);
    SetLabel(conditionLabel_, Widen(lines.condition), true);

    // The system's icon and type name for the extension alone: it does not look for a file.
    std::wstring extension = Widen(app::ExtensionOf(details.name));
    if (extension.empty() || extension.front() != L'.') extension.insert(extension.begin(), L'.');
    SHFILEINFOW info{};
    const DWORD_PTR found = ::SHGetFileInfoW(extension.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                                             SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_LARGEICON | SHGFI_TYPENAME);
    std::wstring typeName = found != 0 ? std::wstring(info.szTypeName) : std::wstring();
    if (typeName.empty()) {
        // Unknown to the system: named from the extension in the system's capitals.
        std::wstring upper = extension;
        for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
        typeName = Widen(app::UnknownTypeName(Narrow(upper)));
    }
    const HICON icon = found != 0 ? info.hIcon : nullptr;
    ::SendMessageW(icon_, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    if (shownIcon_ != nullptr) ::DestroyIcon(shownIcon_);
    shownIcon_ = icon;
    SetLabel(typeLabel_, Widen(app::VisibleText(Narrow(typeName))), true);

    // As wide as the widest label needs, from the design width up to the widest dialog.
    int needed = Scale(kClientWidth, dpi_);
    for (HWND label : {nameLabel_, typeLabel_, sizeLabel_, createdLabel_, changedLabel_, locationLabel_, folderLabel_,
                       conditionLabel_}) {
        RECT place{};
        ::GetWindowRect(label, &place);
        ::MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&place), 2);
        needed = std::max<int>(needed, place.right + Scale(kRightMargin, dpi_));
    }
    needed = std::min(needed, Scale(kMaxClientWidth, dpi_));
    const SIZE outer = OuterSize(::MulDiv(needed, 96, static_cast<int>(dpi_)), kClientHeight, kStyle, kExStyle, dpi_);
    ::SetWindowPos(dialog_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool FileDetailsDialog::Show(const app::FileDetails& details) {
    Fill(details);
    recover_ = false;
    running_ = true;
    ::EnableWindow(owner_, FALSE);
    ::ShowWindow(dialog_, SW_SHOW);
    ::SetForegroundWindow(dialog_);
    ::SetFocus(cancelButton_);
    if (OnShown) OnShown(dialog_);

    // The dialog's own modal loop; a quit asked for meanwhile ends it as "Cancel" and is
    // passed on to the window's loop.
    MSG message;
    while (running_) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
            running_ = false;
            recover_ = false;
            break;
        }
        if (::IsDialogMessageW(dialog_, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::EnableWindow(owner_, TRUE);
    ::ShowWindow(dialog_, SW_HIDE);
    ::SetActiveWindow(owner_);
    return recover_;
}

void FileDetailsDialog::Finish(bool recover) {
    recover_ = recover;
    running_ = false;
}

LRESULT CALLBACK FileDetailsDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<FileDetailsDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT FileDetailsDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Esc comes as IDCANCEL; Enter's IDOK is no button's: it does nothing.
            if (LOWORD(wParam) == IDCANCEL) Finish(false);
            if (LOWORD(wParam) == kRecoverId) Finish(true);
            return 0;
        case WM_CLOSE: Finish(false); return 0;
        case WM_CTLCOLORSTATIC: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            const auto control = reinterpret_cast<HWND>(lParam);
            ::SetTextColor(dc, control == nameLabel_   ? kRed
                               : control == typeLabel_ ? kGray
                                                       : ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        default: return ::DefWindowProcW(dialog_, message, wParam, lParam);
    }
}

}  // namespace brevinor::win32
