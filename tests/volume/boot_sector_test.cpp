/*
 * Tests reading an NTFS boot sector into a volume geometry and reporting a volume as it is opened.
 * BootSector writes a 512-byte sector holding "NTFS    " at 3, bytes per sector at 11, sectors per
 * cluster at 13, total sectors at 40, the MFT cluster at 48, the record-size code at 64 and the
 * serial at 72. DeriveGeometry is checked against a table of accepted and refused geometries. The
 * VolumeOpening tests run ReadAndReportGeometry or OpenAndReport against a RecordingReporter and
 * compare the lines, labels, dumps and boxes it records. The last test checks how ReadVolumeAt
 * zero-fills a short read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Volume.h"
#include "tests/support/Reported.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"
#include "volume/BootSector.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

using test::PutU16;
using test::PutU32;
using test::PutU64;

// The default 16383 sectors of 512 bytes give the size label 8388096 bytes.
TDynamicCharArray BootSector(std::uint16_t bytesPerSector, std::uint8_t sectorsPerCluster, std::uint64_t mftCluster,
                             std::uint32_t recordCode, std::uint64_t serial = 0x1234, std::uint64_t sectors = 16383) {
    TDynamicCharArray b(512, 0);
    std::memcpy(b.data() + 3, "NTFS    ", 8);
    PutU16(b, 11, bytesPerSector);
    b[13] = sectorsPerCluster;
    PutU64(b, 40, sectors);
    PutU64(b, 48, mftCluster);
    PutU32(b, 64, recordCode);
    PutU64(b, 72, serial);
    return b;
}

// In the first row, 512 * 8 gives a 4096-byte cluster. Code 0xF6 as a signed byte is -10, so a
// record is 2^10 = 1024 bytes, and the MFT lies at 786432 * 4096 = 3221225472. Codes 1 and 2 count
// whole clusters (1 * 1024 and 2 * 512). A sectors-per-cluster byte of 0xF4 is -12, giving 2^12 *
// 512 = 2 MiB.
TEST(BootSector, GeometryTable) {
    const struct {
        std::uint16_t sector;
        std::uint8_t spc;
        std::uint64_t mftCluster;
        std::uint32_t code;
        std::uint32_t cluster, record;
        std::int64_t mftOffset;
    } cases[] = {
        {512, 8, 786432, 0xF6, 4096, 1024, 3221225472},      // the worked example
        {512, 2, 4, 1, 1024, 1024, 4096},                    // code 1 with 1024-byte clusters
        {512, 1, 4, 2, 512, 1024, 2048},                     // code 2 with 512-byte clusters
        {512, 128, 3, 0xF6, 65536, 1024, 3 * 65536},         // 64 KiB clusters
        {512, 0xF4, 2, 0xF6, 2 * 1024 * 1024, 1024, 4194304},  // 2 MiB clusters: 0xF4 is an exponent
        {4096, 1, 8, 0xF4, 4096, 4096, 32768},               // 4096-byte sectors and records
    };
    for (const auto& c : cases) {
        const Result<VolumeGeometry> derived = DeriveGeometry(BootSector(c.sector, c.spc, c.mftCluster, c.code));
        ASSERT_TRUE(derived) << derived.error().Message();
        const VolumeGeometry& g = *derived;
        EXPECT_EQ(g.BytesPerSector, c.sector);
        EXPECT_EQ(g.BytesPerCluster, c.cluster);
        EXPECT_EQ(g.BytesPerFileRecord, c.record);
        EXPECT_EQ(g.MftByteOffset, c.mftOffset);
    }
}

// Each row breaks one rule. 500 is not a power of two. 0xF0 gives 2^16 sectors, far above 2 MiB.
// 0xE0, 0xEF and 0xF9 give 2^32, 128 KiB and 128 bytes. 0x1F6 has a valid low byte but exceeds
// 255. Two 64 KiB clusters make a 128 KiB record.
TEST(BootSector, GeometriesNoNtfsVolumeHasAreRefused) {
    const struct {
        std::uint16_t sector;
        std::uint8_t spc;
        std::uint32_t code;
        const char* why;
    } cases[] = {
        {0, 8, 0xF6, "zero sector size"},
        {500, 8, 0xF6, "odd sector size"},
        {512, 0, 0xF6, "zero sectors per cluster"},
        {512, 0xF0, 0xF6, "cluster above 2 MiB"},
        {512, 8, 0, "record code 0"},
        {512, 8, 0x80, "record code 128"},
        {512, 8, 0xE0, "record size 2^32"},
        {512, 8, 0xEF, "record size 128 KiB"},
        {512, 8, 0xF9, "record size 128 bytes"},
        {512, 8, 0x1F6, "code above 255"},
        {512, 128, 2, "two 64 KiB clusters per record"},
    };
    for (const auto& c : cases) {
        const Result<VolumeGeometry> derived = DeriveGeometry(BootSector(c.sector, c.spc, 4, c.code));
        ASSERT_FALSE(derived) << c.why;
        EXPECT_NE(derived.error().Message().find("Unsupported NTFS geometry"), std::string::npos) << c.why;
    }
}

// The MFT location is 4 clusters * 4096 = 16384, shown as $4000. The serial is padded to eight hex
// digits, and the dump named BootSequence.txt holds the exact sector that was read.
TEST(VolumeOpening, ReportsEveryStepOfAnNtfsVolume) {
    test::RecordingReporter r;
    r.debugMode = true;
    auto volume = std::make_unique<MemoryVolume>(BootSector(512, 8, 4, 0xF6, 0x1234));
    const OpenOutcome outcome = test::ReadAndReportGeometry(std::move(volume), "/dev/sdz1", "", r);
    ASSERT_TRUE(outcome.opened);
    using test::LoggedLine;
    const std::vector<LoggedLine> expected = {
        {"Drive /dev/sdz1\\ Successfully Opened", LogColour::Green},
        {"Boot Sequence File Written : BootSequence.txt (512 Bytes)", LogColour::Blue},
        {"Boot Sequence Data Read : 512 Bytes", LogColour::Blue},
        {"This is an NTFS drive.", LogColour::Green},
        {"Bytes Per Sector : 512", LogColour::Blue},
        {"Sectors Per Cluster : 8", LogColour::Blue},
        {"Bytes Per Cluster : 4096", LogColour::Blue},
        {"Bytes Per File Record : 1024", LogColour::Blue},
        {"MFT Location : $4000", LogColour::Black},
    };
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.labels[DriveLabel::Name], "Name : ");
    EXPECT_EQ(r.labels[DriveLabel::Serial], "Serial : 00001234");
    EXPECT_EQ(r.labels[DriveLabel::Size], "Size : 8388096 bytes");
    EXPECT_EQ(r.labels[DriveLabel::MftLocation], "MFT Location : $4000");
    EXPECT_EQ(r.dumps["BootSequence.txt"], BootSector(512, 8, 4, 0xF6, 0x1234));
    EXPECT_TRUE(r.boxes.empty());
}

// Changing the name field at offset 3 is enough to refuse the volume. The name and serial are
// still shown, but size and MFT location are not. The box has an empty caption, and the log joins
// the two sentences with a space.
TEST(VolumeOpening, NotNtfsShowsNameAndSerialThenStops) {
    TDynamicCharArray fat = BootSector(512, 8, 4, 0xF6, 0xABCDEF);
    std::memcpy(fat.data() + 3, "MSDOS5.0", 8);
    test::RecordingReporter r;
    const OpenOutcome outcome = test::ReadAndReportGeometry(std::make_unique<MemoryVolume>(fat), "img", "USBKEY", r);
    EXPECT_FALSE(outcome.opened);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind, OpenFailure::Kind::NotNtfs);
    EXPECT_EQ(r.labels[DriveLabel::Name], "Name : USBKEY");
    EXPECT_EQ(r.labels[DriveLabel::Serial], "Serial : 00ABCDEF");
    EXPECT_FALSE(r.labels.contains(DriveLabel::Size));
    EXPECT_FALSE(r.labels.contains(DriveLabel::MftLocation));
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0], (test::ShownBox{BoxKind::Error, "",
                                          "The selected drive is not NTFS.\r\nPlease select a drive with NTFS file system."}));
    EXPECT_EQ(r.lines.back(), (test::LoggedLine{"The selected drive is not NTFS. Please select a drive with NTFS file system.",
                                                LogColour::Red}));
}

// Unlike ShortReads, which claims 1 MiB, this volume is only 3 bytes long. The unread bytes come
// back as zeros, giving serial 00000000 and NotNtfs rather than a read error.
TEST(VolumeOpening, EmptyOrShortVolumeIsNotNtfs) {
    test::RecordingReporter r;
    const OpenOutcome outcome = test::ReadAndReportGeometry(std::make_unique<MemoryVolume>(TDynamicCharArray{'x', 'N', 'T'}), "img", "", r);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind, OpenFailure::Kind::NotNtfs);
    EXPECT_EQ(r.labels[DriveLabel::Serial], "Serial : 00000000");
}

// Record code 0 is refused as BadGeometry with one "Error" box and a red last line.
TEST(VolumeOpening, UnsupportedGeometryIsAnErrorNotADivisionByZero) {
    test::RecordingReporter r;
    const OpenOutcome outcome =
        test::ReadAndReportGeometry(std::make_unique<MemoryVolume>(BootSector(512, 8, 4, 0)), "img", "", r);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind, OpenFailure::Kind::BadGeometry);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Error");
    EXPECT_EQ(r.lines.back().colour, LogColour::Red);
}

TEST(VolumeOpening, AMissingVolumeIsAValueThatNamesIt) {
    test::RecordingReporter r;
    // A missing file in a folder that exists: error 2 on every system (ENOENT, and
    // ERROR_FILE_NOT_FOUND on Windows, which gives 3 for a missing folder).
    const std::string path = test::MakeTempDir() + "/brevinor.img";
    const OpenOutcome outcome = app::OpenAndReport(path, r);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind, OpenFailure::Kind::CannotOpen);
    // OpenVolume is called directly only to learn the system's code and text that the failure
    // message must carry after the path and ": ".
    const OpenVolumeResult system = OpenVolume(path);
    EXPECT_EQ(system.errorCode, 2);
    EXPECT_EQ(outcome.failure->message, path + ": " + system.errorText);
    // The caller words it: the window in its box, the command line in its one line.
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.boxes.empty());
}

// Reading at offset 1 of 3 bytes copies 2 bytes and zeroes the other 6. At UINT64_MAX, where
// offset plus length would wrap, nothing is read and the whole buffer is zeroed.
TEST(Volume, ShortReadsZeroFillTheRest) {
    MemoryVolume volume(TDynamicCharArray{1, 2, 3});
    TDynamicCharArray buffer(8, 0xEE);
    EXPECT_EQ(ReadVolumeAt(volume, 1, buffer), 2u);
    EXPECT_EQ(buffer, (TDynamicCharArray{2, 3, 0, 0, 0, 0, 0, 0}));
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(ReadVolumeAt(volume, UINT64_MAX, buffer), 0u);
    EXPECT_EQ(buffer, TDynamicCharArray(8, 0));
}

}  // namespace
}  // namespace brevinor
