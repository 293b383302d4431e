#include "platform/Interrupt.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace brevinor {
namespace {

// The handler may only do what is safe in a signal handler: it writes a byte to a pipe,
// and a thread that waits on the pipe requests the stop.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_pressed = 0;
struct sigaction g_previous {};

void OnInterrupt(int) {
    if (g_pressed != 0) {
        // The second Ctrl-C: what Ctrl-C does by default, end the program.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGINT, &fallback, nullptr);
        raise(SIGINT);
        return;
    }
    g_pressed = 1;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

struct InterruptStop::Handler {
    std::thread watcher;
};

InterruptStop::InterruptStop() {
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    if (pipe(g_pipe) != 0) return;
    for (const int fd : g_pipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
    g_pressed = 0;
    handler_ = std::make_unique<Handler>();
    handler_->watcher = std::thread([this, fd = g_pipe[0]] {
        char byte = 0;
        ssize_t n = 0;
        do {
            n = read(fd, &byte, 1);
        } while (n < 0 && errno == EINTR);
        if (n == 1) source_.request_stop();
    });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads under way go on: a Ctrl-C is no read error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previous);
}

InterruptStop::~InterruptStop() {
    if (!handler_) return;
    sigaction(SIGINT, &g_previous, nullptr);
    // The watcher's read ends when the pipe's last writer is closed.
    close(g_pipe[1]);
    handler_->watcher.join();
    close(g_pipe[0]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace brevinor
