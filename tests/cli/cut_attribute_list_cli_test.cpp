// Files whose attribute lists ntfs-3g cut short when it deleted them, and whose names it
// removed (cutlist fixture): each is listed once, as "(record N)" under "?", or by scan
// --deep under the name its folder's index still holds; each comes back whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::RunCli;

struct Expected {
    std::string name;    // "(record N)" when no index entry still names the file
    std::string folder;  // "?" then
    std::string sha256;
};

class CutAttributeListCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("cutlist");
        if (!std::filesystem::exists(image_)) FAIL() << test::MissingFixture("cutlist");
        std::map<std::string, std::string> sha;
        for (const auto& entry : test::ReadManifest("cutlist")) {
            if (entry.deleted) sha[std::to_string(entry.record)] = entry.sha256;
        }
        for (const auto& row : test::ReadFixtureTable("cutlist.expected.tsv")) {
            const std::string& record = row.at(0);
            const bool named = row.at(1) != "-";
            expected_[record] = {named ? row.at(1) : "(record " + record + ")", row.at(2), sha.at(record)};
        }
        ASSERT_EQ(expected_.size(), sha.size());
    }

    // The rows of a CSV listing by record: "name|folder", each record once.
    static std::map<std::string, std::string> Rows(const std::string& csv) {
        std::map<std::string, std::string> rows;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> cells;
            std::stringstream cellStream(line);
            for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
            EXPECT_TRUE(rows.emplace(cells.at(0), cells.at(2) + "|" + cells.at(6)).second) << "listed twice: " << line;
        }
        return rows;
    }

    std::string image_;
    std::map<std::string, Expected> expected_;  // by record number
};

TEST_F(CutAttributeListCli, EachFileIsListedOnceNamedWhereItsFolderIndexStillNamesIt) {
    const auto plain = RunCli({"scan", image_, "--format", "csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto deep = RunCli({"scan", image_, "--deep", "--format", "csv"});
    ASSERT_EQ(deep.status, 0) << deep.err;
    std::map<std::string, std::string> nameless, named;
    for (const auto& [record, e] : expected_) {
        nameless[record] = "(record " + record + ")|?";
        named[record] = e.name + "|" + e.folder;
    }
    // Without the deep scan, the folder indexes are not read: no file has a name.
    EXPECT_EQ(Rows(plain.out), nameless);
    EXPECT_EQ(Rows(deep.out), named);
}

TEST_F(CutAttributeListCli, RecoverAllDeepWritesEachFileWholeUnderItsName) {
    const std::string dir = test::MakeTempDir();
    const auto batch = RunCli({"recover", image_, "--all", "--deep", "--output", dir + "/all"});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.out, std::to_string(expected_.size()) + " recovered, 0 incomplete, 0 failed\n");
    for (const auto& [record, e] : expected_) {
        SCOPED_TRACE(e.name);
        std::string folder = e.folder == "?" ? "(unknown folder)" : e.folder.substr(1);
        const std::string path = dir + "/all/" + folder + "/" + e.name;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(path)), e.sha256);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(CutAttributeListCli, RecoverOneRecordWalksTheMftForItsExtensionRecords) {
    const std::string dir = test::MakeTempDir();
    for (const auto& [record, e] : expected_) {
        SCOPED_TRACE(record);
        const std::string output = dir + "/" + record + ".bin";
        const auto one = RunCli({"recover", image_, "--record", record, "--output", output});
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(output)), e.sha256);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevinor
