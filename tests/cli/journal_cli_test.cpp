// The change journal's fixture (tests/fixtures/make-journal.sh) through the command-line
// tool: deletion times on the rows, the path of a file whose folder record was reused as
// it was at deletion, one journal row for the file no other source lists, the damaged
// page counted, and journal rows never recovered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::RunCli;

class JournalCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("journal");
        if (!std::filesystem::exists(image_)) GTEST_FAIL() << test::MissingFixture("journal");
    }
    std::string image_;
};

constexpr const char* kDamageCount =
    "brevinor-cli: change journal: 1 damaged page passed over; deletions recorded there are not known\n";

TEST_F(JournalCli, RowsCarryTheirDeletionTimeAndTheJournalListsOnlyWhatNoOtherSourceDoes) {
    const auto scan = RunCli({"scan", image_, "--format", "csv"});
    EXPECT_EQ(scan.status, 3);
    EXPECT_EQ(scan.err, "brevinor-cli: warning: change journal record: version at byte 2105344 of $J (9)\n" +
                            std::string(kDamageCount));
    std::istringstream lines(scan.out);
    std::string header;
    std::getline(lines, header);
    EXPECT_EQ(header, "record,location,name,size,created,modified,path,condition,overwritten_percent,source,deleted\r");
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        // The cells that do not depend on when the script ran: record, name, size, path,
        // condition, source, deleted.
        std::vector<std::string> c;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) c.push_back(cell);
        ASSERT_EQ(c.size(), 11u) << line;
        rows.push_back(c[0] + " " + c[2] + " " + c[3] + " " + c[6] + " " + c[7] + " " + c[9] + " " + c[10]);
    }
    // plan.txt's folder record is /new's now, and /music was renamed /audio after
    // track.txt was deleted: their paths are the ones they had.
    const std::vector<std::string> expected = {
        "68 report.txt 6292 \\docs Intact mft 2024-05-06T13:03:20.0000000Z\r",
        "70 plan.txt 6892 \\old Intact mft 2024-05-06T13:04:20.0000000Z\r",
        "73 track.txt 2892 \\music\\albums Intact mft 2024-05-06T13:16:20.0000000Z\r",
        "67 gone.txt 0 \\docs Unknown journal 2024-05-06T13:13:20.0000000Z\r",
    };
    EXPECT_EQ(rows, expected);

    // The warning can be left out; the count cannot.
    const auto quiet = RunCli({"scan", image_, "--format", "json", "--no-warnings"});
    EXPECT_EQ(quiet.status, 3);
    EXPECT_EQ(quiet.err, kDamageCount);
    EXPECT_NE(quiet.out.find("\"source\": \"mft\", \"deleted\": \"2024-05-06T13:03:20.0000000Z\"}"), std::string::npos);

    // --source journal needs no deep scan; the bodyfile gives the journal row its deletion
    // as the change time.
    const auto body = RunCli({"scan", image_, "--format", "bodyfile", "--source", "journal", "--no-warnings"});
    EXPECT_EQ(body.out, "0|/docs/gone.txt (deleted, journal)|67|-/rrwxrwxrwx|0|0|0|0|0|1715001200|0\n");
}

TEST_F(JournalCli, TheTableGainsADeletedColumn) {
    const auto scan = RunCli({"scan", image_, "--no-warnings", "--sort", "name"});
    std::istringstream lines(scan.out);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(header.substr(0, header.find("  Condition")),
              "Record  Location  Size  Created            Modified           Deleted          ");
    EXPECT_NE(first.find("  05/06/24 13:13:20  Unknown    journal  \\docs\\gone.txt"), std::string::npos) << first;
}

TEST_F(JournalCli, RecoverWritesUnderThePathAtDeletionAndNothingForJournalRows) {
    const std::string dir = test::MakeTempDir();
    const auto all = RunCli({"recover", image_, "--all", "--output", dir + "/all"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "3 recovered, 0 incomplete, 0 failed\n");
    EXPECT_EQ(std::filesystem::file_size(dir + "/all/music/albums/track.txt"), 2892u);
    std::ifstream plan(dir + "/all/old/plan.txt");
    std::string line;
    std::getline(plan, line);
    EXPECT_EQ(line, "plan line 1");
    EXPECT_EQ(std::filesystem::file_size(dir + "/all/old/plan.txt"), 6892u);

    const auto journal = RunCli({"recover", image_, "--all", "--source", "journal", "--output", dir + "/journal"});
    EXPECT_EQ(journal.status, 3);
    EXPECT_EQ(journal.out, "0 recovered, 0 incomplete, 0 failed\n");
    EXPECT_EQ(journal.err, "brevinor-cli: 1 file listed from the change journal only: metadata only, nothing written for it\n");

    // A journal row's location is its record in $J.
    const auto scan = RunCli({"scan", image_, "--format", "csv", "--source", "journal", "--no-warnings"});
    const std::size_t at = scan.out.find("\n67,");
    ASSERT_NE(at, std::string::npos) << scan.out;
    const std::string location = scan.out.substr(at + 4, scan.out.find(',', at + 4) - at - 4);
    const auto one = RunCli({"recover", image_, location, "--output", dir + "/one.txt"});
    EXPECT_EQ(one.status, 3);
    EXPECT_EQ(one.err, "brevinor-cli: " + location + " (gone.txt): metadata only: no record of this file's data survives\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/one.txt"));
    std::filesystem::remove_all(dir);
}

// The listed files' events, oldest first, each path as the event named it (plan.txt's in
// the folder /old was then); filters narrow the files; a volume without a journal has none.
TEST_F(JournalCli, TimelineShowsCreateRenameDeleteInOrder) {
    const auto all = RunCli({"scan", image_, "--timeline", "--no-warnings"});
    EXPECT_EQ(all.status, 3);
    EXPECT_EQ(all.err, kDamageCount);
    EXPECT_EQ(all.out,
              "2024-05-06T12:55:20.0000000Z  67-1  FILE_CREATE|CLOSE  \\docs\\gone.txt\n"
              "2024-05-06T12:56:20.0000000Z  68-1  FILE_CREATE|CLOSE  \\docs\\draft.txt\n"
              "2024-05-06T12:58:20.0000000Z  70-1  FILE_CREATE|CLOSE  \\old\\plan.txt\n"
              "2024-05-06T12:59:20.0000000Z  68-1  RENAME_OLD_NAME  \\docs\\draft.txt\n"
              "2024-05-06T12:59:20.0000000Z  68-1  RENAME_NEW_NAME|CLOSE  \\docs\\report.txt\n"
              "2024-05-06T13:03:20.0000000Z  68-1  FILE_DELETE|CLOSE  \\docs\\report.txt\n"
              "2024-05-06T13:04:20.0000000Z  70-1  FILE_DELETE|CLOSE  \\old\\plan.txt\n"
              "2024-05-06T13:13:20.0000000Z  67-1  FILE_DELETE|CLOSE  \\docs\\gone.txt\n"
              "2024-05-06T13:15:20.0000000Z  73-1  FILE_CREATE|CLOSE  \\music\\albums\\track.txt\n"
              "2024-05-06T13:16:20.0000000Z  73-1  FILE_DELETE|CLOSE  \\music\\albums\\track.txt\n");

    const auto one = RunCli({"scan", image_, "--timeline", "--no-warnings", "--name", "plan"});
    EXPECT_EQ(one.out,
              "2024-05-06T12:58:20.0000000Z  70-1  FILE_CREATE|CLOSE  \\old\\plan.txt\n"
              "2024-05-06T13:04:20.0000000Z  70-1  FILE_DELETE|CLOSE  \\old\\plan.txt\n");

    const auto none = RunCli({"scan", test::FixtureImage("sample"), "--timeline"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "brevinor-cli: the volume has no change journal: no timeline to show\n");
}

}  // namespace
}  // namespace brevinor
