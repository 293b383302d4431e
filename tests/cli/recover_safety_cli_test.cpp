// brevinor-cli recover and what it must not do: replace anything but a regular file, take
// a negative record number, or draw progress where no terminal is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/OutputFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::CliRun;
using test::RunCli;

class RecoverSafetyCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("sample");
        if (!PathExists(image_)) FAIL() << test::MissingFixture("sample");
        for (const auto& e : test::ReadManifest("sample")) {
            if (e.name == "notes.txt") notes_ = e;
        }
        dir_ = test::MakeTempDir();
    }
    std::string image_, dir_;
    test::ManifestEntry notes_;
};

bool IsFifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST_F(RecoverSafetyCli, OverwriteReplacesOnlyARegularFile) {
    const std::string record = std::to_string(notes_.record);
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CliRun run = RunCli({"recover", image_, "--record", record, "-o", pipe, "--overwrite"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "brevinor-cli: refusing to replace " + pipe + ": it is a named pipe (FIFO), not a regular file\n");
    EXPECT_TRUE(IsFifo(pipe));
    // Without --overwrite it is simply taken, and --overwrite is not offered.
    run = RunCli({"recover", image_, "--record", record, "-o", pipe});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.find("--overwrite"), std::string::npos) << run.err;

    const std::string target = dir_ + "/target.txt";
    const std::string link = dir_ + "/link.txt";
    std::ofstream(target) << "mine";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    run = RunCli({"recover", image_, "--record", record, "-o", link, "--overwrite"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "brevinor-cli: refusing to replace " + link + ": it is a symbolic link, not a regular file\n");
    EXPECT_EQ(test::ReadWholeFile(target), (TDynamicCharArray{'m', 'i', 'n', 'e'}));
    char buffer[256] = {};
    EXPECT_EQ(readlink(link.c_str(), buffer, sizeof buffer - 1), static_cast<ssize_t>(target.size()));

    // --all: a name held by something else goes to the next free name.
    const std::string all = dir_ + "/all";
    ASSERT_EQ(mkdir(all.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((all + "/notes.txt").c_str(), 0600), 0);
    run = RunCli({"recover", image_, "--all", "-o", all, "--overwrite"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(IsFifo(all + "/notes.txt"));
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(all + "/notes (2).txt")), notes_.sha256);
}

TEST_F(RecoverSafetyCli, RecordNumbersAreWholeNumbers) {
    for (const std::string bad : {"-1", "+1", "99999999999999999999", "0x60", "1e3", ""}) {
        const CliRun run = RunCli({"recover", image_, "--record", bad, "-o", dir_ + "/x"});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find("not a record number: " + bad + " (give a whole number from 0 to 18446744073709551615)"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(PathExists(dir_ + "/x"));
}

TEST_F(RecoverSafetyCli, NoProgressWithoutATerminal) {
    const CliRun run = RunCli({"scan", image_});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace brevinor
