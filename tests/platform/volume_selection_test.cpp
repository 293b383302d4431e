// Naming a volume on a disk (PATH@N), opening it, and the window a partition is read
// through.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/OffsetVolume.h"
#include "platform/VolumeSelection.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/Fixtures.h"
#include "volume/VolumeName.h"

namespace brevinor {
namespace {

using test::ContainerFixture;

// The path is split only at the last '@', and only when everything after it is decimal digits
// whose value fits the partition number and some path comes before it. Otherwise the whole text is
// the path. So "@", "@x", "@-1", "@99999999999" and a bare "@3" all stay whole. The paths point
// nowhere so that no real file can change the parse.
TEST(VolumeName, APartitionIsNamedAfterTheLastAt) {
    struct Case {
        std::string text;
        std::string path;
        std::optional<unsigned> partition;
    };
    const Case cases[] = {
        {"/no/such/disk.img@2", "/no/such/disk.img", 2u},
        {"/no/such/a@b.img@12", "/no/such/a@b.img", 12u},
        {"/no/such/disk.img", "/no/such/disk.img", std::nullopt},
        {"/no/such/disk.img@", "/no/such/disk.img@", std::nullopt},
        {"/no/such/disk.img@x", "/no/such/disk.img@x", std::nullopt},
        {"/no/such/disk.img@-1", "/no/such/disk.img@-1", std::nullopt},
        {"/no/such/disk.img@99999999999", "/no/such/disk.img@99999999999", std::nullopt},
        {"@3", "@3", std::nullopt},
    };
    // Streaming c.text into each expectation names the failing case, since every case runs in one
    // loop.
    for (const Case& c : cases) {
        const VolumeName name = ParseVolumeName(c.text);
        EXPECT_EQ(name.path, c.path) << c.text;
        EXPECT_EQ(name.partition, c.partition) << c.text;
    }
}

// "disk@2" ends in '@' and digits, yet a file of exactly that name exists. The parse and the open
// treat it as that file, not as partition 2 of "disk".
TEST(VolumeName, AFileNamedLikeAPartitionIsThatFile) {
    const std::string dir = test::MakeTempDir();
    const std::string literal = dir + "/disk@2";
    std::filesystem::copy_file(test::FixtureImage("sample"), literal);
    const VolumeName name = ParseVolumeName(literal);
    EXPECT_EQ(name.path, literal);
    EXPECT_FALSE(name.partition);
    OpenVolumeResult open = OpenVolume(literal);
    ASSERT_TRUE(open.volume) << open.errorText;
    // Equal to the copied file's full size: the whole file was opened, not a partition window.
    EXPECT_EQ(open.volume->Size(), std::filesystem::file_size(literal));
    std::filesystem::remove_all(dir);
}

// A named partition opens as a window of that partition's size. With no number, a disk with
// exactly one NTFS partition opens that partition, and a disk with two opens whole. Containers
// (E01, VHDX, VMDK, split raw) are read through to the disk inside.
TEST(OpenVolume, APartitionOrTheOnlyNtfsOneOrTheWholeDisk) {
    struct Case {
        std::string text;
        std::uint64_t size;  // of what opens
    };
    // Several fixture partitions hold a copy of the sample image, so the sample's file size is the
    // expected window size.
    const std::uint64_t sample = std::filesystem::file_size(test::FixtureImage("sample"));
    const Case cases[] = {
        {ContainerFixture("mbr.E01") + "@1", sample},
        {ContainerFixture("mbr.vhdx") + "@5", std::filesystem::file_size(test::FixtureImage("nolabel"))},
        {ContainerFixture("mbr.img") + "@6", 2u << 20},                         // no file system: still a window
        {ContainerFixture("gpt.vmdk"), sample},                                 // its only NTFS partition
        {ContainerFixture("mbr.img"), std::filesystem::file_size(ContainerFixture("mbr.img"))},  // two: the whole disk
        {ContainerFixture("split.001"), sample},
    };
    for (const Case& c : cases) {
        OpenVolumeResult open = OpenVolume(c.text);
        ASSERT_TRUE(open.volume) << c.text << ": " << open.errorText;
        EXPECT_EQ(open.volume->Size(), c.size) << c.text;
    }
    // Labels are read through the same PATH@N naming, so a label comes from the named partition
    // rather than the disk.
    EXPECT_EQ(GetVolumeLabel(ContainerFixture("gpt4k.qcow2") + "@1"), "BREVINOR");
    EXPECT_EQ(GetVolumeLabel(ContainerFixture("mbr.E01") + "@5"), "");
}

// Every refusal here carries ENXIO and a text that already begins with the disk's path, so
// errorLine adds nothing to it. A partition number the table lacks, 0 included, is answered with
// the numbers it has.
TEST(OpenVolume, APartitionThatCannotOpenSaysWhy) {
    const std::string mbr = ContainerFixture("mbr.img");
    const std::string sample = test::FixtureImage("sample");
    const std::pair<std::string, std::string> cases[] = {
        {mbr + "@7", mbr + ": no partition 7 (its partitions: 1, 2, 5, 6)"},
        {mbr + "@0", mbr + ": no partition 0 (its partitions: 1, 2, 5, 6)"},
        {mbr + "@2", mbr + ": partition 2 is an extended partition: it holds the logical partitions, not a file system"},
        {sample + "@1", sample + ": no partition 1: the disk has no partition table"},
    };
    for (const auto& [text, error] : cases) {
        const OpenVolumeResult open = OpenVolume(text);
        EXPECT_FALSE(open.volume) << text;
        EXPECT_EQ(open.errorCode, ENXIO) << text;
        EXPECT_EQ(open.errorText, error);
        EXPECT_EQ(open.errorLine, error);  // it names the disk already
    }
    // The system's words alone do not say which file: the line names it first.
    const OpenVolumeResult missing = OpenVolume("/no/such/disk.img@1");
    // Here the failure is the open itself, so the code is the system's own errno rather than
    // ENXIO.
    EXPECT_EQ(missing.errorCode, ENOENT);
    EXPECT_EQ(missing.errorText, std::strerror(ENOENT));
    // The path in the line is the part before "@1", the file that was tried.
    EXPECT_EQ(missing.errorLine, std::string("/no/such/disk.img: ") + std::strerror(ENOENT));
}

// chosenPartition is set only when the partition was picked because it was the only NTFS one. A
// partition named in the text shows in name.partition instead. The table is kept even when the
// whole disk opens.
TEST(OpenVolumeSource, KeepsWhatItFoundOnTheWay) {
    const std::string gpt = ContainerFixture("gpt.img"), mbr = ContainerFixture("mbr.img");
    const VolumeSource chosen = OpenVolumeSource(gpt);
    ASSERT_TRUE(chosen.open.volume) << chosen.open.errorText;
    EXPECT_EQ(chosen.chosenPartition, 2u);  // its only NTFS partition
    ASSERT_TRUE(chosen.table);
    EXPECT_EQ(chosen.table->scheme, "gpt");
    EXPECT_EQ(chosen.files, std::vector<std::string>{gpt});

    const VolumeSource whole = OpenVolumeSource(mbr);  // two NTFS partitions: the whole disk
    ASSERT_TRUE(whole.open.volume);
    EXPECT_FALSE(whole.chosenPartition);
    ASSERT_TRUE(whole.table);
    EXPECT_EQ(NtfsPartitions(*whole.table).size(), 2u);

    const VolumeSource named = OpenVolumeSource(mbr + "@5");
    ASSERT_TRUE(named.open.volume);
    EXPECT_EQ(named.name.partition, 5u);
    EXPECT_FALSE(named.chosenPartition);

    const VolumeSource split = OpenVolumeSource(ContainerFixture("split.001"));
    ASSERT_TRUE(split.open.volume);
    EXPECT_EQ(split.format, ImageFormat::SplitRaw);
    // A split raw image lists every piece it was assembled from, nine for this fixture, and having
    // no partition table leaves table empty.
    EXPECT_EQ(split.files.size(), 9u);
    EXPECT_FALSE(split.table);
}

// Records the furthest byte any read asked for.
class RecordingVolume final : public VolumeReader {
public:
    // Reads are recorded from here on; size_ is the disk end against which reads are cut.
    explicit RecordingVolume(std::uint64_t size) : size_(size) {}
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        // lowest and highest together bound every byte range the wrapper ever asked the disk for.
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset + buffer.size());
        // A read at or past the end returns 0, and otherwise is cut to size_ - offset. The bytes
        // returned are filled with 0x5A.
        const std::size_t n = offset >= size_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
        std::fill_n(buffer.begin(), n, std::uint8_t{0x5A});
        return n;
    }
    std::uint64_t Size() const override { return size_; }
    // Starts at UINT64_MAX so the first read's offset always becomes the minimum.
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t highest = 0;

private:
    std::uint64_t size_;
};

