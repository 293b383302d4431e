// Reading a failing disk directly: the quick-format fixture served through
// tools/failing-disk, a FUSE file whose chosen ranges fail slowly or hang. A deep scan over
// a large bad area skips ahead and ends in a few failed reads' time, lists the files the
// clean image gives, and names what it could not read; a read that hangs is given up on
// after --read-timeout. Skipped where the tool was not built (no libfuse3) or FUSE cannot
// be mounted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts argv[0] with argv, its output to the files named (when given).
pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!out.empty()) dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    if (!err.empty()) dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits for pid to end, at most limit; its exit status, or -1.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (Clock::now() > until) return -1;
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The image served as MOUNT/disk, failing in the ranges given (failing-disk's RANGE list).
class FailingDisk {
public:
    ~FailingDisk() {
        Unmount();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    bool Mount(const std::string& image, const std::string& ranges, std::string& why) {
#ifndef BREVINOR_FAILING_DISK_PATH
        (void)image, (void)ranges;
        why = "tools/failing-disk was not built (no libfuse3)";
        return false;
#else
        if (!std::filesystem::exists("/dev/fuse")) {
            why = "no /dev/fuse";
            return false;
        }
        dir_ = test::MakeTempDir();
        std::filesystem::create_directory(dir_ + "/mnt");
        pid_ = Spawn({BREVINOR_FAILING_DISK_PATH, image, ranges, dir_ + "/mnt", "-f", "-o", "ro,max_threads=64"}, "",
                     dir_ + "/tool.err");
        for (int i = 0; i < 300; ++i) {
            if (std::filesystem::exists(Path())) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(10ms);
        }
        why = "the FUSE file system did not mount: " + ReadText(dir_ + "/tool.err");
        return false;
#endif
    }

    std::string Path() const { return dir_ + "/mnt/disk"; }
    std::string Dir() const { return dir_; }

    // Ends the tool (its hanging reads return) and the mount.
    void Unmount() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (WaitFor(pid_, 5000ms) == -1) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
            const int unmounted = std::system(("fusermount3 -u -z " + test::ShellQuote(dir_ + "/mnt") + " 2>/dev/null").c_str());
            (void)unmounted;  // the tool has usually unmounted itself
        }
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// The rows' record, location, name and source: what the failing disk must list as the clean
// image does (folders named only by records in the bad area may lose their names).
std::vector<std::string> RowKeys(const std::string& csv) {
    std::vector<std::string> keys;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) f.push_back(cell);
        if (f.size() >= 10) keys.push_back(f[0] + "," + f[1] + "," + f[2] + "," + f[9]);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

class FailingDiskCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("quickfmt");
        if (!std::filesystem::exists(image_)) GTEST_SKIP() << test::MissingFixture("quickfmt");
        clean_ = test::RunCli({"scan", image_, "--deep", "--format", "csv"});
        ASSERT_EQ(clean_.status, 0) << clean_.err;
    }
    std::string image_;
    test::CliRun clean_;
};

// 5 MiB of free space (3 MiB to 8 MiB) where every read takes 20 ms and fails: read 4 KiB at
// a time that is over 25 s; skipping ahead, well under a second's worth of failed reads.
TEST_F(FailingDiskCli, ADeepScanOverALargeSlowBadAreaSkipsAheadAndNamesWhatItCouldNotRead) {
    FailingDisk disk;
    std::string why;
    if (!disk.Mount(image_, "3145728:5242880:eio=20", why)) GTEST_SKIP() << why;
    const auto start = Clock::now();
    const test::CliRun run = test::RunCli({"scan", disk.Path(), "--deep", "--format", "csv"});
    const auto took = Clock::now() - start;
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_LT(took, 10s);
    EXPECT_EQ(RowKeys(run.out), RowKeys(clean_.out));
    EXPECT_NE(run.err.find("warning: deep scan at $300000: free space could not be read (5238784 bytes unreadable)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("5238784 bytes of free space could not be read; records in them are not listed"),
              std::string::npos)
        << run.err;
}

// A read that never returns: given up on after --read-timeout, the scan goes on and ends
// with the files the clean image gives. The program's last thread may stay blocked in the
// kernel until the disk lets the read go, so the end is told by its last line.
TEST_F(FailingDiskCli, AHangingReadIsGivenUpOnAfterTheReadTimeout) {
    FailingDisk disk;
    std::string why;
    if (!disk.Mount(image_, "4194304:4096:hang", why)) GTEST_SKIP() << why;
    const std::string out = disk.Dir() + "/out", err = disk.Dir() + "/err";
    const auto start = Clock::now();
    const pid_t cli = Spawn({BREVINOR_CLI_PATH, "scan", disk.Path(), "--deep", "--format", "csv", "--read-timeout", "0.5"},
                            out, err);
    const std::string lastLine = "bytes of free space could not be read; records in them are not listed";
    while (ReadText(err).find(lastLine) == std::string::npos && Clock::now() - start < 60s) {
        std::this_thread::sleep_for(20ms);
    }
    const auto took = Clock::now() - start;
    EXPECT_LT(took, 20s) << ReadText(err);
    disk.Unmount();  // the hanging read returns; the program ends
    const int status = WaitFor(cli, 10000ms);
    if (status == -1) {
        kill(cli, SIGKILL);
        waitpid(cli, nullptr, 0);
    }
    EXPECT_EQ(status, 3);
    const std::string errText = ReadText(err);
    EXPECT_NE(errText.find("warning: deep scan at $4"), std::string::npos) << errText;
    EXPECT_EQ(RowKeys(ReadText(out)), RowKeys(clean_.out));
}

}  // namespace
}  // namespace brevinor
