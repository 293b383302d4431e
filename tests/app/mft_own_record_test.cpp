/*
 * Checks reading and reporting of the MFT's own record: each test builds a zeroed in-memory volume
 * with record 0 at cluster 4 and reads it with ReadMftOwnRecord. The trace and result then go
 * through app::ReportMftOwnRecord into a RecordingReporter, and geometry is sized on success. The
 * tests cover sizing from the VCN range, mapping records through data runs, refused attribute
 * flags, damaged records, debug dumps and geometry that cannot fit the volume. Geometry() and
 * VolumeWithMftData must agree on the cluster size and the MFT's offset.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/ScanReport.h"
#include "platform/Volume.h"
#include "volume/MftOwnRecord.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"

namespace brevinor {
namespace {

// 8 sectors of 512 bytes, matching BytesPerCluster in Geometry().
constexpr std::uint32_t kCluster = 4096;

VolumeGeometry Geometry() {
    VolumeGeometry g;
    g.BytesPerSector = 512;
    g.SectorsPerCluster = 8;
    g.BytesPerCluster = kCluster;
    g.BytesPerFileRecord = 1024;
    // Cluster 4, byte 16384: the same offset VolumeWithMftData copies the record to.
    g.MftByteOffset = 4 * kCluster;
    return g;
}

// Reads record 0 and reports it as a scan does: the log lines, boxes and dumps made from
// the value, and geometry sized on success.
Result<MftInfo> ReadAndReport(VolumeReader& volume, VolumeGeometry& geometry, test::RecordingReporter& reporter) {
    MftRecordTrace trace;
    Result<MftInfo> info = ReadMftOwnRecord(volume, geometry, &trace);
    app::ReportMftOwnRecord(trace, info, reporter);
    // Geometry changes only on success, so after a failure the caller keeps the values from the
    // previous scan.
    if (info) info->ApplyTo(geometry);
    return info;
}

// A volume of 64 clusters whose record 0 at cluster 4 carries the given $DATA attribute.
MemoryVolume VolumeWithMftData(const TDynamicCharArray& dataAttr) {
    // 64 clusters, 262144 bytes: the volume size named in the impossible-geometry messages.
    TDynamicCharArray bytes(64 * kCluster, 0);
    test::RecordBuilder b;
    b.flags = 1;
    b.Add(test::StandardInformationAttr(1, 2)).Add(dataAttr);
    const TDynamicCharArray record = b.Build();
    std::memcpy(bytes.data() + 4 * kCluster, record.data(), record.size());
    return MemoryVolume(std::move(bytes));
}

TEST(MftOwnRecord, TheLastVcnIsInclusive) {
    // VCNs 0 to 9: ten clusters of 4 KiB hold 40 records of 1 KiB.
    MemoryVolume volume = VolumeWithMftData(test::NonResidentDataAttr({0x11, 0x0A, 0x04, 0x00}, 40960, 0, 9));
    VolumeGeometry g = Geometry();
    test::RecordingReporter r;
    const auto info = ReadAndReport(volume, g, r);
    ASSERT_TRUE(info);
    // VCNs 0 to 9 count as 10 clusters, 10 × 4096 / 1024 gives 40 records. An exclusive last VCN
    // would give 9 and 36.
    EXPECT_EQ(g.MftSizeClusters, 10);
    EXPECT_EQ(g.RecordCount, 40);
    const std::vector<std::string> expected = {"MFT Data Read : 1024 Bytes", "MFT Data FixedUp", "MFT Size : 10 Clusters",
                                               "Number Of Records : 40"};
    EXPECT_EQ(r.Messages(), expected);
    EXPECT_EQ(info->sizeBytes, 40960);
    EXPECT_EQ(info->recordCount, 40);
}

TEST(MftOwnRecord, RecordsAreMappedThroughTheRuns) {
    // Two extents: clusters 4-5, then clusters 20-21 (a jump of +16).
    MemoryVolume volume = VolumeWithMftData(test::NonResidentDataAttr({0x11, 0x02, 0x04, 0x11, 0x02, 0x10, 0x00}, 16384, 0, 3));
    VolumeGeometry g = Geometry();
    test::RecordingReporter r;
    const auto info = ReadAndReport(volume, g, r);
    ASSERT_TRUE(info);
    // Each 4 KiB cluster holds four 1 KiB records, so records 0 to 7 fill the first 2-cluster
    // extent starting at cluster 4.
    EXPECT_EQ(info->map.RecordLocation(0, 1024), 4u * kCluster);
    EXPECT_EQ(info->map.RecordLocation(7, 1024), 4u * kCluster + 7 * 1024);
    // Record 8 is the first of the second extent: cluster 4 + 16 = 20.
    EXPECT_EQ(info->map.RecordLocation(8, 1024), 20u * kCluster);
    EXPECT_EQ(info->map.RecordLocation(15, 1024), 20u * kCluster + 7 * 1024);
    // The two extents hold 16 records, so index 16 has no location. Multiplying a huge index by
    // 1024 must not wrap around into an offset that looks valid.
    EXPECT_EQ(info->map.RecordLocation(16, 1024), std::nullopt);
    EXPECT_EQ(info->map.RecordLocation(UINT64_MAX / 2, 1024), std::nullopt);
}

TEST(MftOwnRecord, SparseEncryptedOrCompressedMftIsRefused) {
    // Each of the three flag values on its own must be refused.
    for (const std::uint16_t flags : {0x0001, 0x4000, 0x8000}) {
        MemoryVolume volume = VolumeWithMftData(test::NonResidentDataAttr({0x11, 0x0A, 0x04, 0x00}, 40960, 0, 9, flags));
        VolumeGeometry g = Geometry();
        // A value preset here shows that a failed read leaves the previous geometry untouched.
        g.RecordCount = 1234;
        test::RecordingReporter r;
        const auto info = ReadAndReport(volume, g, r);
        ASSERT_FALSE(info) << flags;
        EXPECT_EQ(info.error().Message(), "The MFT is sparse, encrypted or compressed.");
        EXPECT_EQ(g.RecordCount, 1234) << "kept from the previous scan";
        EXPECT_EQ(r.boxes, (std::vector<test::ShownBox>{{BoxKind::Error, "Error",
                                                         "The MFT is sparse, encrypted or compressed.\r\nUnable to continue."}}));
        // The log line and the box text differ in wording, and both are checked as they stand.
        EXPECT_EQ(r.lines.back(), (test::LoggedLine{"Error : The MFT is fragmented : Unable to continue.", LogColour::Red}));
    }
    MemoryVolume combined = VolumeWithMftData(test::NonResidentDataAttr({0x11, 0x0A, 0x04, 0x00}, 40960, 0, 9, 0x8001));
    VolumeGeometry g = Geometry();
    test::RecordingReporter r;
    // Only the three single values are refused: 0x8001 is read successfully.
    EXPECT_TRUE(ReadAndReport(combined, g, r)) << "a combination of flags passes";
}

TEST(MftOwnRecord, DamagedOwnRecordStopsWithAnError) {
    const struct {
        const char* name;
        TDynamicCharArray dataAttr;
    } cases[] = {
        {"resident $DATA", test::ResidentDataAttr({1, 2, 3})},
        {"runs crossing the attribute end", test::NonResidentDataAttr({0x44, 0x0A}, 40960, 0, 9)},
        {"last VCN before the first", test::NonResidentDataAttr({0x11, 0x0A, 0x04, 0x00}, 40960, 9, 0)},
        {"VCN range overflowing", test::NonResidentDataAttr({0x11, 0x0A, 0x04, 0x00}, 40960, INT64_MIN, INT64_MAX)},
    };
    // Each damaged case must fail with one box and a red last log line.
    for (const auto& c : cases) {
        MemoryVolume volume = VolumeWithMftData(c.dataAttr);
        VolumeGeometry g = Geometry();
        test::RecordingReporter r;
        EXPECT_FALSE(ReadAndReport(volume, g, r)) << c.name;
        ASSERT_EQ(r.boxes.size(), 1u) << c.name;
        EXPECT_EQ(r.lines.back().colour, LogColour::Red) << c.name;
    }
    // No record at all where the MFT should be.
    MemoryVolume empty(TDynamicCharArray(64 * kCluster, 0));
    VolumeGeometry g = Geometry();
    test::RecordingReporter r;
    // A zeroed record has no FILE signature, so the update-sequence fixup fails before any
    // attribute is read.
    EXPECT_FALSE(ReadAndReport(empty, g, r));
    EXPECT_EQ(r.lines.back(),
              (test::LoggedLine{"Error : Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found",
                                LogColour::Red}));
    EXPECT_EQ(r.boxes.back().text,
              "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found\r\nUnable to continue.");
}

TEST(MftOwnRecord, DebugModeWritesTheThreeDumps) {
    MemoryVolume volume = VolumeWithMftData(test::NonResidentDataAttr({0x11, 0x0A, 0x04, 0x00}, 40960, 0, 9));
    VolumeGeometry g = Geometry();
    test::RecordingReporter r;
    r.debugMode = true;
    const auto info = ReadAndReport(volume, g, r);
    ASSERT_TRUE(info);
    // These are the record's bytes as stored, before the fixup, for comparison with the first
    // dump.
    const TDynamicCharArray raw(volume.Bytes().begin() + 4 * kCluster, volume.Bytes().begin() + 4 * kCluster + 1024);
    EXPECT_EQ(r.dumps["mft_mainrecord.txt"], raw);
    EXPECT_EQ(r.dumps["mft_fixedup.txt"], info->record);
    EXPECT_EQ(r.dumps["mft_attrdata.txt"], info->dataAttribute);
    // The raw dump is logged first. The fixed-up dump's line follows the read and fixup lines.
    EXPECT_EQ(r.Messages()[0], "MFT File Written : mft_mainrecord.txt (1024 Bytes)");
    EXPECT_EQ(r.Messages()[3], "FixedUp MFT File Written : mft_fixedup.txt (1024 Bytes)");
}

}  // namespace
}  // namespace brevinor

namespace brevinor {
namespace {

// Each case is refused before any record past record 0 is read. Its message is shown once in the
// log and once in a box.
TEST(MftOwnRecord, ImpossibleGeometryIsRefusedAtOnce) {
    // The volume is 64 clusters by its boot sector.
    const struct {
        const char* name;
        TDynamicCharArray dataAttr;
        const char* message;
    } cases[] = {
        {"2^32 clusters claimed", test::NonResidentDataAttr({0x11, 0x0A, 0x04, 0x00}, 40960, 0, 0xFFFFFFFF),
         "The MFT's $DATA attribute claims 17592186044416 bytes, more than the volume's 262144."},
        {"runs past the volume", test::NonResidentDataAttr({0x21, 0x0A, 0x00, 0x01, 0x00}, 40960, 0, 9),
         "The MFT's data runs reach beyond the volume : clusters 256 to 265, the volume has 64."},
        {"runs over the same clusters twice", test::NonResidentDataAttr({0x11, 0x04, 0x04, 0x11, 0x04, 0x02, 0x00}, 32768, 0, 7),
         "The MFT's data runs overlap at cluster 6."},
    };
    for (const auto& c : cases) {
        MemoryVolume volume = VolumeWithMftData(c.dataAttr);
        VolumeGeometry g = Geometry();
        // Setting the volume's size bounds the size and run checks to 262144 bytes.
        g.VolumeBytes = 64 * kCluster;
        test::RecordingReporter r;
        const auto info = ReadAndReport(volume, g, r);
        ASSERT_FALSE(info) << c.name;
        EXPECT_EQ(info.error().Message(), c.message) << c.name;
        EXPECT_EQ(r.lines.back(), (test::LoggedLine{std::string("Error : ") + c.message, LogColour::Red})) << c.name;
        EXPECT_EQ(r.boxes.size(), 1u) << c.name;
    }
}

}  // namespace
}  // namespace brevinor
