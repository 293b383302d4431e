// End to end on the fixture images made by ntfs-3g: every deleted file is recovered
// through its MFT record and compared with the SHA-256 that the fixture script recorded
// before deleting it. Deleting was the last thing done on each image, so no deleted
// file's clusters were reused.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/OutputFile.h"
#include "tests/support/Reported.h"
#include "recovery/Recovery.h"
#include "volume/MftOwnRecord.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecoveredBytes.h"
#include "tests/support/RecordingReporter.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

const char* const kImages[] = {"sample", "c512", "c64k", "c2m", "s4096", "fragmft", "nolabel", "compressed"};

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

TEST(FixtureRecovery, EveryDeletedFileIsRecoveredByteForByte) {
    for (const char* image : kImages) {
        const std::string path = test::FixtureImage(image);
        if (!PathExists(path)) {
            ADD_FAILURE() << test::MissingFixture(image);
            continue;
        }
        SCOPED_TRACE(image);
        NullWindowReporter quiet;
        OpenOutcome outcome = app::OpenAndReport(path, quiet);
        ASSERT_TRUE(outcome.opened);
        OpenedVolume& opened = *outcome.opened;
        const auto mft = ReadMftOwnRecord(*opened.volume, opened.geometry);
        ASSERT_TRUE(mft);
        mft->ApplyTo(opened.geometry);

        // A record with two hard links is listed twice; only one of its names survives.
        std::map<std::uint64_t, std::set<std::string>> names;
        for (const auto& e : test::ReadManifest(image)) names[e.record].insert(BaseName(e.name));
        int filesTried = 0;
        for (const auto& entry : test::ReadManifest(image)) {
            if (!entry.deleted || entry.kind == "directory") continue;
            SCOPED_TRACE(entry.name + " (" + entry.kind + ")");
            ++filesTried;
            const auto location = mft->map.RecordLocation(entry.record, opened.geometry.BytesPerFileRecord);
            ASSERT_TRUE(location);
            test::RecordingReporter reporter;
            const auto file = test::RecoverAndReport(*opened.volume, opened.geometry, *location, reporter);
            ASSERT_TRUE(file) << (reporter.lines.empty() ? "" : reporter.lines.back().message);
            StreamLosses losses;
            const TDynamicCharArray data = test::RecoveredBytes(*opened.volume, *file, &losses);
            EXPECT_EQ(file->Size(), entry.size);
            EXPECT_EQ(data.size(), entry.size);
            EXPECT_EQ(test::Sha256Hex(data), entry.sha256);
            EXPECT_TRUE(losses.unreadable.empty());
            EXPECT_TRUE(file->stream.undescribed.empty());
            EXPECT_TRUE(names[entry.record].count(file->name)) << file->name;
            EXPECT_TRUE(reporter.boxes.empty());
        }
        EXPECT_GT(filesTried, 0);
    }
}

}  // namespace
}  // namespace brevinor
