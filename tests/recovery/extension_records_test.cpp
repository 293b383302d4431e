// Files whose data runs continue in extension records, an MFT whose own runs do, and
// files past 4 GiB, on images made with ntfs-3g (tests/fixtures/README.md).
#include <gtest/gtest.h>

#include <map>

#include "tests/support/ScanWithLog.h"
#include "tests/support/Reported.h"
#include "platform/Volume.h"
#include "recovery/Recovery.h"
#include "scan/MftScanner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/RecoveredBytes.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

// Pairs the opened volume with the MFT's own record read from it. Each test maps record numbers to
// byte locations through mft.map and recovers through volume.
struct Opened {
    OpenedVolume volume;
    MftInfo mft;
};

// Opens a fixture image with a silent reporter, reads the MFT's own record and applies it to the
// volume's geometry. It returns nullopt if either the open or the read fails, and the tests turn
// that into a failed assertion.
std::optional<Opened> Open(const std::string& image) {
    NullWindowReporter quiet;
    OpenOutcome outcome = app::OpenAndReport(test::FixtureImage(image), quiet);
    if (!outcome.opened) return std::nullopt;
    auto mft = ReadMftOwnRecord(*outcome.opened->volume, outcome.opened->geometry);
    if (!mft) return std::nullopt;
    // Done before the geometry is used by the scan or by recovery. The RecordCount that the second
    // test checks is read from this geometry after this call.
    mft->ApplyTo(outcome.opened->geometry);
    return Opened{std::move(*outcome.opened), std::move(*mft)};
}

// Scans the whole volume with default options and maps each found record number to the name the
// scanner reported. If one record is found more than once, the last name reported wins.
std::map<std::uint64_t, std::string> ScanNames(OpenedVolume& opened) {
    std::map<std::uint64_t, std::string> names;
    NullWindowReporter quiet;
    ScanCallbacks callbacks;
    callbacks.onFound = [&](const FoundFile& f) { names[f.recordNumber] = f.name; };
    test::ScanWithLog(opened, quiet, ScanOptions{}, callbacks);
    return names;
}

TEST(ExtensionRecords, FilesWhoseRunsAndNamesSitInExtensionRecords) {
    if (!PathExists(test::FixtureImage("attrlist"))) FAIL() << test::MissingFixture("attrlist");
    auto opened = Open("attrlist");
    ASSERT_TRUE(opened);
    const auto listed = ScanNames(opened->volume);
    // Only deleted entries are recovered. Each must be located and recovered, and its bytes must
    // match the manifest's hash, with nothing unreadable and no part of its stream left
    // undescribed.
    for (const auto& entry : test::ReadManifest("attrlist")) {
        if (!entry.deleted) continue;
        SCOPED_TRACE(entry.name + " (" + entry.kind + ")");
        const auto location = opened->mft.map.RecordLocation(entry.record, opened->volume.geometry.BytesPerFileRecord);
        ASSERT_TRUE(location);
        test::RecordingReporter reporter;
        const auto file = test::RecoverAndReport(*opened->volume.volume, opened->volume.geometry, *location, reporter);
        ASSERT_TRUE(file);
        StreamLosses losses;
        const TDynamicCharArray data = test::RecoveredBytes(*opened->volume.volume, *file, &losses);
        EXPECT_TRUE(losses.unreadable.empty());
        EXPECT_EQ(test::Sha256Hex(data), entry.sha256);
        EXPECT_TRUE(file->stream.undescribed.empty());
        if (entry.kind == "alcut") {
            // The list ntfs-3g left ends before its last entry, and no name is left: the
            // extension record past the end is found by the base record it names, and the
            // file is listed by its record number.
            ASSERT_TRUE(listed.count(entry.record));
            EXPECT_EQ(listed.at(entry.record), "(record " + std::to_string(entry.record) + ")");
            continue;
        }
        // A "lostname" file is still recovered and hashed above; only its listed name goes
        // unchecked.
        if (entry.kind != "lostname") {
            ASSERT_TRUE(listed.count(entry.record)) << "listed, its name taken from wherever it is";
            EXPECT_EQ(listed.at(entry.record), entry.name);
        }
    }
}

TEST(ExtensionRecords, AnMftWithAnAttributeListIsMappedWhole) {
    if (!PathExists(test::FixtureImage("mftlist"))) FAIL() << test::MissingFixture("mftlist");
    auto opened = Open("mftlist");
    ASSERT_TRUE(opened);
    EXPECT_GT(opened->volume.geometry.RecordCount, 3204) << "records mapped by the extents held in records 15 and 17";
    const auto listed = ScanNames(opened->volume);
    int checked = 0;
    for (const auto& entry : test::ReadManifest("mftlist")) {
        // Directories are skipped because only files have a hash to compare. checked counts the
        // files actually tried, so a manifest with too few deleted files fails at the end.
        if (!entry.deleted || entry.kind == "directory") continue;
        ++checked;
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(listed.count(entry.record));
        const auto location = opened->mft.map.RecordLocation(entry.record, opened->volume.geometry.BytesPerFileRecord);
        ASSERT_TRUE(location);
        NullWindowReporter quiet;
        const auto file = test::RecoverAndReport(*opened->volume.volume, opened->volume.geometry, *location, quiet);
        ASSERT_TRUE(file);
        EXPECT_EQ(test::Sha256Hex(test::RecoveredBytes(*opened->volume.volume, *file)), entry.sha256);
    }
    EXPECT_GT(checked, 3);
}

TEST(ExtensionRecords, FilesPastFourGibibytesArePlannedWhole) {
    // The bytes themselves are checked by bench/run-recovery-bench.sh against icat and the
    // manifest; here, that every byte of each file is described and none is held in memory.
    if (!PathExists(test::FixtureImage("big"))) FAIL() << test::MissingFixture("big");
    auto opened = Open("big");
    ASSERT_TRUE(opened);
    // For each deleted file only the plan is checked, and no byte is read. Size must equal the
    // manifest's size and exceed 0xFFFFFFFF, the largest 32-bit value.
    for (const auto& entry : test::ReadManifest("big")) {
        if (!entry.deleted) continue;
        SCOPED_TRACE(entry.name);
        const auto location = opened->mft.map.RecordLocation(entry.record, opened->volume.geometry.BytesPerFileRecord);
        ASSERT_TRUE(location);
        NullWindowReporter quiet;
        const auto file = test::RecoverAndReport(*opened->volume.volume, opened->volume.geometry, *location, quiet);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Size(), entry.size);
        EXPECT_GT(file->Size(), 0xFFFFFFFFull);
        EXPECT_TRUE(file->stream.undescribed.empty());
        ASSERT_FALSE(file->stream.extents.empty());
        // The last extent's streamOffset plus its length must reach the file's size, so the
        // extents describe the file up to its final byte.
        EXPECT_GE(file->stream.extents.back().streamOffset + file->stream.extents.back().length, entry.size);
    }
}

}  // namespace
}  // namespace brevinor
