// brevinor-cli on a Windows-made volume with two shadow copies (vsstest.qcow2 in the shared
// test data): snapshots lists them as vshadowinfo does; scan --snapshots lists the file
// the first snapshot still holds and the volume lost; recover writes it byte for byte,
// however the snapshot is named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::RunCli;

// The SHA-256 of \syslog (record 35) in snapshot 1, as icat prints it from the store that
// vshadowmount shows.
constexpr const char* kSyslogSha256 = "0420b023f8dc1b71ff25191ce4ce88d10028f99f99f7c21532611f4c273aeae9";

// Runs the shell's "command -v" with all output discarded, so a zero status from std::system means
// the name resolves on PATH; callers use this to skip a comparison rather than fail when a tool is
// not installed.
bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Returns everything the command writes to stdout, read in 4096-byte chunks until fread returns 0.
// Stderr is not captured and the exit status is dropped, and a failed popen yields an empty
// string, so callers notice failure only through missing expected text.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// Each test gets the shared image path and a fresh temporary directory, which TearDown deletes.
class SnapshotCli : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing data folder skips the test, but a present folder without the image fails the
        // assertion below, so a broken copy of the data is reported instead of hidden.
        if (!fs::is_directory(BREVINOR_SHARED_TESTDATA)) {
            GTEST_SKIP() << "the shared test data folder " << BREVINOR_SHARED_TESTDATA << " is absent";
        }
        image_ = std::string(BREVINOR_SHARED_TESTDATA) + "/vsstest.qcow2";
        ASSERT_TRUE(fs::exists(image_)) << image_;
        // dir_ is set only after both checks pass, so on a skipped or failed setup TearDown's
        // empty check keeps remove_all from running on an empty path.
        dir_ = test::MakeTempDir();
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string Sha256Of(const std::string& path) { return test::Sha256Hex(test::ReadWholeFile(path)); }

    std::string image_;
    std::string dir_;
};

