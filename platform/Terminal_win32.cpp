// Terminal queries over Win32: a console handle (GetConsoleMode succeeds on nothing
// else, unlike _isatty, which also says yes to the NUL device) and its window's width.
#include <windows.h>

#include <io.h>

#include "platform/Terminal.h"

namespace brevinor {
namespace {

HANDLE HandleOf(std::FILE* stream) {
    if (stream == nullptr) return INVALID_HANDLE_VALUE;
    const int fd = ::_fileno(stream);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    const HANDLE handle = HandleOf(stream);
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

std::size_t TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE handle = HandleOf(stream);
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &info)) return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

}  // namespace brevinor
