// The scan and the recovery read a record through the same views, so they agree on every
// record, however damaged: a record the scan lists is recovered with the name and the
// size the scan showed (or refused for a damaged run list, which the scan does not
// decode), and a record whose $DATA the recovery refuses is not listed.
#include <gtest/gtest.h>

#include <random>

#include "platform/Volume.h"
#include "tests/support/Reported.h"
#include "recovery/Recovery.h"
#include "scan/MftScanner.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecoveredBytes.h"
#include "tests/support/RecordingReporter.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

using test::FileNameAttr;
using test::NonResidentDataAttr;
using test::RecordBuilder;
using test::ResidentDataAttr;
using test::StandardInformationAttr;

constexpr std::uint64_t kLocation = 0x4400;

TEST(ScanAndRecovery, AgreeOnRandomlyDamagedRecords) {
    // Random bytes changed in the header and the attributes: lengths, type codes,
    // residency flags, value offsets and lengths, namespaces, name lengths.
    // The second base repeats every type, so a walk that let a later one win would show.
    RecordBuilder first;
    first.Add(StandardInformationAttr(1000, 2000))
        .Add(FileNameAttr(u"SHORT~1.TXT", 2))
        .Add(FileNameAttr(u"a long name.txt", 1))
        .Add(NonResidentDataAttr({0x11, 0x01, 0x30, 0x00}, 1234))
        .Add(ResidentDataAttr({1, 2, 3}));
    RecordBuilder second;
    second.Add(FileNameAttr(u"first.txt", 0))
        .Add(ResidentDataAttr({1}))
        .Add(StandardInformationAttr(1000, 2000))
        .Add(StandardInformationAttr(2000, 1000))
        .Add(FileNameAttr(u"second.txt", 1))
        .Add(ResidentDataAttr({1, 2}));
    const std::vector<TDynamicCharArray> bases = {first.Build(), second.Build()};
    VolumeGeometry geometry;
    geometry.BytesPerFileRecord = 1024;
    geometry.BytesPerCluster = 512;
    geometry.BytesPerSector = 512;
    geometry.SectorsPerCluster = 1;
    MemoryVolume volume(TDynamicCharArray(64 * 1024, 0x5A));

    std::mt19937 random(1234);
    int listed = 0;
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        TDynamicCharArray onDisk = bases[static_cast<std::size_t>(i % 2)];
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % 2 == 0 ? 16 + random() % 16 : 0x38 + random() % 420;
            if (at % 512 >= 510) continue;  // leave the update sequence alone
            onDisk[at] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 8 : random());
        }
        std::copy(onDisk.begin(), onDisk.end(), volume.Bytes().begin() + kLocation);
        TDynamicCharArray fixedUp = onDisk;
        ASSERT_TRUE(ApplyUpdateSequence(fixedUp).ok());

        FoundFile found;
        const bool isListed = ExamineFixedUpRecord(fixedUp, found);
        test::RecordingReporter reporter;
        const auto file = test::RecoverAndReport(volume, geometry, kLocation, reporter);
        if (!file && reporter.lines.back().message == "Error : Unable to get any DataType information") {
            ++refused;
            EXPECT_FALSE(isListed) << i;
        }
        if (!isListed) continue;
        ++listed;
        if (!file) {
            // The scan does not decode run lists: a damaged one is found by the recovery.
            // The fixed line, then the reason.
            ASSERT_GE(reporter.lines.size(), 2u) << i;
            EXPECT_EQ(reporter.lines.end()[-2].message, "Error : Unable to compute correctly the DataRuns information.") << i;
            EXPECT_EQ(reporter.lines.back().message.rfind("Reason : ", 0), 0u) << i;
            continue;
        }
        EXPECT_EQ(test::RecoveredBytes(volume, *file).size(), found.size) << i;
        EXPECT_TRUE(file->nameFound) << i;
        EXPECT_EQ(file->name, found.name) << i;
        if (file->creationTime) {
            EXPECT_EQ(*file->creationTime, found.creationTime) << i;
            EXPECT_EQ(*file->changeTime, found.changeTime) << i;
        }
    }
    EXPECT_GT(listed, 1000);
    EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace brevinor
