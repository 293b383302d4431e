// A deep scan that keeps its state (--state), killed with SIGKILL at random points and
// resumed (--resume), ends with the list one uninterrupted scan gives, every time; and a
// state of another volume, version or scope is refused. The killed scans run under strace,
// which slows every read past the first few, with small reads and a state written after
// each, so the kill lands part way; the test is skipped where strace cannot run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::CliRun;
using test::RunCli;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The program's pid in an strace -f trace: the first field of its first line.
pid_t TracedPid(const std::string& trace) {
    std::ifstream in(trace);
    std::string line;
    return std::getline(in, line) ? static_cast<pid_t>(std::atol(line.c_str())) : 0;
}

// Runs brevinor-cli with args under strace and kills it with SIGKILL after it has written
// its first state and then run for a further delay. False when strace cannot run here.
bool RunAndKill(const std::string& dir, const std::vector<std::string>& args, const std::string& state,
                std::chrono::milliseconds delay, std::string& why) {
    const std::string strace = "/usr/bin/strace";
    if (!std::filesystem::exists(strace)) {
        why = "strace is not installed";
        return false;
    }
    const std::string trace = dir + "/killed.trace";
    std::filesystem::remove(trace);
    std::vector<std::string> words = {"strace", "-f", "-q", "-o", trace, "-e", "trace=pread64",
                                      "-e", "inject=pread64:delay_enter=3000:when=40+", BREVINOR_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        why = "cannot fork";
        return false;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execv(strace.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    bool started = false;
    for (int i = 0; i < 1000 && !started; ++i) {
        started = std::filesystem::exists(state);
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!started && waitpid(child, &status, WNOHANG) == child) {
            why = "strace could not trace the program";
            return false;
        }
    }
    std::this_thread::sleep_for(delay);
    const pid_t cli = TracedPid(trace);
    if (cli > 0) kill(cli, SIGKILL);
    waitpid(child, &status, 0);
    if (!started) why = "the program wrote no state";
    return started;
}

class ResumeCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("quickfmt");
        if (!std::filesystem::exists(image_)) FAIL() << test::MissingFixture("quickfmt");
        dir_ = test::MakeTempDir();
        state_ = dir_ + "/scan.state";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string image_, dir_, state_;
};

TEST_F(ResumeCli, KilledAtRandomPointsAndResumedGivesTheUninterruptedList) {
    const CliRun whole = RunCli({"scan", image_, "--deep", "--format", "csv"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::mt19937 random(std::random_device{}());
    const std::vector<std::string> small = {"--state-every", "0", "--deep-read-size", "65536", "--format", "csv"};
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::filesystem::remove(state_);
        std::vector<std::string> args = {"scan", image_, "--deep", "--state", state_};
        args.insert(args.end(), small.begin(), small.end());
        std::string why;
        if (!RunAndKill(dir_, args, state_, std::chrono::milliseconds(random() % 800), why)) GTEST_SKIP() << why;
        // Every other run is killed once more while it resumes.
        if (run % 2 == 1) {
            std::vector<std::string> again = {"scan", image_, "--resume", state_};
            again.insert(again.end(), small.begin(), small.end());
            ASSERT_TRUE(RunAndKill(dir_, again, state_, std::chrono::milliseconds(random() % 400), why)) << why;
        }
        const CliRun resumed = RunCli({"scan", image_, "--resume", state_, "--format", "csv"});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(resumed.out, whole.out) << ReadText(state_).substr(0, 200);
    }
}

TEST_F(ResumeCli, StateOfAnotherScanIsRefused) {
    const CliRun first = RunCli({"scan", image_, "--deep", "--state", state_, "--format", "csv"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string text = ReadText(state_);
    const auto variant = [&](const std::string& name, const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        std::ofstream(dir_ + "/" + name) << changed;
        return dir_ + "/" + name;
    };
    const std::string sample = test::FixtureImage("sample");
    const std::string older = variant("older.state", "program ", "program 0.0.1-");
    // Two maps of the image: all of it read, and all but its last 4 KiB.
    const std::string fullMap = dir_ + "/full.map", otherMap = dir_ + "/other.map", mapState = dir_ + "/map.state";
    std::ofstream(fullMap) << "0x0 +\n0x0 0x1000000 +\n";
    std::ofstream(otherMap) << "0x0 +\n0x0 0xFFF000 +\n0xFFF000 0x1000 -\n";
    const CliRun withMap = RunCli({"scan", image_, "--map", fullMap, "--deep", "--state", mapState, "--format", "csv"});
    ASSERT_EQ(withMap.status, 0) << withMap.err;
    const std::string cut = variant("cut.state", "end\n", "");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{"scan", sample, "--resume", state_}, 1, state_ + ": the state of a deep scan of another volume ("},
        {{"scan", image_, "--resume", older}, 1, older + ": written by brevinor-cli 0.0.1-"},
        {{"scan", image_, "--resume", cut}, 1, cut + ": line "},
        {{"scan", image_, "--deep=all", "--resume", state_}, 1,
         state_ + ": the state of a deep scan of the free space (--deep): resume it with that scope"},
        {{"scan", image_, "--resume", dir_ + "/none.state"}, 1, dir_ + "/none.state: the state file cannot be opened"},
        {{"scan", image_, "--state", state_}, 2, "--state keeps where a deep scan stands: give --deep as well"},
        {{"scan", image_, "--deep", "--state", image_}, 1, "would be written on the scanned volume"},
        {{"scan", image_, "--map", fullMap, "--resume", state_}, 1,
         state_ + ": the state of a deep scan made without a map file: resume it without --map"},
        {{"scan", image_, "--resume", mapState}, 1,
         mapState + ": the state of a deep scan made with a map file: resume it with that --map"},
        {{"scan", image_, "--map", otherMap, "--resume", mapState}, 1,
         mapState + ": the state of a deep scan made with another map file ("},
        {{"recover", image_, "--deep", "--state", state_, "-o", dir_ + "/out"}, 2, "--deep requires --all"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

// recover --all --deep keeps and resumes a state as scan does: killed once and resumed, it
// writes the files an uninterrupted run writes.
TEST_F(ResumeCli, RecoverAllDeepResumesAsScanDoes) {
    const auto files = [](const std::string& root) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).string() + "\n" + ReadText(e.path()));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const CliRun whole = RunCli({"recover", image_, "--all", "--deep", "-o", dir_ + "/whole"});
    std::string why;
    if (!RunAndKill(dir_, {"recover", image_, "--all", "--deep", "--state", state_, "--state-every", "0", "-o", dir_ + "/killed"},
                    state_, std::chrono::milliseconds(100), why)) {
        GTEST_SKIP() << why;
    }
    const CliRun resumed = RunCli({"recover", image_, "--all", "--resume", state_, "-o", dir_ + "/resumed"});
    EXPECT_EQ(resumed.status, whole.status) << resumed.err;
    EXPECT_EQ(files(dir_ + "/resumed"), files(dir_ + "/whole"));
    EXPECT_FALSE(files(dir_ + "/whole").empty());
}

}  // namespace
}  // namespace brevinor
