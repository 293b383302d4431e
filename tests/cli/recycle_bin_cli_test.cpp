// The recycle bins of the recyclebin fixture through the command-line tool: every file a
// bin names is listed under its original path with its deletion time, and recover --all
// writes each there, the files still in the bin too.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::RunCli;

TEST(RecycleBinCli, ListsAndRecoversEveryBinFileUnderItsOriginalPath) {
    const std::string image = test::FixtureImage("recyclebin");
    if (!std::filesystem::exists(image)) GTEST_FAIL() << test::MissingFixture("recyclebin");
    const auto scan = RunCli({"scan", image, "--format", "csv"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.err,
              "brevinor-cli: warning: record 77, byte 24: recycle bin $I file: path length: expected a path inside the "
              "file, found 500 UTF-16 units in 50 bytes\n"
              "brevinor-cli: recycle bin: 1 $I file or INFO2 entry could not be read; their files keep the names they "
              "have in the bin\n");

    const std::string dir = test::MakeTempDir();
    const auto all = RunCli({"recover", image, "--all", "--output", dir});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "10 recovered, 0 incomplete, 0 failed\n");

    for (const auto& row : test::ReadFixtureTable("recyclebin.expected.tsv")) {
        SCOPED_TRACE(row.at(1));
        // "C:\Users\ann\notes.txt": the folder and name the listing shows and recovery uses.
        const std::string original = row.at(1).substr(2);
        const std::size_t split = original.rfind('\\');
        const std::string folder = original.substr(0, split), name = original.substr(split + 1);
        const std::string source = row.at(4) == "1" ? "mft (recycle bin, not deleted)" : "mft (recycle bin)";
        EXPECT_NE(scan.out.find("," + name + "," + row.at(2) + ","), std::string::npos);
        EXPECT_NE(scan.out.find("," + folder + ",Intact,0," + source + ","), std::string::npos);

        std::string path = dir + original;
        for (char& c : path) c = c == '\\' ? '/' : c;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), std::stoull(row.at(2)));
    }
    // The deletion time of the version 1 $I file, which was emptied from the bin since.
    EXPECT_NE(scan.out.find(",mft (recycle bin),2024-05-06T12:53:20.0000001Z\r\n"), std::string::npos) << scan.out;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevinor
