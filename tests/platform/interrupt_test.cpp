// Ctrl-C as a stop request: the signal reaches the token, a program that ignores Ctrl-C
// keeps ignoring it, and the handler that was there before comes back.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/Interrupt.h"

namespace brevinor {
namespace {

// The watcher thread requests the stop a moment after the signal.
bool StopArrives(const InterruptStop& interrupt) {
    for (int i = 0; i < 200 && !interrupt.Interrupted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return interrupt.Interrupted();
}

volatile std::sig_atomic_t g_testHandlerCalls = 0;
void TestHandler(int) { g_testHandlerCalls = g_testHandlerCalls + 1; }

struct SigintHandler {
    explicit SigintHandler(void (*handler)(int)) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous);
    }
    ~SigintHandler() { sigaction(SIGINT, &previous, nullptr); }
    struct sigaction previous {};
};

TEST(InterruptStop, CtrlCRequestsTheStopAndTheFormerHandlerComesBack) {
    const SigintHandler former(TestHandler);
    g_testHandlerCalls = 0;
    {
        InterruptStop interrupt;
        EXPECT_FALSE(interrupt.Interrupted());
        const std::stop_token token = interrupt.Token();
        std::raise(SIGINT);
        EXPECT_TRUE(StopArrives(interrupt));
        EXPECT_TRUE(token.stop_requested());
        EXPECT_EQ(g_testHandlerCalls, 0) << "the first Ctrl-C is the stop's alone";
    }
    std::raise(SIGINT);
    EXPECT_EQ(g_testHandlerCalls, 1) << "gone with the InterruptStop";

    // A second InterruptStop starts afresh.
    InterruptStop again;
    EXPECT_FALSE(again.Interrupted());
    std::raise(SIGINT);
    EXPECT_TRUE(StopArrives(again));
}

TEST(InterruptStop, IgnoredCtrlCStaysIgnored) {
    const SigintHandler ignored(SIG_IGN);
    InterruptStop interrupt;
    std::raise(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(interrupt.Interrupted());
}

TEST(InterruptStopDeathTest, SecondCtrlCEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InterruptStop interrupt;
            std::raise(SIGINT);
            StopArrives(interrupt);
            std::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace brevinor

#endif
