// Partition tables read with libblkid through the volume readers: every fixture disk, raw
// or inside a container, against the manifest the fixture script wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/PartitionTable.h"
#include "platform/PartitionTableReader.h"
#include "platform/VolumeSelection.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::ContainerEntry;
using test::ContainerFixture;

std::map<std::string, std::vector<ContainerEntry>> EntriesByFile() {
    std::map<std::string, std::vector<ContainerEntry>> byFile;
    for (const ContainerEntry& e : test::ReadContainerManifest()) byFile[e.file].push_back(e);
    return byFile;
}

void ExpectTable(const PartitionTable& table, const std::vector<ContainerEntry>& expected) {
    ASSERT_EQ(table.partitions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Partition& p = table.partitions[i];
        const ContainerEntry& e = expected[i];
        SCOPED_TRACE(e.file + " partition " + std::to_string(e.partition));
        EXPECT_EQ(table.scheme, e.table);
        EXPECT_EQ(table.sectorSize, e.sectorSize);
        EXPECT_EQ(p.number, e.partition);
        EXPECT_EQ(p.offset, e.start);
        EXPECT_EQ(p.size, e.size);
        EXPECT_EQ(p.type, e.type);
        EXPECT_EQ(p.extended, e.type == "0x05");
        EXPECT_FALSE(p.pastEnd);
        EXPECT_EQ(p.fileSystem.type, e.fileSystem);
        EXPECT_EQ(p.fileSystem.label, e.label);
    }
}

TEST(PartitionTable, EveryFixtureDiskRawOrInAContainer) {
    for (const auto& [file, entries] : EntriesByFile()) {
        SCOPED_TRACE(file);
        OpenDiskResult disk = OpenDisk(ContainerFixture(file));
        ASSERT_TRUE(disk.disk) << disk.errorText;
        EXPECT_EQ(ImageFormatName(disk.format), entries.front().format);
        const PartitionTableResult result = ReadPartitionTable(*disk.disk);
        EXPECT_EQ(result.error, "");
        if (entries.front().table.empty()) {
            EXPECT_FALSE(result.table);
            EXPECT_EQ(ProbeFileSystem(*disk.disk).type, entries.front().fileSystem);
            continue;
        }
        ASSERT_TRUE(result.table);
        ExpectTable(*result.table, entries);
    }
}

// The library-free reader the Windows build uses lists every fixture disk as libblkid does:
// the whole disks, raw and in containers, the plain volumes, and copies cut short.
// A GPT disk cut short has its usable area reaching past its end: libblkid then finds no
// table, and the reader says why.
void ExpectSameAsLibblkid(VolumeReader& disk, bool gptCutShort = false) {
    const PartitionTableResult blkid = ReadPartitionTable(disk);
    Result<std::optional<PartitionTable>> ours = ReadPartitionEntries(disk);
    if (gptCutShort) {
        EXPECT_FALSE(blkid.table);
        ASSERT_FALSE(ours);
        EXPECT_NE(ours.error().Message().find("GPT usable sectors"), std::string::npos) << ours.error().Message();
        return;
    }
    ASSERT_TRUE(ours) << ours.error().Message();
    ASSERT_EQ(blkid.table.has_value(), ours->has_value());
    if (!blkid.table) return;
    const PartitionTable& a = *blkid.table;
    const PartitionTable& b = **ours;
    EXPECT_EQ(a.scheme, b.scheme);
    EXPECT_EQ(a.sectorSize, b.sectorSize);
    ASSERT_EQ(a.partitions.size(), b.partitions.size());
    for (std::size_t i = 0; i < a.partitions.size(); ++i) {
        const Partition& x = a.partitions[i];
        const Partition& y = b.partitions[i];
        SCOPED_TRACE("partition " + std::to_string(x.number));
        EXPECT_EQ(x.number, y.number);
        EXPECT_EQ(x.offset, y.offset);
        EXPECT_EQ(x.size, y.size);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.extended, y.extended);
        EXPECT_EQ(x.pastEnd, y.pastEnd);
    }
}

