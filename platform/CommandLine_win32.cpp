// The command line over Win32: GetCommandLineW split by CommandLineToArgvW, converted to
// UTF-8; the console's output code page set to UTF-8 and the streams put in binary mode.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/CommandLine.h"
#include "platform/WideText_win32.h"

namespace brevinor {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

namespace {
// The console's code page before the program set UTF-8, given back at exit: the console
// window outlives the program.
UINT g_previousOutputCodePage = 0;
void RestoreOutputCodePage() { ::SetConsoleOutputCP(g_previousOutputCodePage); }
}  // namespace

void UseUtf8StandardStreams() {
    g_previousOutputCodePage = ::GetConsoleOutputCP();
    if (g_previousOutputCodePage != 0 && g_previousOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreOutputCodePage);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace brevinor
