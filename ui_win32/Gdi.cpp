/*
 * Supplies the DPI, font and text helpers declared in Gdi.h. The per-monitor user32 calls are
 * looked up at run time; when one is absent or fails, the code falls back to the screen's DPI or
 * to the non-DPI call.
 */
#include "ui_win32/Gdi.h"

#include <cwchar>

namespace brevinor::win32 {
namespace {

// GetDpiForWindow and AdjustWindowRectExForDpi exist from Windows 10 1607 on; the program
// also runs on older systems, so they are looked up rather than linked.
template <typename Function>
Function User32Function(const char* name) {
    // GetModuleHandleW adds no reference to the module, so the handle is never freed here.
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)))
                             : nullptr;
}

}  // namespace

UINT WindowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Static, so the lookup runs once, on the first call, and every later call reuses its result.
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        // GetDpiForWindow gives 0 for a window it cannot use, which falls through to the screen's
        // DPI.
        if (dpi != 0) return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    // A failed GetDC or a non-positive answer gives 96, the layout's own DPI.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
    // The client size is scaled before the frame is added; at 144 DPI, 287 x 212 becomes MulDiv's
    // 431 x 318 (430.5 rounds up).
    RECT rect{0, 0, Scale(width, dpi), Scale(height, dpi)};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&rect, style, FALSE, exStyle, dpi);
    } else {
        ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

Font MakeFont(const wchar_t* face, int pixelHeight, UINT dpi, bool bold, bool underline) {
    LOGFONTW font{};
    font.lfHeight = -Scale(pixelHeight, dpi);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // The copy stops one short of the array, whose zero-initialised last element keeps a long face
    // name terminated.
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return Font(::CreateFontIndirectW(&font));
}

int TextWidth(HDC dc, HFONT font, std::wstring_view text) {
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    return size.cx;
}

std::wstring ElideMiddle(HDC dc, HFONT font, const std::wstring& text, int room) {
    if (TextWidth(dc, font, text) <= room) return text;
    // Keep as much of both ends as fits, the head one character longer than the tail.
    std::size_t keep = text.size();
    while (keep > 0) {
        --keep;
        // For "abcdefgh", the first try keeps 7: head 4, tail 3, giving "abcd…fgh"; each further
        // try drops one more character, alternating ends.
        const std::size_t head = (keep + 1) / 2;
        const std::size_t tail = keep / 2;
        std::wstring elided = text.substr(0, head) + L"\u2026" + text.substr(text.size() - tail);
        if (TextWidth(dc, font, elided) <= room) return elided;
    }
    // Reached when even "…" alone is too wide; it is returned anyway, so the result can exceed
    // room.
    return L"\u2026";
}

}  // namespace brevinor::win32
