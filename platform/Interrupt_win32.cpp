#include "platform/Interrupt.h"

#include <atomic>

#include <windows.h>

namespace brevinor {
namespace {

// The console runs the handler on a thread of its own, where requesting the stop is safe.
std::atomic<std::stop_source*> g_source{nullptr};
std::atomic<bool> g_pressed{false};

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    // The second Ctrl-C goes on to the default handler, which ends the program.
    if (g_pressed.exchange(true)) return FALSE;
    if (std::stop_source* source = g_source.load()) source->request_stop();
    return TRUE;
}

}  // namespace

struct InterruptStop::Handler {};

InterruptStop::InterruptStop() {
    g_pressed = false;
    g_source = &source_;
    if (SetConsoleCtrlHandler(OnConsoleControl, TRUE)) {
        handler_ = std::make_unique<Handler>();
    } else {
        g_source = nullptr;
    }
}

InterruptStop::~InterruptStop() {
    if (handler_) SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_source = nullptr;
}

}  // namespace brevinor
