// Small helpers of the Win32 window: the window's DPI and pixel scaling (the layout is in
// pixels at 96 DPI), fonts made for a DPI, text measured and cut to fit, and GDI handles
// that delete themselves.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brevinor::win32 {

// The DPI the window is shown at: its monitor's under per-monitor awareness (Windows 10
// 1607 and later), else the system's.
UINT WindowDpi(HWND window);

// A length of the 96-DPI layout at dpi.
inline int Scale(int pixels, UINT dpi) { return ::MulDiv(pixels, static_cast<int>(dpi), 96); }

// The outer size of a window whose client area is width x height at dpi.
SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi);

// A GDI object that deletes itself.
template <typename Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    Handle Get() const { return handle_; }
    void Reset(Handle handle = nullptr) {
        if (handle_ != nullptr) ::DeleteObject(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = nullptr;
};
using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;

// A font of the given face, pixelHeight high at 96 DPI (the character height, as a
// negative font height gives it), scaled to dpi.
Font MakeFont(const wchar_t* face, int pixelHeight, UINT dpi, bool bold = false, bool underline = false);

// The width of text in font, in pixels.
int TextWidth(HDC dc, HFONT font, std::wstring_view text);

// Text cut in the middle with "…" so that it is at most room pixels wide in font.
std::wstring ElideMiddle(HDC dc, HFONT font, const std::wstring& text, int room);

}  // namespace brevinor::win32
