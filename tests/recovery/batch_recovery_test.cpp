// The batch recovery on the fixture images: what each file comes to (complete, incomplete
// with the ranges other files have taken, failed with why), the refusals that come before
// anything is read or written, and the MFT's map read once for a whole batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <map>

#include "platform/OutputFile.h"
#include "tests/support/Reported.h"
#include "recovery/BatchRecovery.h"
#include "scan/Condition.h"
#include "scan/MftScanner.h"
#include "tests/support/FaultyVolume.h"
#include "tests/support/Fixtures.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

// A fixture image in memory (reads are counted), with what its scan lists.
struct ScannedImage {
    // Full path of the fixture, also passed to RecoverBatch as the scanned volume's name.
    std::string path;
    VolumeGeometry geometry;
    // A later file of the same name replaces an earlier one here; all keeps both.
    std::map<std::string, BatchFile> listed;  // by name
    std::vector<BatchFile> all;               // in the order listed
    // Left null when opening or scanning fails, which each test checks before going on.
    std::unique_ptr<test::FaultyVolume> volume;

    explicit ScannedImage(const std::string& name) : path(test::FixtureImage(name)) {
        NullWindowReporter quiet;
        // The quiet reporter discards progress and messages, so a failed open shows only as an
        // empty volume.
        OpenOutcome outcome = app::OpenAndReport(path, quiet);
        if (!outcome.opened) return;
        ScanCallbacks callbacks;
        // Each found file becomes a BatchFile carrying its location, name, folder, whether that
        // folder is complete and the shortcoming text of its condition.
        callbacks.onFound = [this](const FoundFile& f) {
            all.push_back({f.location, f.name, f.folder, f.folderComplete, ConditionShortcoming(f.condition)});
            listed[f.name] = all.back();
        };
        if (!ScanOpenedVolume(*outcome.opened, quiet, ScanOptions{}, callbacks).ok()) return;
        // Geometry and volume are set only after a successful scan. The batch then reads from this
        // in-memory copy, whose Reads() log lets tests count and place every read.
        geometry = outcome.opened->geometry;
        volume = std::make_unique<test::FaultyVolume>(test::ReadWholeFile(path));
    }
};

// Sums range lengths as given; overlapping ranges would be counted twice.
std::uint64_t Bytes(const std::vector<ByteRange>& ranges) {
    std::uint64_t total = 0;
    for (const ByteRange& r : ranges) total += r.length;
    return total;
}

TEST(BatchRecovery, EachFileComesToOneOutcome) {
    ScannedImage image("paths");
    ASSERT_TRUE(image.volume);
    const std::string out = test::MakeTempDir();
    // Offset 0 holds no file record, so this file fails at the Record step and nothing is written
    // for it.
    BatchFile nothingThere{0, "gone.txt", "\\", true, ""};  // no file record at offset 0
    const std::vector<BatchFile> files = {image.listed.at("untouched.bin"), image.listed.at("half.bin"),
                                          image.listed.at("full.bin"), nothingThere, image.listed.at("c.bin")};
    BatchOptions options;
    // Notes make a ".missing" file beside each incomplete file; complete and failed files get
    // none.
    options.notes = true;
    NullWindowReporter quiet;
    BatchListener listener;
    const BatchOutcome batch =
        RecoverBatch(*image.volume, image.geometry, image.path, files, out, options, listener);
    ASSERT_FALSE(batch.refusal);
    ASSERT_EQ(batch.files.size(), files.size());
    EXPECT_FALSE(batch.flushError);

    const FileOutcome& untouched = batch.files[0];
    EXPECT_EQ(untouched.state, Completeness::Complete);
    EXPECT_EQ(untouched.path, "untouched.bin");
    EXPECT_TRUE(untouched.taken.empty());
    EXPECT_FALSE(PathExists(out + "/untouched.bin.missing"));

    // Written as the clusters read now, but incomplete: the ranges other files hold, and why.
    const FileOutcome& half = batch.files[1];
    EXPECT_EQ(half.state, Completeness::Incomplete);
    EXPECT_EQ(half.condition, "Partly overwritten (50 %): 50 % of its clusters now belong to other files");
    // 16384 bytes are taken, the half that the condition text reports as now belonging to other
    // files.
    EXPECT_EQ(Bytes(half.taken), 16384u);
    // Every cluster could be read, so write.missing is empty; the file is incomplete only because
    // of what other files hold.
    EXPECT_TRUE(half.write.missing.empty());
    const FileOutcome& full = batch.files[2];
    EXPECT_EQ(full.state, Completeness::Incomplete);
    EXPECT_EQ(full.taken, (std::vector<ByteRange>{{0, 32768}}));
    // The note on disk has exactly the length of IncompleteNote's text for this outcome.
    EXPECT_EQ(test::ReadWholeFile(out + "/full.bin.missing").size(), IncompleteNote(full).size());

    const FileOutcome& failed = batch.files[3];
    EXPECT_EQ(failed.state, Completeness::Failed);
    EXPECT_EQ(failed.failedAt, FileOutcome::Step::Record);
    EXPECT_EQ(failed.listedName, "gone.txt");
    EXPECT_FALSE(failed.reason.empty());
    EXPECT_FALSE(PathExists(out + "/gone.txt"));

    // In its folder's place, made only for a file that is written.
    EXPECT_EQ(batch.files[4].path, "Gone/Sub One/Sub Two/c.bin");
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out + "/" + batch.files[4].path)),
              test::DeletedFileSha256("paths", "Gone/Sub One/Sub Two/c.bin"));
    // Complete: untouched.bin and c.bin. Incomplete: half.bin and full.bin. Failed: the record at
    // offset 0.
    EXPECT_EQ(batch.Count(Completeness::Complete), 2u);
    EXPECT_EQ(batch.Count(Completeness::Incomplete), 2u);
    EXPECT_EQ(batch.Count(Completeness::Failed), 1u);
    EXPECT_EQ(BatchSummaryText(2, 2, 1), "2 recovered, 2 incomplete, 1 failed");
    std::filesystem::remove_all(out);
}

