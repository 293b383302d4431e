// Files compressed by Windows' overlay filter, on the `wof` fixture (tools/make-wof-fixture.sh:
// wimlib's compressors, ntfs-3g's reparse points): every file, live or deleted, of every
// algorithm comes back byte for byte, and the damaged ones name exactly the ranges lost.
#include <gtest/gtest.h>

#include "platform/OutputFile.h"
#include "recovery/Recovery.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecoveredBytes.h"
#include "tests/support/Reported.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

struct WofFile {
    std::string name;
    std::uint64_t record;
    std::uint64_t size;
    std::string sha256;
    std::string algorithm;
    std::string lost;  // "offset+length,..." or "-"
    bool deleted;
};

std::vector<WofFile> ReadWofFiles() {
    std::vector<WofFile> files;
    for (const std::vector<std::string>& c : test::ReadFixtureTable("wof.files.tsv")) {
        if (c.size() != 7) continue;
        files.push_back({c[0], std::stoull(c[1]), std::stoull(c[2]), c[3], c[4], c[5], c[6] == "1"});
    }
    return files;
}

std::string Ranges(const std::vector<ByteRange>& ranges) {
    std::string out;
    for (const ByteRange& r : ranges) out += (out.empty() ? "" : ",") + std::to_string(r.offset) + "+" + std::to_string(r.length);
    return out.empty() ? "-" : out;
}

TEST(WofRecovery, EveryFileComesBackOrNamesWhatIsLost) {
    const std::string image = test::FixtureImage("wof");
    if (!PathExists(image)) FAIL() << test::MissingFixture("wof");
    NullWindowReporter quiet;
    OpenOutcome outcome = app::OpenAndReport(image, quiet);
    ASSERT_TRUE(outcome.opened);
    OpenedVolume& opened = *outcome.opened;
    const auto mft = ReadMftOwnRecord(*opened.volume, opened.geometry);
    ASSERT_TRUE(mft);
    mft->ApplyTo(opened.geometry);

    const std::vector<WofFile> files = ReadWofFiles();
    ASSERT_GE(files.size(), 20u);
    for (const WofFile& f : files) {
        SCOPED_TRACE(f.name + (f.deleted ? " (deleted)" : " (live)"));
        const auto location = mft->map.RecordLocation(f.record, opened.geometry.BytesPerFileRecord);
        ASSERT_TRUE(location);
        RecoverOptions options;
        options.mftMap = &mft->map;
        options.carved = !f.deleted;  // a live record is read as one found outside the MFT's list
        const Result<RecoveredFile> file = RecoverRecord(*opened.volume, opened.geometry, *location, options);
        ASSERT_TRUE(file) << file.error().Message();
        EXPECT_EQ(file->Size(), f.size);
        EXPECT_EQ(file->stream.wof != nullptr, f.size != 0);
        StreamLosses losses;
        const TDynamicCharArray data = test::RecoveredBytes(*opened.volume, *file, &losses);
        ASSERT_EQ(data.size(), f.size);
        EXPECT_TRUE(losses.unreadable.empty());
        EXPECT_EQ(Ranges(losses.undecodable), f.lost) << losses.firstDecodeError;
        if (f.lost == "-") {
            EXPECT_EQ(test::Sha256Hex(data), f.sha256);
        } else {
            EXPECT_NE(losses.firstDecodeError.find("chunk"), std::string::npos) << losses.firstDecodeError;
        }
    }
}

// The command line: a damaged file is written with its losses named and exit status 3;
// a whole one with 0. Never zeros with success.
TEST(WofRecovery, CommandLineExitStatus) {
    const std::string image = test::FixtureImage("wof");
    if (!PathExists(image)) FAIL() << test::MissingFixture("wof");
    const std::string dir = test::MakeTempDir();
    for (const WofFile& f : ReadWofFiles()) {
        if (!f.deleted || (f.name != "lzx/damaged.bin" && f.name != "xpress4k/large.bin")) continue;
        SCOPED_TRACE(f.name);
        const std::string out = dir + "/" + std::to_string(f.record);
        const test::CliRun run = test::RunCli({"recover", image, "--record", std::to_string(f.record), "-o", out});
        if (f.lost == "-") {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out)), f.sha256);
        } else {
            EXPECT_EQ(run.status, 3) << run.err;
            EXPECT_NE(run.err.find("could not be decompressed"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("32768+32768"), std::string::npos) << run.err;
        }
    }
}

// --raw writes the stored stream as it is: the same bytes --stream WofCompressedData gives.
TEST(WofRecovery, RawWritesTheCompressedStream) {
    const std::string image = test::FixtureImage("wof");
    if (!PathExists(image)) FAIL() << test::MissingFixture("wof");
    const std::string dir = test::MakeTempDir();
    for (const WofFile& f : ReadWofFiles()) {
        if (f.name != "lzx/large.bin") continue;
        const std::string record = std::to_string(f.record);
        const test::CliRun raw = test::RunCli({"recover", image, "--record", record, "--raw", "-o", dir + "/raw"});
        const test::CliRun stream =
            test::RunCli({"recover", image, "--record", record, "--stream", "WofCompressedData", "-o", dir + "/stream"});
        EXPECT_EQ(raw.status, 0) << raw.err;
        EXPECT_EQ(stream.status, 0) << stream.err;
        const TDynamicCharArray bytes = test::ReadWholeFile(dir + "/raw");
        EXPECT_GT(bytes.size(), 0u);
        EXPECT_LT(bytes.size(), f.size);
        EXPECT_TRUE(bytes == test::ReadWholeFile(dir + "/stream"));
        return;
    }
    FAIL() << "lzx/large.bin is not in wof.files.tsv";
}

}  // namespace
}  // namespace brevinor
