// The scanned volume is only ever read: it is opened read-only, and a scan and a recovery
// of every listed file leave its bytes and its modification time as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Volume.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

// The access mode of this process's open descriptors that name path.
std::vector<int> OpenModesOf(const std::string& path) {
    std::vector<int> modes;
    // The path is made canonical because the links under /proc/self/fd hold absolute, resolved
    // targets.
    const auto target = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // Errors are skipped rather than failed on: a descriptor listed by the iterator, such as
        // its own, may be closed before its link is read.
        const auto linked = std::filesystem::read_symlink(entry.path(), ec);
        if (ec || linked != target) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        while (info >> key) {
            if (key == "flags:") {
                std::string octal;
                info >> octal;
                // fdinfo prints the flags in octal, hence base 8, and O_ACCMODE keeps only the
                // read/write mode bits.
                modes.push_back(static_cast<int>(std::stoul(octal, nullptr, 8)) & O_ACCMODE);
            }
        }
    }
    return modes;
}

TEST(ReadOnly, TheVolumeIsOpenedReadOnly) {
    const std::string image = test::FixtureImage("nolabel");
    OpenVolumeResult open = OpenVolume(image);
    ASSERT_TRUE(open.volume);
    // Exactly one descriptor must name the image, and it must be read-only.
    EXPECT_EQ(OpenModesOf(image), std::vector<int>{O_RDONLY});
    open.volume.reset();
    EXPECT_TRUE(OpenModesOf(image).empty()) << "the descriptor is closed with the volume";
}

TEST(ReadOnly, ScanAndRecoveryLeaveTheImageUntouched) {
    const std::string dir = test::MakeTempDir();
    const std::string image = dir + "/sample.img";
    std::filesystem::copy_file(test::FixtureImage("sample"), image);
    // The access and modification times are set to a fixed past instant, so any write during the
    // run would show as a changed mtime.
    struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), old, 0), 0);
    const std::string before = test::Sha256Hex(test::ReadWholeFile(image));

    EXPECT_EQ(test::RunCli({"scan", image, "--format", "json"}).status, 0);
    const test::CliRun all = test::RunCli({"recover", image, "--all", "-o", dir + "/out"});
    // The summary text shows the recovery actually ran over the listed files, so the later checks
    // are not passing vacuously.
    EXPECT_NE(all.out.find(" recovered, "), std::string::npos) << all.out << all.err;

    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(image)), before);
}

}  // namespace
}  // namespace brevinor
