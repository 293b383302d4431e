// brevinor-cli info on every fixture image, against the geometry that the boot sectors
// hold and that The Sleuth Kit's fsstat reports for the same images.
#include <gtest/gtest.h>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::RunCli;

// Each fixture's whole info --json stdout must match a line built field by field, so field order,
// spacing and the final newline all count; every fixture carries the same serial.
TEST(InfoCli, JsonGeometryOfEveryFixture) {
    // The numbers hang together: cluster is sector × sectorsPerCluster (sample: 512 × 8 = 4096),
    // and records is mftClusters × cluster ÷ record (sample: 31 × 4096 ÷ 1024 = 124; s4096: 75 ×
    // 4096 ÷ 4096 = 75).
    const struct {
        const char* image;
        const char* label;
        unsigned long long size;
        unsigned sector, sectorsPerCluster, cluster, record;
        long long mftClusters;
        int records;
        const char* mftLocation;
    } cases[] = {
        {"sample", "BREVINOR", 8388096, 512, 8, 4096, 1024, 31, 124, "$4000"},
        {"c512", "BREVINOR", 3145216, 512, 1, 512, 1024, 150, 75, "$4000"},
        {"c64k", "BREVINOR", 8388096, 512, 128, 65536, 1024, 2, 128, "$20000"},
        {"c2m", "BREVINOR", 33553920, 512, 4096, 2097152, 1024, 1, 2048, "$400000"},
        {"s4096", "BREVINOR", 4190208, 4096, 1, 4096, 4096, 75, 75, "$4000"},
        {"fragmft", "BREVINOR", 4193792, 512, 8, 4096, 1024, 67, 268, "$4000"},
        {"nolabel", "", 2096640, 512, 8, 4096, 1024, 19, 76, "$4000"},
    };
    for (const auto& c : cases) {
        // ASSERT ends the test at the first fixture that does not open, so the fixtures after it
        // go unchecked.
        const test::CliRun run = RunCli({"info", "--json", test::FixtureImage(c.image)});
        ASSERT_EQ(run.status, 0) << c.image << ": " << run.err;
        const std::string expected =
            std::string("{\"label\": \"") + c.label + "\", \"serial\": \"34F5EE1202469FF7\", \"size\": " +
            std::to_string(c.size) + ", \"bytes_per_sector\": " + std::to_string(c.sector) +
            ", \"sectors_per_cluster\": " + std::to_string(c.sectorsPerCluster) +
            ", \"bytes_per_cluster\": " + std::to_string(c.cluster) + ", \"bytes_per_file_record\": " +
            std::to_string(c.record) + ", \"mft_clusters\": " + std::to_string(c.mftClusters) +
            ", \"record_count\": " + std::to_string(c.records) + ", \"mft_location\": \"" + c.mftLocation + "\"}\n";
        EXPECT_EQ(run.out, expected) << c.image;
    }
}

TEST(InfoCli, ErrorsAndUsage) {
    // A volume that does not open: the reason in plain words, naming what failed, and
    // nothing of the window's "Invalid Handle Value", even among the verbose log lines.
    const test::CliRun missing = RunCli({"info", "/nonexistent/disk.img"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "brevinor-cli: /nonexistent/disk.img: No such file or directory\n");
    // Verbose mode may print log lines first, but its stderr must end with exactly the plain
    // message of the non-verbose run.
    const test::CliRun verbose = RunCli({"info", "-v", "/nonexistent/disk.img"});
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.err.find("Invalid Handle Value"), std::string::npos) << verbose.err;
    EXPECT_TRUE(verbose.err.ends_with("\n" + missing.err)) << verbose.err;

    // A few bytes of text and no NTFS boot sector, so the image opens but is refused as not NTFS.
    const std::string notNtfs = test::MakeTempDir() + "/zeros.img";
    { std::FILE* f = std::fopen(notNtfs.c_str(), "wb"); std::fputs("not a file system", f); std::fclose(f); }
    const test::CliRun fat = RunCli({"info", notNtfs});
    EXPECT_EQ(fat.status, 1);
    EXPECT_EQ(fat.err,
              "brevinor-cli: The selected drive is not NTFS. Please select a drive with NTFS file system.\n");
    // A refused volume prints nothing on stdout, only the message on stderr.
    EXPECT_TRUE(fat.out.empty());

    // Usage mistakes exit with 2, apart from the status 1 of a volume that fails: a missing or
    // extra operand, or an unknown command; --help exits 0.
    EXPECT_EQ(RunCli({"info"}).status, 2);
    EXPECT_EQ(RunCli({"info", "a", "b"}).status, 2);
    EXPECT_EQ(RunCli({"frobnicate"}).status, 2);
    EXPECT_EQ(RunCli({"info", "--help"}).status, 0);
}

}  // namespace
}  // namespace brevinor
