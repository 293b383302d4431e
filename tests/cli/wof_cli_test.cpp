// What the command line says of files compressed by Windows' overlay filter (the `wof`
// fixture): a damaged file is written with its losses named and exit status 3, a whole one
// with 0, never zeros with success; --raw writes the stored stream as it is.
#include <gtest/gtest.h>

#include "platform/OutputFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecoveredBytes.h"
#include "tests/support/WofFixture.h"

namespace brevinor {
namespace {

using test::WofFile;
using test::ReadWofFiles;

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