TEST(PartitionTable, TheLibraryFreeReaderAgreesWithLibblkidOnEveryFixture) {
    for (const auto& [file, entries] : EntriesByFile()) {
        SCOPED_TRACE(file);
        OpenDiskResult disk = OpenDisk(ContainerFixture(file));
        ASSERT_TRUE(disk.disk) << disk.errorText;
        ExpectSameAsLibblkid(*disk.disk);
        if (entries.front().table.empty()) continue;
        // Cut short in the middle of the last partition, and just after the table.
        TDynamicCharArray bytes(disk.disk->Size());
        ASSERT_EQ(ReadVolumeAt(*disk.disk, 0, bytes), bytes.size());
        for (const std::uint64_t cut : {entries.back().start + entries.back().size / 2, std::uint64_t{1} << 20}) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            MemoryVolume shorter(TDynamicCharArray(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            ExpectSameAsLibblkid(shorter, entries.front().table == "gpt");
        }
    }
    for (const auto& image : std::filesystem::directory_iterator(BREVINOR_FIXTURE_DIR)) {
        if (image.path().extension() != ".img") continue;
        SCOPED_TRACE(image.path().string());
        OpenDiskResult disk = OpenDisk(image.path().string());
        ASSERT_TRUE(disk.disk) << disk.errorText;
        ExpectSameAsLibblkid(*disk.disk);
    }
}

TEST(PartitionTable, ReadFromMemoryWithoutAnyFile) {
    // libblkid never sees the image file: every byte comes through the reader.
    MemoryVolume disk(test::ReadWholeFile(ContainerFixture("mbr.img")));
    const PartitionTableResult result = ReadPartitionTable(disk);
    ASSERT_TRUE(result.table);
    ExpectTable(*result.table, EntriesByFile().at("mbr.img"));
}

TEST(PartitionTable, APlainVolumeHasNoneEvenWithItsMftDamaged) {
    TDynamicCharArray bytes = test::ReadWholeFile(test::FixtureImage("sample"));
    {
        MemoryVolume volume(bytes);
        EXPECT_FALSE(ReadPartitionTable(volume).table);
        const FileSystemId id = ProbeFileSystem(volume);
        EXPECT_EQ(id.type, "ntfs");
        EXPECT_EQ(id.label, "BREVINOR");
    }
    // libblkid no longer sees NTFS once the MFT's first record is gone, and would take
    // the boot sector's code for partition entries.
    const std::size_t mft = 4 * 4096;
    bytes[mft] = 'X';
    MemoryVolume damaged(bytes);
    EXPECT_FALSE(ReadPartitionTable(damaged).table);
    EXPECT_EQ(ProbeFileSystem(damaged).type, "ntfs");
}

TEST(PartitionTable, APartitionWithItsMftDamagedStillHoldsNtfs) {
    TDynamicCharArray bytes = test::ReadWholeFile(ContainerFixture("gpt.img"));
    const std::size_t mft = 4096 * 512 + 4 * 4096;  // partition 2's MFT, at its cluster 4
    ASSERT_EQ(bytes[mft], 'F');
    bytes[mft] = 'X';
    MemoryVolume disk(bytes);
    const PartitionTableResult result = ReadPartitionTable(disk);
    ASSERT_TRUE(result.table);
    const Partition* damaged = FindPartition(*result.table, 2);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->fileSystem.type, "ntfs");
    EXPECT_EQ(damaged->fileSystem.label, "");  // libblkid reads the label from the MFT
    EXPECT_EQ(NtfsPartitions(*result.table).size(), 1u);
}

TEST(PartitionTable, ADiskCutShortMarksThePartitionsPastItsEnd) {
    TDynamicCharArray bytes = test::ReadWholeFile(ContainerFixture("mbr.img"));
    // Cut at 14 MiB: partition 2 (extended, 9 to 15 MiB) and 6 (13 to 15 MiB) reach past
    // the end, 1 and 5 do not; the boot record that leads to 6 (at 12 MiB) is still there.
    bytes.resize(14u << 20);
    MemoryVolume disk(bytes);
    const PartitionTableResult result = ReadPartitionTable(disk);
    ASSERT_TRUE(result.table);
    std::map<unsigned, bool> pastEnd;
    for (const Partition& p : result.table->partitions) pastEnd[p.number] = p.pastEnd;
    EXPECT_EQ(pastEnd, (std::map<unsigned, bool>{{1, false}, {2, true}, {5, false}, {6, true}}));
    EXPECT_EQ(FindPartition(*result.table, 5)->fileSystem.type, "ntfs");
}

TEST(PartitionTable, TheNtfsVolumesOfANamedDisk) {
    const std::string mbr = ContainerFixture("mbr.img");
    const std::string vhd = ContainerFixture("gpt.vhd");
    const std::string sample = test::FixtureImage("sample");
    EXPECT_EQ(NtfsVolumeNames(mbr), (std::vector<std::string>{mbr + "@1", mbr + "@5"}));
    EXPECT_EQ(NtfsVolumeNames(vhd), (std::vector<std::string>{vhd + "@2"}));
    EXPECT_EQ(NtfsVolumeNames(sample), (std::vector<std::string>{sample}));
    EXPECT_EQ(NtfsVolumeNames(mbr + "@5"), (std::vector<std::string>{mbr + "@5"}));
}

}  // namespace
}  // namespace brevinor
