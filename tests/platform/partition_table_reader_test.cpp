// The library-free partition table reader: every fixture disk against its manifest (the
// Linux build also checks it against libblkid, in partition_table_test.cpp), and tables
// made by hand, sound and damaged.
#include "platform/PartitionTableReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/DiskImage.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::ContainerEntry;

void PutU16(TDynamicCharArray& bytes, std::size_t at, std::uint16_t value) {
    for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutU32(TDynamicCharArray& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutU64(TDynamicCharArray& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One 16-byte MBR entry in the boot record at sector (512-byte sectors), with its mark.
void PutMbrEntry(TDynamicCharArray& disk, std::uint64_t sector, unsigned index, std::uint8_t type,
                 std::uint32_t start, std::uint32_t size) {
    const std::size_t record = static_cast<std::size_t>(sector * 512);
    const std::size_t at = record + 446 + index * 16;
    disk[at + 4] = type;
    PutU32(disk, at + 8, start);
    PutU32(disk, at + 12, size);
    disk[record + 510] = 0x55;
    disk[record + 511] = 0xAA;
}

// A 1 MiB disk with one primary partition and an extended one (sectors 100 to 2047)
// holding two logical partitions, as fdisk lays them out.
TDynamicCharArray ExtendedDisk() {
    TDynamicCharArray disk(1u << 20, 0);
    PutMbrEntry(disk, 0, 0, 0x07, 2, 90);
    PutMbrEntry(disk, 0, 1, 0x05, 100, 1948);
    PutMbrEntry(disk, 100, 0, 0x07, 1, 99);    // logical 5: sectors 101-199
    PutMbrEntry(disk, 100, 1, 0x05, 200, 300); // link to the boot record at sector 300
    PutMbrEntry(disk, 300, 0, 0x83, 1, 199);   // logical 6: sectors 301-499
    return disk;
}

struct Expected {
    unsigned number;
    std::uint64_t offset;
    std::uint64_t size;
    std::string type;
};

void ExpectPartitions(const PartitionTable& table, const std::vector<Expected>& expected) {
    ASSERT_EQ(table.partitions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.partitions[i].number, expected[i].number);
        EXPECT_EQ(table.partitions[i].offset, expected[i].offset);
        EXPECT_EQ(table.partitions[i].size, expected[i].size);
        EXPECT_EQ(table.partitions[i].type, expected[i].type);
    }
}

PartitionTable ReadTable(const TDynamicCharArray& bytes) {
    MemoryVolume disk(bytes);
    Result<std::optional<PartitionTable>> read = ReadPartitionEntries(disk);
    if (!read) ADD_FAILURE() << read.error().Message();
    if (!read || !*read) return {};
    return **read;
}

std::string ReadError(const TDynamicCharArray& bytes) {
    MemoryVolume disk(bytes);
    Result<std::optional<PartitionTable>> read = ReadPartitionEntries(disk);
    return read ? "no error" : read.error().Message();
}

TEST(PartitionTableReader, EveryFixtureDiskAsItsManifestSays) {
    std::map<std::string, std::vector<ContainerEntry>> byFile;
    for (const ContainerEntry& e : test::ReadContainerManifest()) byFile[e.file].push_back(e);
    for (const auto& [file, entries] : byFile) {
        SCOPED_TRACE(file);
        OpenDiskResult disk = OpenDisk(test::ContainerFixture(file));
        if (!disk.disk && disk.errorCode == ENOTSUP) continue;  // a container this build cannot read
        ASSERT_TRUE(disk.disk) << disk.errorText;
        Result<std::optional<PartitionTable>> read = ReadPartitionEntries(*disk.disk);
        ASSERT_TRUE(read) << read.error().Message();
        if (entries.front().table.empty()) {
            EXPECT_FALSE(*read);
            continue;
        }
        ASSERT_TRUE(*read);
        EXPECT_EQ((*read)->scheme, entries.front().table);
        EXPECT_EQ((*read)->sectorSize, entries.front().sectorSize);
        std::vector<Expected> expected;
        for (const ContainerEntry& e : entries) expected.push_back({e.partition, e.start, e.size, e.type});
        ExpectPartitions(**read, expected);
    }
}

TEST(PartitionTableReader, PrimaryAndLogicalPartitionsNumberedAsLinuxDoes) {
    TDynamicCharArray disk = ExtendedDisk();
    // An empty third entry keeps its number; the fourth is 4.
    PutMbrEntry(disk, 0, 3, 0x0c, 2048 - 40, 30);
    const PartitionTable table = ReadTable(disk);
    EXPECT_EQ(table.scheme, "dos");
    ExpectPartitions(table, {{1, 2 * 512, 90 * 512, "0x07"},
                             {2, 100 * 512, 1948 * 512, "0x05"},
                             {4, 2008 * 512, 30 * 512, "0x0c"},
                             {5, 101 * 512, 99 * 512, "0x07"},
                             {6, 301 * 512, 199 * 512, "0x83"}});
    EXPECT_TRUE(table.partitions[1].extended);
    EXPECT_FALSE(table.partitions[3].extended);
}

TEST(PartitionTableReader, APartitionPastTheDiskEndIsListedAsSuch) {
    TDynamicCharArray disk(1u << 20, 0);
    PutMbrEntry(disk, 0, 0, 0x07, 2048 - 10, 100);
    const PartitionTable table = ReadTable(disk);
    ASSERT_EQ(table.partitions.size(), 1u);
    EXPECT_TRUE(table.partitions[0].pastEnd);
    // A link of the extended chain past the end ends the chain quietly.
    TDynamicCharArray chain = ExtendedDisk();
    PutMbrEntry(chain, 300, 1, 0x05, 1u << 30, 10);
    EXPECT_EQ(ReadTable(chain).partitions.size(), 4u);
}

TEST(PartitionTableReader, DamagedTablesAreErrorsThatSayWhere) {
    // The second boot record links back to the first.
    TDynamicCharArray loop = ExtendedDisk();
    PutMbrEntry(loop, 300, 1, 0x05, 0, 300);
    EXPECT_EQ(ReadError(loop), "byte 51200: the extended partition's chain of boot records loops back to this one");

    // A chain far longer than any tool makes, each record linking to the next sector.
    TDynamicCharArray endless(8u << 20, 0);
    PutMbrEntry(endless, 0, 0, 0x05, 1, 16000);
    for (std::uint32_t i = 0; i < 5000; ++i) {
        PutMbrEntry(endless, 1 + i, 0, 0x07, 1, 1);
        PutMbrEntry(endless, 1 + i, 1, 0x05, i + 1, 2);
    }
    EXPECT_NE(ReadError(endless).find("chain of boot records is too long"), std::string::npos) << ReadError(endless);
}

// A 1 MiB GPT disk: protective MBR, both headers and both entry arrays, one partition.
TDynamicCharArray GptDisk() {
    constexpr std::uint64_t kSectors = 2048;
    TDynamicCharArray disk(kSectors * 512, 0);
    PutMbrEntry(disk, 0, 0, 0xEE, 1, kSectors - 1);
    TDynamicCharArray entries(128 * 128, 0);
    const std::uint8_t basicData[16] = {0xa2, 0xa0, 0xd0, 0xeb, 0xe5, 0xb9, 0x33, 0x44,
                                        0x87, 0xc0, 0x68, 0xb6, 0xb7, 0x26, 0x99, 0xc7};
    // Entry 1 is unused; entry 2 holds the partition, named "Données".
    std::memcpy(entries.data() + 128, basicData, 16);
    PutU64(entries, 128 + 32, 64);
    PutU64(entries, 128 + 40, 1000);
    const char16_t name[] = u"Donn\u00e9es";
    for (std::size_t i = 0; name[i] != 0; ++i) PutU16(entries, 128 + 56 + 2 * i, name[i]);
    const auto putHeader = [&](std::uint64_t lba, std::uint64_t other, std::uint64_t entriesLba) {
        const std::size_t at = static_cast<std::size_t>(lba * 512);
        std::memcpy(disk.data() + at, "EFI PART", 8);
        PutU32(disk, at + 8, 0x00010000);
        PutU32(disk, at + 12, 92);
        PutU64(disk, at + 24, lba);
        PutU64(disk, at + 32, other);
        PutU64(disk, at + 40, 34);
        PutU64(disk, at + 48, kSectors - 34);
        PutU64(disk, at + 72, entriesLba);
        PutU32(disk, at + 80, 128);
        PutU32(disk, at + 84, 128);
        PutU32(disk, at + 88, Crc32(entries));
        PutU32(disk, at + 16, Crc32(ByteView(disk).subspan(at, 92)));
        std::memcpy(disk.data() + entriesLba * 512, entries.data(), entries.size());
    };
    putHeader(1, kSectors - 1, 2);
    putHeader(kSectors - 1, 1, kSectors - 33);
    return disk;
}

TEST(PartitionTableReader, GptEntriesWithTheirNamesAndNumbers) {
    const PartitionTable table = ReadTable(GptDisk());
    EXPECT_EQ(table.scheme, "gpt");
    ExpectPartitions(table, {{2, 64 * 512, 937 * 512, "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7"}});
    EXPECT_EQ(table.partitions[0].name, "Donn\u00e9es");
}

TEST(PartitionTableReader, DamagedGptHeadersAndEntries) {
    constexpr std::size_t kBackup = 2047 * 512;
    // The primary header's checksum fails: the backup is read instead.
    TDynamicCharArray primaryBad = GptDisk();
    primaryBad[512 + 40] ^= 1;
    EXPECT_EQ(ReadTable(primaryBad).partitions.size(), 1u);

    // Both fail: the primary's fault is told.
    TDynamicCharArray bothBad = primaryBad;
    bothBad[kBackup + 40] ^= 1;
    const std::string headerError = ReadError(bothBad);
    EXPECT_EQ(headerError.rfind("byte 528: GPT header checksum: expected 0x", 0), 0u) << headerError;

    // The entry array no longer matches its checksum in either copy.
    TDynamicCharArray entriesBad = GptDisk();
    entriesBad[2 * 512 + 128 + 32] ^= 1;
    entriesBad[(2047 - 32) * 512 + 128 + 32] ^= 1;
    const std::string entriesError = ReadError(entriesBad);
    EXPECT_EQ(entriesError.rfind("byte 1024: GPT entry array checksum: expected 0x", 0), 0u) << entriesError;
}

TEST(PartitionTableReader, NoTableOnAPlainVolumeOrAFatBootSector) {
    MemoryVolume sample(test::ReadWholeFile(test::FixtureImage("sample")));
    Result<std::optional<PartitionTable>> none = ReadPartitionEntries(sample);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    TDynamicCharArray fat(1u << 20, 0);
    const std::uint8_t jump[] = {0xEB, 0x3C, 0x90};
    std::memcpy(fat.data(), jump, 3);
    std::memcpy(fat.data() + 0x36, "FAT16   ", 8);
    PutU16(fat, 11, 512);
    fat[13] = 4;
    PutU16(fat, 14, 1);
    fat[16] = 2;
    fat[21] = 0xF8;
    fat[510] = 0x55;
    fat[511] = 0xAA;
    MemoryVolume fatVolume(fat);
    Result<std::optional<PartitionTable>> fatRead = ReadPartitionEntries(fatVolume);
    ASSERT_TRUE(fatRead);
    EXPECT_FALSE(*fatRead);
}

}  // namespace
}  // namespace brevinor
