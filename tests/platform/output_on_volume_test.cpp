// The check that keeps output off the scanned volume, through loop devices and mounts the
// test makes itself (as root; skipped otherwise).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/OutputFile.h"
#include "tests/support/Fixtures.h"
#include "tests/support/LoopDevice.h"

namespace brevinor {
namespace {

class OutputOnVolume : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string fixture = test::FixtureImage("nolabel");  // a 2 MiB NTFS image
        if (!PathExists(fixture)) FAIL() << test::MissingFixture("nolabel");
        dir_ = test::MakeTempDir();
        image_ = dir_ + "/volume.img";
        std::filesystem::copy_file(fixture, image_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string dir_, image_;
};

TEST_F(OutputOnVolume, ALoopDeviceAndItsBackingFile) {
    const test::LoopDevice loop(image_);
    if (!loop.Attached()) GTEST_SKIP() << "cannot make a loop device here (needs root)";
    EXPECT_TRUE(OutputIsOnVolume(loop.Path(), loop.Path()));
    EXPECT_TRUE(OutputIsOnVolume(image_, loop.Path()));  // the backing file of the scanned device
    EXPECT_TRUE(OutputIsOnVolume(loop.Path(), image_));  // a device that writes into the scanned image
    EXPECT_FALSE(OutputIsOnVolume(dir_ + "/recovered.bin", loop.Path()));

    // Two loop devices over different parts of one image do not clash; one over the whole
    // image clashes with both.
    const test::LoopDevice first(image_, 0, 512 * 1024);
    const test::LoopDevice second(image_, 1024 * 1024, 512 * 1024);
    ASSERT_TRUE(first.Attached() && second.Attached());
    EXPECT_FALSE(OutputIsOnVolume(second.Path(), first.Path()));
    EXPECT_FALSE(OutputIsOnVolume(first.Path(), second.Path()));
    EXPECT_TRUE(OutputIsOnVolume(second.Path(), loop.Path()));
    EXPECT_TRUE(OutputIsOnVolume(loop.Path(), first.Path()));
}

TEST_F(OutputOnVolume, AFileSystemMountedFromTheVolume) {
    const test::LoopDevice loop(image_);
    if (!loop.Attached()) GTEST_SKIP() << "cannot make a loop device here (needs root)";
    const std::string folder = dir_ + "/mnt";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string output = folder + "/recovered.bin";
    {
        // The image mounted directly (FUSE): it clashes with the image and with the loop
        // device over it.
        const test::NtfsMount mount(image_, folder);
        if (!mount.Mounted()) GTEST_SKIP() << "cannot mount with ntfs-3g here";
        EXPECT_TRUE(OutputIsOnVolume(output, image_));
        EXPECT_TRUE(OutputIsOnVolume(output, loop.Path()));
    }
    {
        // The loop device mounted.
        const test::NtfsMount mount(loop.Path(), folder);
        ASSERT_TRUE(mount.Mounted());
        EXPECT_TRUE(OutputIsOnVolume(output, loop.Path()));
        EXPECT_TRUE(OutputIsOnVolume(output, image_));
        EXPECT_FALSE(OutputIsOnVolume(dir_ + "/recovered.bin", loop.Path()));
    }
}

}  // namespace
}  // namespace brevinor
