// Terminal queries over POSIX: isatty and TIOCGWINSZ.
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/Terminal.h"

namespace brevinor {

bool IsTerminal(std::FILE* stream) { return stream != nullptr && ::isatty(::fileno(stream)) == 1; }

std::size_t TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (stream == nullptr || ::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace brevinor
