// The shadow copy fixture (vss-small, tools/make-vss-fixture.sh): libvshadow's own tools,
// an independent reader, see every store with its time and read each one as the volume was
// at that time; its tables describe the committed image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/OutputFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

const char kFixture[] = "vss-small";

// What a shell command prints on stdout, and whether it exited with 0.
struct ShellRun {
    bool ok = false;
    std::string out;
};

ShellRun RunShell(const std::string& command) {
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    run.ok = pclose(pipe) == 0;
    return run;
}

bool HaveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The text after the first line (the first line names the tool's version).
std::string AfterFirstLine(const std::string& text) {
    const size_t eol = text.find('\n');
    return eol == std::string::npos ? std::string() : text.substr(eol + 1);
}

class VssSmallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage(kFixture);
        if (!PathExists(image_)) FAIL() << test::MissingFixture(kFixture);
        stores_ = test::ReadFixtureTable(std::string(kFixture) + ".stores.tsv");
    }
    std::string image_;
    std::vector<std::vector<std::string>> stores_;  // store, created, sha256; "live" last
};

// The committed tables were made from this very image.
TEST_F(VssSmallFixture, TablesDescribeTheImage) {
    ASSERT_EQ(stores_.size(), 4u);
    EXPECT_EQ(stores_.back()[0], "live");
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(image_)), stores_.back()[2]);
}

// vshadowinfo lists the three stores with their identifiers and creation times, as when the
// fixture was made.
TEST_F(VssSmallFixture, VshadowinfoListsEveryStore) {
    if (!HaveCommand("vshadowinfo")) GTEST_SKIP() << "vshadowinfo is not installed (Debian libvshadow-utils)";
    const ShellRun run = RunShell("vshadowinfo " + test::ShellQuote(image_) + " 2>&1");
    ASSERT_TRUE(run.ok) << run.out;
    const TDynamicCharArray expected =
        test::ReadWholeFile(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/" + kFixture + ".vshadowinfo.txt");
    EXPECT_EQ(AfterFirstLine(run.out), AfterFirstLine(std::string(expected.begin(), expected.end())));
    EXPECT_NE(run.out.find("Number of stores:\t3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Creation time\t\t: May 06, 2024 08:00:00.000000000 UTC"), std::string::npos) << run.out;
}

// Every store, read through libvshadow's Python binding, is byte for byte the volume as it
// was at its snapshot (the SHA-256 of the copy kept then).
TEST_F(VssSmallFixture, EveryStoreReadsAsTheVolumeAtItsTime) {
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import pyvshadow' >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "libvshadow's Python binding is not installed (Debian python3-libvshadow)";
    }
    const std::string script =
        "import hashlib, sys, pyvshadow\n"
        "v = pyvshadow.volume(); v.open(sys.argv[1])\n"
        "for i in range(v.number_of_stores):\n"
        "    s = v.get_store(i); h = hashlib.sha256(); o = 0\n"
        "    while o < s.volume_size:\n"
        "        n = min(1 << 20, s.volume_size - o); h.update(s.read_buffer_at_offset(n, o)); o += n\n"
        "    print(h.hexdigest())\n";
    const ShellRun run = RunShell(python + " -c " + test::ShellQuote(script) + " " + test::ShellQuote(image_));
    ASSERT_TRUE(run.ok) << run.out;
    std::string expected;
    for (const auto& row : stores_) {
        if (row[0] != "live") expected += row[2] + "\n";
    }
    EXPECT_EQ(run.out, expected);
}

}  // namespace
}  // namespace brevinor
