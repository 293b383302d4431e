/*
 * Wraps the system's message boxes and file dialogs so callers pass UTF-8 texts and get UTF-8
 * paths back. Every text is widened before its Win32 call and every chosen path narrowed after it,
 * and an empty result stands for cancel or failure. The folder dialog needs COM on the calling
 * thread; it falls back to the older browser only when the dialog object cannot be created.
 */
#include "ui_win32/SystemDialogs.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <vector>

#include "platform/WideText_win32.h"

namespace brevinor::win32 {
namespace {

// Information, and any value the switch does not list, get the information icon.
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

// Room for a long path (the \\?\ form reaches 32767 characters).
constexpr std::size_t kPathRoom = 32768;

}  // namespace

void ShowMessageBox(HWND owner, BoxKind kind, std::string_view caption, std::string_view text) {
    ::MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), MB_OK | BoxIcon(kind) | kBoxFlags);
}

bool AskYesNoBox(HWND owner, std::string_view caption, std::string_view text) {
    return ::MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(),
                         MB_YESNO | MB_DEFBUTTON1 | MB_ICONEXCLAMATION | kBoxFlags) == IDYES;
}

std::string AskSaveFilePath(HWND owner, std::string_view presetName) {
    // One buffer holds both the preset name the dialog shows and the path it writes back, so it is
    // sized for the longest path.
    std::vector<wchar_t> path(kPathRoom, L'\0');
    const std::wstring preset = Widen(presetName);
    // At most size - 1 units are copied, so the zero at the end survives even an overlong preset.
    std::copy_n(preset.begin(), std::min(preset.size(), path.size() - 1), path.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The filter is pairs of zero-ended strings; the literal's own terminator adds the second zero
    // that ends the list.
    dialog.lpstrFilter = L"All Files (*.*)\0*.*\0";
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    // The dialog asks before it replaces a file.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
    // False on cancel as on error; both give the empty string.
    if (!::GetSaveFileNameW(&dialog)) return {};
    return Narrow(path.data());
}

std::string AskFolderPath(HWND owner) {
    std::string chosen;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                     reinterpret_cast<void**>(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                chosen = Narrow(path);
                ::CoTaskMemFree(path);
            }
            item->Release();
        }
        dialog->Release();
        // Cancelling this dialog also returns here, empty; the older browser is tried only when
        // the object could not be created.
        return chosen;
    }
    // Systems without the file dialog objects: the older folder browser.
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // Null when the user cancels; the list is freed once the path has been read from it.
    if (PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&browse)) {
        std::vector<wchar_t> path(kPathRoom, L'\0');
        if (::SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), 0)) chosen = Narrow(path.data());
        ::CoTaskMemFree(list);
    }
    return chosen;
}

}  // namespace brevinor::win32
