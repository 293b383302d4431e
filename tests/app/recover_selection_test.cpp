// The recovery of several files at once on a copy of the paths fixture: folders
// recreated under the chosen folder with the files' own bytes, overwritten files counted
// as incomplete, taken names numbered, one summary box, and a folder on the scanned
// volume refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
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
    // Beside each incomplete file, a note of what is missing, as the command line writes.
    EXPECT_TRUE(std::filesystem::is_regular_file(out_ + "/half.bin.missing"));
    EXPECT_TRUE(std::filesystem::is_regular_file(out_ + "/full.bin.missing"));
    EXPECT_FALSE(std::filesystem::exists(out_ + "/Gone/a.txt.missing"));

    // One box, the summary with the folder and the incomplete files; each file has its
    // attempt line, the overwritten ones a warning.
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0],
              (test::ShownBox{BoxKind::Warning, "Warning",
                              "4 recovered, 2 incomplete, 0 failed\r\nSaved in : " + out_ +
                                  "\r\nIncomplete (a note NAME.missing beside each says which bytes are missing) :"
                                  "\r\n    half.bin\r\n    full.bin"}));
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
    EXPECT_EQ(reporter.boxes[0],
              (test::ShownBox{BoxKind::Information, "", "1 recovered, 0 incomplete, 0 failed\r\nSaved in : " + out_}));
}

TEST_F(RecoverSelectionTest, FailuresAreCountedWithoutABoxEach) {
    // A location that holds no file record, and a volume that cannot be opened.
    test::RecordingReporter reporter;
    SelectionSummary summary = RecoverSelection(image_, geometry_, {{0, {}}, Selected("untouched.bin")}, out_, reporter);
    ReportSelectionSummary(summary, reporter);
    EXPECT_EQ(summary.failed, 1u);
    EXPECT_EQ(summary.recovered, 1u);
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0].text, "1 recovered, 0 incomplete, 1 failed\r\nSaved in : " + out_);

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


TEST_F(RecoverSelectionTest, StoppedBeforeTheNextFileKeepsWhatWasWritten) {
    // Stop is asked while the second of three files is recovered: it is finished, the third
    // is not tried, and the summary says so in a warning.
    struct StopAtSecond final : test::RecordingReporter {
        std::stop_source stop;
        void SetStatus(std::string_view text) override {
            if (text == "Recovering File 2 out of 3") stop.request_stop();
        }
    } reporter;
    const SelectionSummary summary = RecoverSelection(
        image_, geometry_, {Selected("a.txt"), Selected("untouched.bin"), Selected("b.txt")}, out_, reporter,
        reporter.stop.get_token());
    ReportSelectionSummary(summary, reporter);
    EXPECT_EQ(summary.stoppedAfter, std::optional<std::size_t>(2));
    EXPECT_EQ(summary.recovered, 2u);
    EXPECT_EQ(Sha("untouched.bin"), test::DeletedFileSha256("paths", "untouched.bin"));
    EXPECT_FALSE(std::filesystem::exists(out_ + "/Gone/Sub One/b.txt"));
    ASSERT_EQ(reporter.boxes.size(), 1u);
    EXPECT_EQ(reporter.boxes[0],
              (test::ShownBox{BoxKind::Warning, "Warning",
                              "2 recovered, 0 incomplete, 0 failed\r\nStopped after 2 of 3 files: the files written "
                              "until then are kept.\r\nSaved in : " + out_}));
}

TEST(RecoverSelectionTexts, ProgressAndButtonCaption) {
    struct Case {
        std::size_t index, count;
        std::uint64_t done, total;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, 300, 0, 96'000'000, 0.0, "File 1 of 300 \xC2\xB7 0 B of 96 MB"},
        // A quarter done after 30 s: 90 s left.
        {75, 300, 24'000'000, 96'000'000, 30.0, "File 76 of 300 \xC2\xB7 24 MB of 96 MB \xC2\xB7 2 min left"},
        {150, 300, 48'000'000, 96'000'000, 20.0, "File 151 of 300 \xC2\xB7 48 MB of 96 MB \xC2\xB7 20 s left"},
        // Empty files: the pace is counted in files.
        {5, 10, 0, 0, 5.0, "File 6 of 10 \xC2\xB7 0 B of 0 B \xC2\xB7 5 s left"},
        {10, 3600 * 4, 1, 3600 * 4, 10.0, "File 11 of 14400 \xC2\xB7 1 B of 14 kB \xC2\xB7 40 h 0 min left"},
    };
    for (const Case& c : cases) EXPECT_EQ(RecoveryProgressText(c.index, c.count, c.done, c.total, c.seconds), c.text);
    EXPECT_EQ(RecoverButtonCaption(0), "  Recover the Selected File");
    EXPECT_EQ(RecoverButtonCaption(1), "  Recover the Selected File");
    EXPECT_EQ(RecoverButtonCaption(3), "  Recover the 3 Selected Files");
}

}  // namespace
}  // namespace brevinor::app
