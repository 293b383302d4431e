// The volume name read from $Volume, against the label the system reports for every
// fixture image (libblkid on Linux), and on volumes that have none to give.
#include <gtest/gtest.h>

#include <string>

#include "platform/Volume.h"
#include "tests/support/Fixtures.h"
#include "volume/VolumeName.h"

namespace brevinor {
namespace {

TEST(VolumeName, MatchesTheSystemsLabelOnEveryFixture) {
    for (const char* name : {"sample", "c512", "c64k", "c2m", "s4096", "fragmft", "nolabel", "compressed"}) {
        const std::string image = test::FixtureImage(name);
        OpenVolumeResult open = OpenVolume(image);
        ASSERT_TRUE(open.volume) << name;
        EXPECT_EQ(ReadNtfsVolumeName(*open.volume), GetVolumeLabel(image)) << name;
    }
    OpenVolumeResult sample = OpenVolume(test::FixtureImage("sample"));
    ASSERT_TRUE(sample.volume);
    EXPECT_EQ(ReadNtfsVolumeName(*sample.volume), "BREVINOR");
}

TEST(VolumeName, EmptyWhenThereIsNoneToRead) {
    MemoryVolume zeros(TDynamicCharArray(64 * 1024, 0));
    EXPECT_EQ(ReadNtfsVolumeName(zeros), "");
    MemoryVolume tiny(TDynamicCharArray(100, 0));
    EXPECT_EQ(ReadNtfsVolumeName(tiny), "");

    // A real boot sector whose $Volume record is damaged.
    TDynamicCharArray bytes = test::ReadWholeFile(test::FixtureImage("sample"));
    const std::size_t record3 = 0x4000 + 3 * 1024;
    bytes[record3] = 'X';  // no "FILE" signature
    MemoryVolume damaged(std::move(bytes));
    EXPECT_EQ(ReadNtfsVolumeName(damaged), "");
}

}  // namespace
}  // namespace brevinor
