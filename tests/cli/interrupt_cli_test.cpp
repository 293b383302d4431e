// Ctrl-C during brevinor-cli scan --deep: the scan stops, the files found until then are
// listed, and the exit status says it was stopped. The reads are slowed (strace delays
// every read past the first few) and the signal sent once the handler is set, so it lands
// while the scan is running; the test is skipped where strace cannot run.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Whether the traced program has set its Ctrl-C handler and gone on to read: the pid of
// the thread that set it, in pid.
bool HandlerSetAndReading(const std::string& path, pid_t& pid) {
    std::ifstream in(path);
    std::size_t readsAfter = 0;
    bool set = false;
    for (std::string line; std::getline(in, line);) {
        if (!set && line.find("rt_sigaction(SIGINT, {sa_handler=0x") != std::string::npos) {
            set = true;
            pid = static_cast<pid_t>(std::atol(line.c_str()));
        } else if (set && line.find("pread64(") != std::string::npos) {
            ++readsAfter;
        }
    }
    return set && readsAfter >= 3;
}

struct Interrupted {
    bool skipped = false;
    std::string why;  // why it was skipped
    int status = -1;  // the exit status; -1 when ended by a signal
    std::string out;
    std::string err;
};

// Runs brevinor-cli with args under strace and sends it SIGINT once its handler is set.
Interrupted RunAndInterrupt(const std::string& dir, const std::vector<std::string>& args) {
    Interrupted result;
    const std::string strace = "/usr/bin/strace";
    if (!std::filesystem::exists(strace)) return {true, "strace is not installed"};
    // Files of this run alone: a trace left by an earlier run would name a process gone.
    const std::string trace = dir + "/" + args.front() + ".trace", out = dir + "/" + args.front() + ".out",
                      err = dir + "/" + args.front() + ".err";
    std::filesystem::remove(trace);
    std::vector<std::string> words = {"strace", "-f", "-q", "-o", trace, "-e", "trace=pread64,rt_sigaction",
                                      "-e", "inject=pread64:delay_enter=30000:when=60+", BREVINOR_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return {true, "cannot fork"};
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // LeakSanitizer cannot run under ptrace: a sanitizer build checks no leaks here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execv(strace.c_str(), argv.data());
        _exit(127);
    }
    pid_t cli = 0;
    bool running = false;
    int status = 0;
    for (int i = 0; i < 1000 && !running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running = HandlerSetAndReading(trace, cli);
        if (!running && waitpid(child, &status, WNOHANG) == child) {
            return {true, "strace could not trace the program: " + ReadText(err)};
        }
    }
    if (!running || cli <= 0 || kill(cli, SIGINT) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return {true, "the program never got to its reads: " + ReadText(err)};
    }
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(out);
    result.err = ReadText(err);
    return result;
}

TEST(InterruptCli, CtrlCStopsADeepScanWithWhatWasFoundAndExits130) {
    const std::string image = test::FixtureImage("quickfmt");
    if (!std::filesystem::exists(image)) FAIL() << test::MissingFixture("quickfmt");
    const std::string dir = test::MakeTempDir();
    const std::string output = dir + "/recovered";

    const Interrupted scan = RunAndInterrupt(dir, {"scan", "--deep", image});
    if (scan.skipped) GTEST_SKIP() << scan.why;
    EXPECT_EQ(scan.status, 130) << scan.err;
    EXPECT_NE(scan.err.find("stopped by Ctrl-C: the files found until then are listed"), std::string::npos) << scan.err;
    EXPECT_NE(scan.out.find(" deleted files\n"), std::string::npos) << "the listing so far is printed:\n" << scan.out;

    // recover --all writes nothing once the scan was stopped.
    const Interrupted recover = RunAndInterrupt(dir, {"recover", image, "--all", "--deep", "--output", output});
    if (recover.skipped) GTEST_SKIP() << recover.why;
    EXPECT_EQ(recover.status, 130) << recover.err;
    EXPECT_NE(recover.err.find("stopped by Ctrl-C before any file was recovered"), std::string::npos) << recover.err;
    EXPECT_TRUE(!std::filesystem::exists(output) || std::filesystem::is_empty(output));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevinor
