// The recovery of several files at once on a copy of the paths fixture: folders
// recreated under the chosen folder with the files' own bytes, overwritten files counted
// as incomplete, taken names numbered, one summary box, and a folder on the scanned
// volume refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/ScanWithLog.h"
#include "tests/support/Reported.h"
#include "app/RecoverSelection.h"
#include "platform/Volume.h"
#include "scan/MftScanner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"
#include "volume/VolumeOpening.h"

namespace brevinor::app {
namespace {

class RecoverSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("paths");
        NullWindowReporter quiet;
        OpenOutcome outcome = app::OpenAndReport(image_, quiet);
        ASSERT_TRUE(outcome.opened);
        ScanCallbacks callbacks;
        callbacks.onFound = [this](const FoundFile& file) { found_[file.name] = file; };
        test::ScanWithLog(*outcome.opened, quiet, ScanOptions{}, callbacks);
        geometry_ = outcome.opened->geometry;
        out_ = test::MakeTempDir();
    }
    void TearDown() override { std::filesystem::remove_all(out_); }

    SelectedFile Selected(const std::string& name) {
        const FoundFile& file = found_.at(name);
        return {file.location, {file.folder, file.folderComplete, file.condition}};
    }
    std::string Sha(const std::string& relative) { return test::Sha256Hex(test::ReadWholeFile(out_ + "/" + relative)); }
    std::string image_;
    std::string out_;
    VolumeGeometry geometry_;
    std::map<std::string, FoundFile> found_;
};

TEST_F(RecoverSelectionTest, RecreatesFoldersAndSaysWhatIsIncomplete) {
    const std::vector<SelectedFile> files = {Selected("a.txt"), Selected("b.txt"), Selected("c.bin"),
                                             Selected("half.bin"), Selected("full.bin"), Selected("a.txt")};
    test::RecordingReporter reporter;
    const SelectionSummary summary = RecoverSelection(image_, geometry_, files, out_, reporter);
    ReportSelectionSummary(summary, reporter);

    EXPECT_EQ(summary.recovered, 4u);   // a.txt twice, b.txt, c.bin
    EXPECT_EQ(summary.incomplete, 2u);  // half.bin and full.bin: other files hold their clusters
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_EQ(Sha("Gone/a.txt"), test::DeletedFileSha256("paths", "Gone/a.txt"));
    EXPECT_EQ(Sha("Gone/Sub One/b.txt"), test::DeletedFileSha256("paths", "Gone/Sub One/b.txt"));
    EXPECT_EQ(Sha("Gone/Sub One/Sub Two/c.bin"), test::DeletedFileSha256("paths", "Gone/Sub One/Sub Two/c.bin"));
    // The second copy takes a numbered name; nothing is replaced.
    EXPECT_EQ(Sha("Gone/a (2).txt"), test::DeletedFileSha256("paths", "Gone/a.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out_ + "/half.bin"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out_ + "/full.bin"));

    // One box, the summary; each file has its attempt line, the overwritten ones a warning.
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0], (test::ShownBox{BoxKind::Warning, "Warning", "4 recovered, 2 incomplete, 0 failed"}));
    std::size_t attempts = 0, warnings = 0;
    for (const auto& line : reporter.lines) {
        attempts += line.message.starts_with("Attempting to restore from FileRecord $");
        warnings += line.colour == LogColour::Maroon && line.message.find("clusters now belong to other files") != std::string::npos;
    }
    EXPECT_EQ(attempts, files.size());
    EXPECT_EQ(warnings, 2u);
}

TEST_F(RecoverSelectionTest, AllWholeEndsWithAnInformationBox) {
    test::RecordingReporter reporter;
    const SelectionSummary summary = RecoverSelection(image_, geometry_, {Selected("untouched.bin")}, out_, reporter);
    ReportSelectionSummary(summary, reporter);
    EXPECT_EQ(summary.recovered, 1u);
    EXPECT_EQ(Sha("untouched.bin"), test::DeletedFileSha256("paths", "untouched.bin"));
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0], (test::ShownBox{BoxKind::Information, "", "1 recovered, 0 incomplete, 0 failed"}));
}

TEST_F(RecoverSelectionTest, FailuresAreCountedWithoutABoxEach) {
    // A location that holds no file record, and a volume that cannot be opened.
    test::RecordingReporter reporter;
    SelectionSummary summary = RecoverSelection(image_, geometry_, {{0, {}}, Selected("untouched.bin")}, out_, reporter);
    ReportSelectionSummary(summary, reporter);
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(summary.recovered, 1u);
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0].text, "1 recovered, 0 incomplete, 1 failed");

    test::RecordingReporter missing;
    summary = RecoverSelection("/nonexistent/disk.img", geometry_, {Selected("untouched.bin")}, out_, missing);
    ReportSelectionSummary(summary, missing);
    EXPECT_EQ(summary.failed, 1u);
    ASSERT_EQ(missing.boxes.size(), 2u);  // why the volume did not open, then the summary
    EXPECT_EQ(missing.boxes[0].kind, BoxKind::Error);
}

TEST_F(RecoverSelectionTest, RefusesAFolderOnTheScannedVolume) {
    // The image's own folder holds the volume's bytes: writing there is refused.
    const std::string copyDir = test::MakeTempDir();
    const std::string copy = copyDir + "/paths.img";
    std::filesystem::copy_file(image_, copy);
    const std::string before = test::Sha256Hex(test::ReadWholeFile(copy));
    test::RecordingReporter reporter;
    const SelectionSummary summary = RecoverSelection(copy, geometry_, {Selected("untouched.bin")}, copy, reporter);
    ReportSelectionSummary(summary, reporter);
    EXPECT_TRUE(summary.refused);
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(copy)), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copyDir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(copyDir);
}

}  // namespace
}  // namespace brevinor::app
