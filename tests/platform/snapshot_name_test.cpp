// Naming a shadow copy of a volume: VOLUME@vssN, after a partition or alone.
#include <gtest/gtest.h>

#include "platform/VolumeSelection.h"

namespace brevinor {
namespace {

TEST(SnapshotName, FollowsThePartitionOrStandsAlone) {
    struct Case {
        std::string text;
        std::string path;
        std::optional<unsigned> partition;
        std::optional<unsigned> snapshot;
    };
    const Case cases[] = {
        {"/no/such/disk.img@vss1", "/no/such/disk.img", std::nullopt, 1u},
        {"/no/such/disk.img@2@vss13", "/no/such/disk.img", 2u, 13u},
        {"/no/such/a@vss.img@vss2", "/no/such/a@vss.img", std::nullopt, 2u},
        {"/no/such/disk.img@vss", "/no/such/disk.img@vss", std::nullopt, std::nullopt},
        {"/no/such/disk.img@vssx", "/no/such/disk.img@vssx", std::nullopt, std::nullopt},
        {"/no/such/disk.img@vss1@2", "/no/such/disk.img@vss1", 2u, std::nullopt},
    };
    for (const Case& c : cases) {
        const VolumeName name = ParseVolumeName(c.text);
        EXPECT_EQ(name.path, c.path) << c.text;
        EXPECT_EQ(name.partition, c.partition) << c.text;
        EXPECT_EQ(name.snapshot, c.snapshot) << c.text;
    }
    EXPECT_EQ(SnapshotVolumeName(PartitionVolumeName("disk.img", 2), 1), "disk.img@2@vss1");
}

}  // namespace
}  // namespace brevinor