// A window of 8192 bytes at 4096 on a 100000-byte disk. A 20000-byte read at 0 is cut to 8192 and
// one at 8000 to 192. At 8192 and at UINT64_MAX it returns 0 without overflowing offset + size.
// The recorded bounds show the disk was asked for nothing outside 4096..12288.
TEST(OffsetVolume, NoReadLeavesTheWindow) {
    auto disk = std::make_unique<RecordingVolume>(100000);
    RecordingVolume& seen = *disk;
    std::unique_ptr<OffsetVolume> window = OffsetVolume::Make(std::move(disk), 4096, 8192);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Size(), 8192u);
    TDynamicCharArray buffer(20000);
    EXPECT_EQ(window->ReadAt(0, buffer), 8192u);
    EXPECT_EQ(window->ReadAt(8000, buffer), 192u);
    EXPECT_EQ(window->ReadAt(8192, buffer), 0u);
    EXPECT_EQ(window->ReadAt(UINT64_MAX, buffer), 0u);
    EXPECT_EQ(seen.lowest, 4096u);
    EXPECT_EQ(seen.highest, 4096u + 8192u);

    // A window past the disk's end gives what the disk has; one whose end overflows is refused.
    std::unique_ptr<OffsetVolume> pastEnd = OffsetVolume::Make(std::make_unique<RecordingVolume>(10000), 8192, 8192);
    // The disk holds 10000 bytes, so a window starting at 8192 yields only 1808 of its 8192.
    EXPECT_EQ(pastEnd->ReadAt(0, buffer), 10000u - 8192u);
    // (UINT64_MAX - 10) + 11 does not fit in 64 bits, so Make returns null.
    EXPECT_FALSE(OffsetVolume::Make(std::make_unique<RecordingVolume>(10), UINT64_MAX - 10, 11));
}

}  // namespace
}  // namespace brevinor
