// A real image made damaged on purpose: the sample image with records broken in the ways a
// failing disk breaks them, and a truncated copy. The scan must finish and list what it
// can, the recovery of a broken record must end with its error, and nothing may crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "tests/support/ScanWithLog.h"
#include "tests/support/Reported.h"
#include "recovery/Recovery.h"
#include "scan/MftScanner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecoveredBytes.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

// Record 97 lies at 0x4000 + 97 * 1024 = 0x1C400, the address the zeroed record's error box
// quotes.
constexpr std::size_t kMft = 0x4000;  // the sample image's MFT, 1024-byte records
std::size_t RecordAt(std::size_t n) { return kMft + n * 1024; }

// The reporter and the opened volume are kept together so the recovery tests read through the same
// volume and log as the scan.
struct ScanResult {
    std::vector<FoundFile> found;
    test::RecordingReporter reporter;
    OpenedVolume opened;
};

// Each call writes into a fresh temporary directory, so the damaged and the cut images never
// overwrite one another.
std::string WriteImage(const TDynamicCharArray& bytes) {
    const std::string path = test::MakeTempDir() + "/damaged.img";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Returns nullptr when the image cannot be opened at all. onFound captures the local result by
// reference, so callbacks is used only while this call runs.
std::unique_ptr<ScanResult> Scan(const std::string& path) {
    auto result = std::make_unique<ScanResult>();
    OpenOutcome outcome = app::OpenAndReport(path, result->reporter);
    if (!outcome.opened) return nullptr;
    result->opened = std::move(*outcome.opened);
    ScanCallbacks callbacks;
    callbacks.onFound = [&](const FoundFile& f) { result->found.push_back(f); };
    test::ScanWithLog(result->opened, result->reporter, ScanOptions{}, callbacks);
    return result;
}

// The name must match exactly, bytes included, so the UTF-8 names are compared as encoded.
bool Listed(const ScanResult& r, const std::string& name) {
    return std::any_of(r.found.begin(), r.found.end(), [&](const FoundFile& f) { return f.name == name; });
}

// A line counts only when both its text and its colour match.
bool Logged(const test::RecordingReporter& r, const std::string& text, LogColour colour) {
    return std::find(r.lines.begin(), r.lines.end(), test::LoggedLine{text, colour}) != r.lines.end();
}

class DamagedVolume : public ::testing::Test {
protected:
    // The damage goes into a copy, so image_ stays intact for the truncation test, which cuts the
    // undamaged image.
    void SetUp() override {
        image_ = test::ReadWholeFile(test::FixtureImage("sample"));
        damaged_ = image_;
        damaged_[RecordAt(96) + 510] ^= 0xFF;                                   // notes.txt: a block end that does not match
        std::fill_n(damaged_.begin() + RecordAt(97), 1024, std::uint8_t{0});     // empty.dat: a zeroed record
        test::PutU32(damaged_, RecordAt(100) + 56 + 4, 0);                        // Été 2010.txt: an attribute of length 0
        test::PutU32(damaged_, RecordAt(101) + 128 + 4, 0xFFFFFF68);              // 日本語.txt: a huge attribute length
        damaged_[RecordAt(98) + 400 + 4] = 0x7F;                                  // big.bin: runs far past the volume's end
    }
    TDynamicCharArray image_, damaged_;
};

TEST_F(DamagedVolume, TheScanFinishesAndListsWhatItCan) {
    const auto r = Scan(WriteImage(damaged_));
    ASSERT_TRUE(r);
    // The full record count is still logged, which shows the scan went past every damaged record
    // to the end.
    EXPECT_TRUE(Logged(r->reporter, "All File Records Analyzed (124)", LogColour::Green));
    EXPECT_TRUE(Logged(r->reporter, "Warning : Invalid Data Record : The sector #1 may be corrupted!", LogColour::Maroon));
    EXPECT_TRUE(Logged(r->reporter,
                       "Warning : File Record 97 out of 123 : Unable to Fixup the Update Sequence : Invalid Record Data : "
                       "No FILE Identifier found",
                       LogColour::Maroon));
    EXPECT_TRUE(Listed(*r, "notes.txt")) << "a mismatching block end is restored and the record listed";
    EXPECT_TRUE(Listed(*r, "big.bin")) << "its runs are only read at recovery";
    EXPECT_FALSE(Listed(*r, "empty.dat"));
    EXPECT_FALSE(Listed(*r, "\xC3\x89t\xC3\xA9 2010.txt"));
    EXPECT_FALSE(Listed(*r, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"));
    EXPECT_TRUE(Listed(*r, "deep.bin")) << "records after the damaged ones are still scanned";
}

TEST_F(DamagedVolume, RecoveryOfBrokenRecordsEndsWithItsErrorOrWarning) {
    const auto r = Scan(WriteImage(damaged_));
    ASSERT_TRUE(r);
    VolumeReader& volume = *r->opened.volume;
    const VolumeGeometry& g = r->opened.geometry;

    test::RecordingReporter zeroed;
    // A zeroed record fails recovery, and the last message box carries the record's address and
    // the fixup error.
    EXPECT_FALSE(test::RecoverAndReport(volume, g, RecordAt(97), zeroed));
    ASSERT_FALSE(zeroed.boxes.empty());
    EXPECT_EQ(zeroed.boxes.back().text,
              "Error during File Recovery (File Record Address : $1C400)\r\nUnable to Fixup the Update Sequence : Invalid "
              "Record Data : No FILE Identifier found\r\nUnable to continue.");

    test::RecordingReporter mismatched;
    const auto notes = test::RecoverAndReport(volume, g, RecordAt(96), mismatched);
    ASSERT_TRUE(notes);
    const auto manifest = test::ReadManifest("sample");
    const auto entry = std::find_if(manifest.begin(), manifest.end(), [](const auto& e) { return e.name == "notes.txt"; });
    ASSERT_NE(entry, manifest.end());
    // The recovered bytes must hash to the manifest's value for notes.txt, not merely be
    // non-empty.
    EXPECT_EQ(test::Sha256Hex(test::RecoveredBytes(volume, *notes)), entry->sha256) << "the saved block end is put back";

    test::RecordingReporter farRuns;
    const auto big = test::RecoverAndReport(volume, g, RecordAt(98), farRuns);
    ASSERT_TRUE(big) << "runs past the end read as zeros, and are counted as lost";
    StreamLosses losses;
    // The size comes from the record, so the file keeps its full length even though its runs point
    // past the volume.
    EXPECT_EQ(test::RecoveredBytes(volume, *big, &losses).size(), 2621563u);
    // The loss may be counted either as unreadable bytes or as bytes no run describes, so the sum
    // of the two is checked.
    EXPECT_GT(losses.UnreadableBytes() + big->stream.UndescribedBytes(), 0u);

}

TEST_F(DamagedVolume, ATruncatedImageIsScannedUpToItsEnd) {
    // The cut ends 100 bytes into record 105, so record 104, ending exactly at RecordAt(105), is
    // whole and record 105 is not.
    TDynamicCharArray cut(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(RecordAt(105) + 100));
    const auto r = Scan(WriteImage(cut));
    ASSERT_TRUE(r);
    // Records past the cut are counted too; they are logged as unreadable rather than ending the
    // scan early.
    EXPECT_TRUE(Logged(r->reporter, "All File Records Analyzed (124)", LogColour::Green));
    EXPECT_TRUE(Listed(*r, "Long File Name Example.txt")) << "record 104 lies wholly inside the image";
    EXPECT_FALSE(Listed(*r, "with-stream.txt")) << "record 105 is cut";
    EXPECT_TRUE(Logged(r->reporter,
                       "Warning : File Record 105 out of 123 : " + std::string(kRecordUnreadableMessage), LogColour::Maroon));

    // A file whose clusters lie past the cut is rebuilt as zeros, with a warning.
    test::RecordingReporter rec;
    const auto big = test::RecoverAndReport(*r->opened.volume, r->opened.geometry, RecordAt(98), rec);
    ASSERT_TRUE(big);
    StreamLosses losses;
    const TDynamicCharArray bytes = test::RecoveredBytes(*r->opened.volume, *big, &losses);
    // All of big.bin's clusters lie past the cut, so the whole file is one unreadable range
    // starting at 0.
    EXPECT_EQ(losses.unreadable, (std::vector<ByteRange>{{0, bytes.size()}}));
}

}  // namespace
}  // namespace brevinor