// The JSON entries are matched as exact substrings, so key order, the ": " spacing and the
// 1073741824-byte size must match what the tool prints.
TEST_F(SnapshotCli, ListsEveryStoreWithTheTimeVshadowinfoPrints) {
    const CliRun run = RunCli({"snapshots", image_, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct Store {
        const char* created;
        const char* identifier;
        const char* vshadowinfoTime;
    };
    // Each store pairs the tool's ISO time with vshadowinfo's text for the same instant: seven
    // fractional digits in one and nine in the other, so .7363787 appears as .736378700.
    const Store stores[] = {
        {"2013-12-03T06:35:09.7363787Z", "600f0b69-5bdf-11e3-9d6c-005056c00008", "Dec 03, 2013 06:35:09.736378700 UTC"},
        {"2013-12-03T06:37:48.9190583Z", "600f0b6d-5bdf-11e3-9d6c-005056c00008", "Dec 03, 2013 06:37:48.919058300 UTC"},
    };
    for (int i = 0; i < 2; ++i) {
        // The volume field is the image path plus "@vss" and a number counted from 1, so index 0
        // expects "...@vss1".
        const std::string entry = "{\"number\": " + std::to_string(i + 1) + ", \"volume\": \"" + image_ + "@vss" +
                                  std::to_string(i + 1) + "\", \"created\": \"" + stores[i].created +
                                  "\", \"size\": 1073741824, \"identifier\": \"" + stores[i].identifier + "\"}";
        EXPECT_NE(run.out.find(entry), std::string::npos) << run.out;
    }
    // There must be no third entry, so the listing cannot add a store that does not exist.
    EXPECT_EQ(run.out.find("\"number\": 3"), std::string::npos) << run.out;
    // The same stores as the library's own tool names them, on a raw copy of the volume.
    if (!HaveTool("qemu-img") || !HaveTool("vshadowinfo")) GTEST_SKIP() << "no qemu-img or vshadowinfo to compare with";
    // The raw copy is written inside dir_, so TearDown removes it with everything else.
    const std::string raw = dir_ + "/vsstest.raw";
    ASSERT_EQ(std::system(("qemu-img convert -O raw " + test::ShellQuote(image_) + " " + test::ShellQuote(raw)).c_str()), 0);
    const std::string info = Capture("vshadowinfo " + test::ShellQuote(raw));
    // vshadowinfo separates labels from values with tabs, and the expected strings keep them
    // exactly.
    EXPECT_NE(info.find("Number of stores:\t2"), std::string::npos) << info;
    for (const Store& store : stores) {
        EXPECT_NE(info.find(std::string("Identifier\t\t: ") + store.identifier), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("Creation time\t\t: ") + store.vshadowinfoTime), std::string::npos) << info;
    }
}

TEST_F(SnapshotCli, ScanListsTheFileOnlyASnapshotHolds) {
    const CliRun own = RunCli({"scan", image_, "--format", "csv"});
    ASSERT_EQ(own.status, 0) << own.err;
    // Without --snapshots the live volume alone must not mention syslog at all.
    EXPECT_EQ(own.out.find("syslog"), std::string::npos) << own.out;
    // Snapshot 2 holds the volume's live files only; snapshot 1 the syslog that syslog.gz
    // (a new use of its record) replaced.
    const CliRun run = RunCli({"scan", image_, "--snapshots", "--format", "csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole CSV is compared, with \r\n line ends. The path "\\" is the root folder. The source
    // carries the store's creation time cut to seconds in MM/DD/YY form, so
    // 2013-12-03T06:35:09.7363787Z becomes 12/03/13 06:35:09.
    EXPECT_EQ(run.out,
              "record,location,name,size,created,modified,path,condition,overwritten_percent,source\r\n"
              "35,$1555DC00,syslog,1247,2013-12-03T06:32:24.5164885Z,2013-12-03T06:32:24.8284891Z,\\,Intact,0,"
              "snapshot 1 (12/03/13 06:35:09)\r\n");
    // Giving --source snapshot without --snapshots must produce byte-identical output, header
    // included.
    const CliRun filtered = RunCli({"scan", image_, "--source", "snapshot", "--format", "csv"});
    EXPECT_EQ(filtered.out, run.out);
}

TEST_F(SnapshotCli, RecoversTheSnapshotsFileByteForByte) {
    // These are the same file named two ways: by the @vss1 suffix and its record number, or by
    // --snapshot and the location $1555DC00 that scan printed for record 35.
    const std::vector<std::vector<std::string>> ways = {
        {"recover", image_ + "@vss1", "--record", "35"},
        {"recover", image_, "--snapshot", "1", "$1555DC00"},
    };
    // n gives each run its own output file, one0 and one1, so a file left by the first run cannot
    // satisfy the second.
    int n = 0;
    // args is a copy, so appending -o does not change the entries in ways.
    for (std::vector<std::string> args : ways) {
        const std::string out = dir_ + "/one" + std::to_string(n++);
        args.insert(args.end(), {"-o", out});
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << args[1] << ": " << run.err;
        EXPECT_EQ(Sha256Of(out), kSyslogSha256) << args[1];
    }
    // With --all the output is a folder, and each file is written under its own name, so syslog
    // lands at dir_/all/syslog.
    const CliRun all = RunCli({"recover", image_, "--all", "--snapshots", "-o", dir_ + "/all"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "1 recovered, 0 incomplete, 0 failed\n");
    EXPECT_EQ(Sha256Of(dir_ + "/all/syslog"), kSyslogSha256);
}

// The volume as partition 1 of a disk: its snapshots are named after the partition, or
// after the disk alone, whose only NTFS partition it is.
TEST_F(SnapshotCli, ASnapshotFollowsThePartition) {
    if (!HaveTool("qemu-img") || !HaveTool("sfdisk")) GTEST_SKIP() << "no qemu-img or sfdisk to make a disk";
    const std::string disk = dir_ + "/disk.img";
    // The disk size is 1048576 + 1073741824 + 1048576 bytes. The partition starts at sector 2048
    // and spans 2097152 sectors of 512 bytes, which is offset 1048576 and exactly the volume's
    // 1073741824 bytes, written there by qemu-img with -n.
    const std::string make = "truncate -s 1075838976 " + test::ShellQuote(disk) +
                             " && echo 'start=2048, size=2097152, type=7' | sfdisk -q " + test::ShellQuote(disk) +
                             " && qemu-img convert -n -f qcow2 " + test::ShellQuote(image_) +
                             " --target-image-opts driver=raw,offset=1048576,size=1073741824,file.driver=file,"
                             "file.filename=" + disk;
    // Because of the && chain, status 0 requires truncate, sfdisk and qemu-img all to succeed.
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const CliRun listed = RunCli({"snapshots", disk + "@1", "--json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // Snapshot names extend the partition's name, so store 2 of disk@1 is listed as disk@1@vss2.
    EXPECT_NE(listed.out.find("\"volume\": \"" + disk + "@1@vss2\""), std::string::npos) << listed.out;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first two cases name the partition and must print nothing to stderr. The third names
    // only the disk and must report which partition it chose.
    const Case cases[] = {
        {{"recover", disk + "@1@vss1", "--record", "35"}, ""},
        {{"recover", disk, "--partition", "1", "--snapshot", "1", "--record", "35"}, ""},
        {{"recover", disk + "@vss1", "--record", "35"}, "brevinor-cli: " + disk + ": using partition 1, its only NTFS partition\n"},
    };
    int n = 0;
    // c is a copy, so appending -o leaves cases unchanged.
    for (Case c : cases) {
        const std::string out = dir_ + "/p" + std::to_string(n++);
        c.args.insert(c.args.end(), {"-o", out});
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 0) << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.args[1];
        EXPECT_EQ(Sha256Of(out), kSyslogSha256) << c.args[1];
    }
}

TEST_F(SnapshotCli, WrongSnapshotsAreRefusedClearly) {
    const std::string sample = test::FixtureImage("sample");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 marks a volume or store that is not there; such errors name the image without the
    // @vss suffix. Status 2 marks arguments that contradict or misplace a snapshot; those quote
    // the argument as given. The last case succeeds and still prints a note.
    const Case cases[] = {
        {{"snapshots", sample}, 1, "brevinor-cli: " + sample + ": this volume has no shadow copies\n"},
        {{"info", sample + "@vss1"}, 1, "brevinor-cli: " + sample + ": this volume has no shadow copies\n"},
        {{"info", image_ + "@vss3"}, 1,
         "brevinor-cli: " + image_ + ": snapshot 3 does not exist: this volume has 2 shadow copies (1 to 2)\n"},
        {{"scan", image_ + "@vss1", "--snapshot", "2"}, 2,
         "brevinor-cli: " + image_ + "@vss1 names snapshot 1 already; give the snapshot once\n"},
        {{"snapshots", image_ + "@vss1"}, 2, "brevinor-cli: " + image_ + "@vss1 names a snapshot; give the volume itself\n"},
        // A volume without shadow copies lost nothing: its own list, and a line saying so.
        {{"scan", sample, "--snapshots", "--source", "snapshot"}, 0, "brevinor-cli: snapshots: this volume has no shadow copies\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args[1];
    }
}

}  // namespace
}  // namespace brevinor
