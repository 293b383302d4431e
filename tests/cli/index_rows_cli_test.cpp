// Files only their folder's index still names (reusedindex fixture): listed by scan --deep
// with source index, and never recovered: nothing of their data is left to find.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::RunCli;

class IndexRowsCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("reusedindex");
        if (!std::filesystem::exists(image_)) FAIL() << test::MissingFixture("reusedindex");
    }
    std::string image_;
};

// The CSV rows of source index, as "location,name".
std::vector<std::pair<std::string, std::string>> IndexRows(const std::string& csv) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 7 || line.compare(line.size() - 7, 7, ",index\r") != 0) continue;
        std::vector<std::string> cells;
        std::stringstream cellStream(line);
        for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
        rows.emplace_back(cells.at(1), cells.at(2));
    }
    return rows;
}

TEST_F(IndexRowsCli, DeepScanListsThemAndRecoverSaysTheyAreMetadataOnly) {
    const auto scan = RunCli({"scan", image_, "--deep", "--format", "csv"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto rows = IndexRows(scan.out);
    ASSERT_EQ(rows.size(), test::ReadFixtureTable("reusedindex.expected.tsv").size()) << scan.out;

    // Each row's location leads recover to the entry, and to nothing written.
    const std::string dir = test::MakeTempDir();
    for (const auto& [location, name] : rows) {
        const std::string output = dir + "/out.bin";
        const auto recovered = RunCli({"recover", image_, location, "--output", output});
        EXPECT_EQ(recovered.status, 3) << location;
        EXPECT_EQ(recovered.err, "brevinor-cli: " + location + " (" + name +
                                     "): metadata only: no record of this file's data survives\n");
        EXPECT_FALSE(std::filesystem::exists(output)) << location;
    }

    // The whole list: the files of the live MFT are written, the index rows counted apart.
    const std::string all = dir + "/all";
    const auto batch = RunCli({"recover", image_, "--all", "--source", "mft,index", "--output", all});
    EXPECT_EQ(batch.status, 3);
    EXPECT_EQ(batch.out, "2 recovered, 0 incomplete, 0 failed\n");
    EXPECT_EQ(batch.err, "brevinor-cli: " + std::to_string(rows.size()) +
                             " files listed from folder indexes only: metadata only, nothing written for them\n");
    std::size_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(all)) written += entry.is_regular_file();
    EXPECT_EQ(written, 2u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevinor
