// Which bytes of a listed file's data cannot be read: on a failing volume (no map) they are
// found by reading, sector by sector around the bad spots; rows whose data cannot be
// located are not counted.
#include <gtest/gtest.h>

#include "scan/AffectedBytes.h"
#include "tests/support/FaultyVolume.h"
#include "tests/support/Fixtures.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

constexpr std::uint64_t kCluster = 4096;

TEST(AffectedBytes, ReadingFindsTheBadSectorsOfAFilesData) {
    const std::string path = test::FixtureImage("sample");
    TDynamicCharArray bytes = test::ReadWholeFile(path);
    if (bytes.empty()) GTEST_SKIP() << test::MissingFixture("sample");
    // deep.bin (record 111) lies in clusters 1854..1858: two bad sectors in its second, and
    // a bad sector in a cluster no deleted file holds.
    auto faulty = std::make_unique<test::FaultyVolume>(std::move(bytes), std::vector<ByteRange>{
                                                                             {1855 * kCluster + 512, 1024},
                                                                             {1900 * kCluster, 512}});
    OpenOutcome opened = ReadVolumeGeometry(std::move(faulty), "");
    ASSERT_TRUE(opened.opened);
    VolumeReader& volume = *opened.opened->volume;
    VolumeGeometry geometry = opened.opened->geometry;
    Result<MftInfo> mft = ReadMftOwnRecord(volume, geometry);
    ASSERT_TRUE(mft);
    mft->ApplyTo(geometry);

    FoundFile file;
    file.source = RowSource::Mft;
    file.recordNumber = 111;
    StreamUnreadBytes found;
    AffectedBytesFinder reading(volume, geometry, mft->map, true);
    ASSERT_TRUE(reading.Find(file, found));
    EXPECT_EQ(found.counted, 5 * kCluster);
    EXPECT_EQ(found.unread, (std::vector<ByteRange>{{1855 * kCluster + 512, 1024}}));
    // Without reading, a volume that knows nothing of its bad spots has none.
    AffectedBytesFinder knowing(volume, geometry, mft->map, false);
    ASSERT_TRUE(knowing.Find(file, found));
    EXPECT_TRUE(found.unread.empty());
    // Data in the record itself (notes.txt), or a row only an index names: nothing to find.
    file.recordNumber = 96;
    EXPECT_FALSE(reading.Find(file, found));
    file.source = RowSource::Index;
    file.recordNumber = 111;
    EXPECT_FALSE(reading.Find(file, found));
}

TEST(AffectedBytes, RangesAreSortedAndMerged) {
    EXPECT_EQ(MergedByteRanges({{100, 10}, {0, 50}, {40, 20}, {110, 5}, {200, 0}, {300, 1}}),
              (std::vector<ByteRange>{{0, 60}, {100, 15}, {300, 1}}));
}

}  // namespace
}  // namespace brevinor