// A write that fails (here: a folder on a file system with no room) is a failed file whose
// reason is the writer's own words, and the batch goes on to the next file.
TEST(BatchRecovery, AFailedWriteSaysWhy) {
    ScannedImage image("paths");
    ASSERT_TRUE(image.volume);
    const std::string out = test::MakeTempDir();
    // A 4 KiB tmpfs leaves no room for the first file's output, so its write fails with ENOSPC.
    if (std::system(("mount -t tmpfs -o size=4k tmpfs '" + out + "' 2>/dev/null").c_str()) != 0) {
        std::filesystem::remove_all(out);
        // Mounting needs root; without it the test skips rather than fails, after removing the
        // folder it made.
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
    }
    const std::vector<BatchFile> files = {image.listed.at("untouched.bin"), image.listed.at("a.txt")};
    BatchOptions options;
    NullWindowReporter quiet;
    BatchListener listener;
    const BatchOutcome batch =
        RecoverBatch(*image.volume, image.geometry, image.path, files, out, options, listener);
    ASSERT_EQ(batch.files.size(), 2u);
    const FileOutcome& failed = batch.files[0];
    EXPECT_EQ(failed.state, Completeness::Failed);
    EXPECT_EQ(failed.failedAt, FileOutcome::Step::Write);
    EXPECT_NE(failed.reason.find("untouched.bin"), std::string::npos) << failed.reason;
    // The reason holds both the file's name and the system's message, so it can be reported on its
    // own.
    EXPECT_NE(failed.reason.find("No space left on device"), std::string::npos) << failed.reason;
    // a.txt still comes out complete after the failed write, so one failure does not stop the
    // batch.
    EXPECT_EQ(batch.files[1].state, Completeness::Complete);
    // Unmounted before the folder is removed.
    EXPECT_EQ(std::system(("umount '" + out + "'").c_str()), 0);
    std::filesystem::remove_all(out);
}

// Each case must be refused before recovery starts. The read log's length is unchanged and no file
// is created in the folder.
TEST(BatchRecovery, RefusalsComeBeforeAnythingIsReadOrWritten) {
    ScannedImage image("paths");
    ASSERT_TRUE(image.volume);
    const std::string dir = test::MakeTempDir();
    const std::string plainFile = dir + "/plain";
    std::filesystem::copy_file(image.path, dir + "/copy.img");
    // A one-byte regular file, so the output path exists but is not a folder.
    WriteFileAtomically(plainFile, ByteView(reinterpret_cast<const std::uint8_t*>("x"), 1), {});
    struct Case {
        const char* what;
        std::string volumeText;
        std::string outputDir;
        BatchRefusal::Kind kind;
        std::string path;
    };
    // The first case names the scanned image itself as the output folder. The second names a plain
    // file.
    const Case cases[] = {
        {"the image itself", dir + "/copy.img", dir + "/copy.img", BatchRefusal::Kind::OnScannedVolume, dir + "/copy.img"},
        {"a file that is not a folder", image.path, plainFile, BatchRefusal::Kind::FolderUnusable, plainFile},
    };
    for (const Case& c : cases) {
        NullWindowReporter quiet;
        BatchListener listener;
        const std::size_t readsBefore = image.volume->Reads().size();
        const BatchOutcome batch = RecoverBatch(*image.volume, image.geometry, c.volumeText,
                                                {image.listed.at("untouched.bin")}, c.outputDir, {}, listener);
        ASSERT_TRUE(batch.refusal) << c.what;
        EXPECT_EQ(batch.refusal->kind, c.kind) << c.what;
        EXPECT_EQ(batch.refusal->path, c.path) << c.what;
        EXPECT_TRUE(batch.files.empty()) << c.what;
        EXPECT_EQ(image.volume->Reads().size(), readsBefore) << c.what;
    }
    // Only copy.img and plain remain, so neither refusal wrote anything into the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
    std::filesystem::remove_all(dir);
}

TEST(BatchRecovery, TheMftMapIsReadOnceForTheWholeBatch) {
    // Files whose runs go on in extension records need the MFT's map: one read of the
    // MFT's own record serves them all.
    ScannedImage image("attrlist");
    ASSERT_TRUE(image.volume);
    // Every file the scan listed is recovered, so each one with extension records has to find its
    // runs through the MFT's map.
    const std::vector<BatchFile>& files = image.all;
    ASSERT_GE(files.size(), 2u);
    const std::string out = test::MakeTempDir();
    NullWindowReporter quiet;
    BatchListener listener;
    // Reads made during the scan are left out; only the batch's own reads are counted.
    const std::size_t readsBefore = image.volume->Reads().size();
    const BatchOutcome batch =
        RecoverBatch(*image.volume, image.geometry, image.path, files, out, {}, listener);
    ASSERT_FALSE(batch.refusal);
    EXPECT_EQ(batch.Count(Completeness::Complete), files.size());
    const auto& reads = image.volume->Reads();
    // A read starting at the MFT's byte offset is a read of the MFT's own record, record 0.
    const auto mftRecordReads = std::count_if(reads.begin() + static_cast<std::ptrdiff_t>(readsBefore), reads.end(),
                                              [&](const ByteRange& r) {
                                                  return r.offset == static_cast<std::uint64_t>(image.geometry.MftByteOffset);
                                              });
    // Exactly one such read across the whole batch: the map is read once and shared, not read
    // again per file.
    EXPECT_EQ(mftRecordReads, 1);
    std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace brevinor
