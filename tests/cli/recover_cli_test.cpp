// brevinor-cli recover, run as a program on the fixture images.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "common/TextFormat.h"
#include "platform/OutputFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"
#include "volume/Attribute.h"

namespace brevinor {
namespace {

using test::CliRun;
using test::RunCli;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Sha256OfFile(const std::string& path) { return test::Sha256Hex(test::ReadWholeFile(path)); }

class RecoverCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("sample");
        if (!PathExists(image_)) FAIL() << test::MissingFixture("sample");
        for (const auto& e : test::ReadManifest("sample")) {
            if (e.name == "notes.txt") notes_ = e;
            if (e.name == "keep.txt") keep_ = e;
        }
        dir_ = test::MakeTempDir();
    }
    std::string image_, dir_;
    test::ManifestEntry notes_, keep_;
};

TEST_F(RecoverCli, OneFileByLocationOrRecordNumber) {
    // The location as the scan prints it.
    const CliRun scan = RunCli({"scan", image_, "--format", "csv"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const std::string prefix = "\r\n" + std::to_string(notes_.record) + ",";
    const std::size_t at = scan.out.find(prefix);
    ASSERT_NE(at, std::string::npos);
    const std::size_t begin = at + prefix.size();
    const std::string location = scan.out.substr(begin, scan.out.find(',', begin) - begin);
    ASSERT_EQ(location[0], '$');

    for (const std::string& spelling : {location, location.substr(1), "0x" + location.substr(1)}) {
        const std::string out = dir_ + "/by-location-" + spelling;
        const CliRun run = RunCli({"recover", image_, spelling, "-o", out});
        EXPECT_EQ(run.status, 0) << spelling << run.err;
        EXPECT_EQ(Sha256OfFile(out), notes_.sha256) << spelling;
    }
    const std::string out = dir_ + "/by-record.txt";
    const CliRun run = RunCli({"recover", image_, "--record", std::to_string(notes_.record), "-o", out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Sha256OfFile(out), notes_.sha256);
    EXPECT_NE(run.out.find("notes.txt"), std::string::npos);
    // The record's last-change time becomes the file's modification time (2010, per the script).
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_LT(st.st_mtime, 1300000000);
    EXPECT_GT(st.st_mtime, 1262304000);
}

TEST_F(RecoverCli, FailuresAndRefusals) {
    // A live record is not a deleted file: nothing is written.
    const std::string out = dir_ + "/keep.txt";
    CliRun run = RunCli({"recover", image_, "--record", std::to_string(keep_.record), "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("The file seems no longer listed as Deleted."), std::string::npos) << run.err;
    EXPECT_FALSE(PathExists(out));

    // An existing file stays unless --overwrite.
    const std::string taken = dir_ + "/taken.txt";
    std::ofstream(taken) << "mine";
    run = RunCli({"recover", image_, "--record", std::to_string(notes_.record), "-o", taken});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--overwrite"), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(taken), "mine");
    run = RunCli({"recover", image_, "--record", std::to_string(notes_.record), "-o", taken, "--overwrite"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Sha256OfFile(taken), notes_.sha256);

    // Output onto the image being recovered is refused, and the image is left alone.
    const std::string before = Sha256OfFile(image_);
    run = RunCli({"recover", image_, "--record", std::to_string(notes_.record), "-o", image_, "--overwrite"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("refusing"), std::string::npos) << run.err;
    EXPECT_EQ(Sha256OfFile(image_), before);

    // A record outside the MFT, and a volume that cannot be opened.
    EXPECT_EQ(RunCli({"recover", image_, "--record", "99999999", "-o", dir_ + "/x"}).status, 1);
    EXPECT_EQ(RunCli({"recover", dir_ + "/absent.img", "0x4000", "-o", dir_ + "/x"}).status, 1);
    EXPECT_FALSE(PathExists(dir_ + "/x"));
}

TEST_F(RecoverCli, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"recover", image_, "-o", dir_ + "/x"},                        // nothing to recover
        {"recover", image_, "$4000"},                                  // no output
        {"recover", image_, "nonsense", "-o", dir_ + "/x"},            // not a location
        {"recover", image_, "$4000", "--all", "-o", dir_},             // both
        {"recover", image_, "--record", std::to_string(notes_.record), "--all", "-o", dir_},    // both
        {"recover", image_, "--record", "x", "-o", dir_ + "/x"},       // not a number
    };
    for (const auto& args : cases) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2) << args[2] << " " << run.err;
    }
    EXPECT_FALSE(PathExists(dir_ + "/x"));
}

TEST_F(RecoverCli, AllIntoAFolder) {
    const std::string out = dir_ + "/all";
    CliRun run = RunCli({"recover", image_, "--all", "-o", out, "--flat"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "15 recovered, 0 incomplete, 0 failed\n");
    // Every deleted file is there under its own name made safe, with its content.
    std::map<std::uint64_t, std::string> byRecord;
    for (const auto& e : test::ReadManifest("sample")) {
        if (!e.deleted || e.kind == "directory" || e.name == "link-a.txt") continue;
        std::string name = e.name.substr(e.name.find_last_of('/') + 1);
        for (char& c : name) {
            if (c == '\n') c = '_';
        }
        EXPECT_EQ(Sha256OfFile(out + "/" + name), e.sha256) << name;
    }

    // A second run keeps the first files and adds numbered ones; --overwrite replaces.
    std::ofstream(out + "/notes.txt") << "changed";
    run = RunCli({"recover", image_, "--all", "-o", out, "--flat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Slurp(out + "/notes.txt"), "changed");
    EXPECT_EQ(Sha256OfFile(out + "/notes (2).txt"), notes_.sha256);
    EXPECT_EQ(Sha256OfFile(out + "/line1_line2 (2).txt"), Sha256OfFile(out + "/line1_line2.txt"));
    run = RunCli({"recover", image_, "--all", "-o", out, "--overwrite", "--flat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Sha256OfFile(out + "/notes.txt"), notes_.sha256);
    EXPECT_FALSE(PathExists(out + "/notes (3).txt"));

    // Without --flat, each file in its folder's place.
    const std::string tree = dir_ + "/tree";
    run = RunCli({"recover", image_, "--all", "-o", tree});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& e : test::ReadManifest("sample")) {
        if (e.kind == "indir" || e.kind == "hardlink") {
            EXPECT_EQ(Sha256OfFile(tree + "/" + e.name), e.sha256) << e.name;
        }
    }
    EXPECT_FALSE(PathExists(tree + "/inside.txt"));

    // Into the image's own place: refused.
    run = RunCli({"recover", image_, "--all", "-o", image_});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("refusing"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace brevinor

namespace brevinor {
namespace {

TEST_F(RecoverCli, NamedStreamsAreListedAndRecovered) {
    const CliRun scan = RunCli({"scan", image_, "--format", "csv", "--streams", "--name", "with-stream"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find(",with-stream.txt,150,"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(",with-stream.txt:secret,33,"), std::string::npos) << scan.out;
    EXPECT_EQ(RunCli({"scan", image_, "--format", "csv"}).out.find(":secret"), std::string::npos)
        << "one row per file by default";

    const std::string out = dir_ + "/secret";
    const CliRun one = RunCli({"recover", image_, "--record", "105", "--stream", "secret", "-o", out});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(Slurp(out), "text of the named stream \"secret\"");
    const CliRun missing = RunCli({"recover", image_, "--record", "105", "--stream", "nope", "-o", dir_ + "/nope"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(PathExists(dir_ + "/nope"));

    const CliRun all = RunCli({"recover", image_, "--all", "--streams", "-o", dir_ + "/all"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(Slurp(dir_ + "/all/with-stream.txt.secret"), "text of the named stream \"secret\"");
    EXPECT_EQ(Slurp(dir_ + "/all/with-stream.txt").size(), 150u);
}

TEST_F(RecoverCli, AnUnreadablePartOfAFileIsNamedAndExitsThree) {
    // The sample cut right after its MFT: big.bin (record 98) is written with zeros, the
    // missing range is named, and the exit status says so.
    const std::string cut = dir_ + "/cut.img";
    std::string bytes = Slurp(image_);
    bytes.resize(0x4000 + 124 * 1024);
    std::ofstream(cut, std::ios::binary) << bytes;
    const CliRun run = RunCli({"recover", cut, "--record", "98", "-o", dir_ + "/big.bin"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("incomplete: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Missing byte ranges (offset+length): 0+2621563"), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(dir_ + "/big.bin"), std::string(2621563, '\0'));

    const CliRun all = RunCli({"recover", cut, "--all", "-o", dir_ + "/all"});
    EXPECT_EQ(all.status, 3) << all.err;
    EXPECT_NE(all.out.find(" incomplete, 0 failed"), std::string::npos) << all.out;
    EXPECT_NE(Slurp(dir_ + "/all/big.bin.missing").find("\n0 2621563\n"), std::string::npos)
        << Slurp(dir_ + "/all/big.bin.missing");
}

TEST(RecoverCliCondition, OneFileSaysWhatTheBatchSaysOfIt) {
    // A file whose clusters other files have taken since is written as they read now, but a
    // single recovery of it (by record number or by location) ends as recover --all does:
    // exit 3 and the same line.
    const std::string image = test::FixtureImage("paths");
    ASSERT_TRUE(PathExists(image));
    std::map<std::string, std::uint64_t> records;
    for (const auto& e : test::ReadManifest("paths")) records[e.name] = e.record;
    const std::string dir = test::MakeTempDir();
    const CliRun all = RunCli({"recover", image, "--all", "--condition", "partial,overwritten", "-o", dir + "/all"});
    ASSERT_EQ(all.status, 3) << all.err;
    std::istringstream lines(all.err);
    std::size_t checked = 0;
    for (std::string line; std::getline(lines, line);) {
        // "brevinor-cli: incomplete: $1AC00 (half.bin): ..."
        const std::size_t at = line.find('$');
        const std::size_t open = line.find(" (", at);
        ASSERT_NE(open, std::string::npos) << line;
        const std::string location = line.substr(at, open - at);
        const std::string name = line.substr(open + 2, line.find(')', open) - open - 2);
        for (const std::vector<std::string>& which :
             {std::vector<std::string>{"--record", std::to_string(records.at(name))}, std::vector<std::string>{location}}) {
            std::vector<std::string> args = {"recover", image};
            args.insert(args.end(), which.begin(), which.end());
            args.insert(args.end(), {"-o", dir + "/" + name + which[0]});
            const CliRun one = RunCli(args);
            EXPECT_EQ(one.status, 3) << name << " " << which[0];
            EXPECT_EQ(one.err, line + "\n") << name << " " << which[0];
            EXPECT_EQ(Slurp(dir + "/" + name + which[0]), Slurp(dir + "/all/" + name)) << name;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 2u) << all.err;  // half.bin and full.bin
}

TEST_F(RecoverCli, DamageIsNamedWithItsReason) {
    const auto recordAt = [](std::uint64_t n) { return static_cast<std::size_t>(0x4000 + n * 1024); };
    const auto image = [&](const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string sample = Slurp(image_);
    const std::string notes = std::to_string(notes_.record);

    // A block end of notes.txt's record that does not hold the sequence number: the file is
    // recovered, and the warning names the sector.
    std::string torn = sample;
    torn[recordAt(notes_.record) + 510] ^= '\xFF';
    CliRun run = RunCli({"recover", image("torn.img", torn), "--record", notes, "-o", dir_ + "/notes.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("brevinor-cli: warning: " + FormatLocation(recordAt(notes_.record)) +
                           " (notes.txt): sector #1 of the file record may be corrupted\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Sha256OfFile(dir_ + "/notes.txt"), notes_.sha256);

    // big.bin (record 98) claiming more bytes than its clusters hold: the reason is said.
    std::string oversized = sample;
    const ByteView big(reinterpret_cast<const std::uint8_t*>(oversized.data()) + recordAt(98), 1024);
    const ByteView data = FindAttribute(big, 0x80, false);
    ASSERT_FALSE(data.empty());
    const std::size_t allocated = recordAt(98) + static_cast<std::size_t>(data.data() - big.data()) + 40;
    for (std::size_t i = 0; i < 8; ++i) oversized[allocated + i] = i == 1 ? '\x10' : '\0';  // 4096 bytes
    run = RunCli({"recover", image("oversized.img", oversized), "--record", "98", "-o", dir_ + "/big.bin"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("brevinor-cli: Error : Unable to compute correctly the DataRuns information : the real "
                           "size 2621563 is more than the allocated size 4096\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(PathExists(dir_ + "/big.bin"));

    // A record the image's end cuts: a read failure, not a record without its identifier.
    run = RunCli({"recover", image("cut.img", sample.substr(0, recordAt(105) + 100)), "--record", "105", "-o",
                  dir_ + "/cut.txt"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "brevinor-cli: record 105, byte " + std::to_string(recordAt(105)) +
                           ": the file record could not be read: expected 1024 bytes, found 100\n");
}

}  // namespace
}  // namespace brevinor
