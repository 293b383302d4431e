/*
 * Appends coloured lines to a read-only RichEdit control. Each Append adds, at the end of the
 * text, a line break, a black prefix and the message in the line's colour. Each part goes through
 * Insert, which puts an empty selection at the end, sets its colour and replaces it with the text.
 * The control holds all the text; this object keeps only the handle, and Append does nothing if
 * the control was not created.
 */
#include "ui_win32/RichLog.h"

#include <richedit.h>

#include <string>

#include "platform/WideText_win32.h"

namespace brevinor::win32 {
namespace {

// Only the low 24 bits are kept; the top byte is dropped.
COLORREF ToColorRef(LogColour colour) {
    // The colours are $00BBGGRR, as a COLORREF holds them.
    return static_cast<COLORREF>(static_cast<std::uint32_t>(colour) & 0x00FFFFFFu);
}

// CR LF, lone CR and lone LF become the soft line break (U+000B) of the RichEdit control.
std::wstring SoftBreaks(std::wstring_view text) {
    // "a\r\nb\rc\nd" becomes "a\vb\vc\vd": each form of break becomes one soft break.
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            out.push_back(L'\v');
        } else if (text[i] == L'\n') {
            out.push_back(L'\v');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

RichLog::RichLog(HWND parent, int controlId, DWORD visibleStyle) {
    // The function-local static loads the library only on the first construction, before the first
    // control of its class is made.
    static const HMODULE library = ::LoadLibraryW(L"Msftedit.dll");
    (void)library;
    edit_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                              WS_CHILD | visibleStyle | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                  ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                              0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                              ::GetModuleHandleW(nullptr), nullptr);
    // An undo limit of 0 keeps no undo history for appended text, and the text limit is raised so
    // that a long log is not cut off at the control's default maximum.
    if (edit_ != nullptr) {
        ::SendMessageW(edit_, EM_SETUNDOLIMIT, 0, 0);
        ::SendMessageW(edit_, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    }
}

// Selecting from -1 to -1 puts an empty selection at the end, so the colour applies to the text
// inserted there.
void RichLog::Insert(const std::wstring& text, COLORREF colour) {
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    // Only the colour is changed, so the control's font stays as it is.
    format.dwMask = CFM_COLOR;
    format.crTextColor = colour;
    ::SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    ::SendMessageW(edit_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void RichLog::Append(std::string_view prefix, std::string_view message, LogColour colour) {
    if (edit_ == nullptr) return;
    // The first line gets no break before it, so the log never starts with an empty line.
    const bool first = ::GetWindowTextLengthW(edit_) == 0;
    // The line break before a line takes the line's colour, as the message does.
    Insert((first ? std::wstring() : std::wstring(L"\r")), ToColorRef(colour));
    // The prefix is black whatever the line's colour.
    Insert(Widen(prefix), RGB(0, 0, 0));
    // The message goes through SoftBreaks so that its own breaks start no new paragraph; the only
    // paragraph break is the "\r" inserted before each line.
    Insert(SoftBreaks(Widen(message)), ToColorRef(colour));
    ::SendMessageW(edit_, WM_VSCROLL, SB_BOTTOM, 0);
}

}  // namespace brevinor::win32
