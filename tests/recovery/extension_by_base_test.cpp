// A carved file's data in an extension record that was carved too: found by the base record
// it names, since the live MFT's record of that number now belongs to another file.
#include <gtest/gtest.h>

#include "platform/Volume.h"
#include "recovery/Recovery.h"
#include "tests/support/RecordBuilder.h"
#include "volume/FileReference.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

// Both records sit inside a zeroed 64 KiB volume, well apart, so each is read only at its own
// offset.
constexpr std::uint64_t kBaseAt = 0x4400;
constexpr std::uint64_t kExtensionAt = 0x8000;
constexpr std::uint32_t kBaseNumber = 70;

TDynamicCharArray Text(std::string_view s) { return TDynamicCharArray(s.begin(), s.end()); }

// An in-use base record of an old MFT (number 70 in its header, sequence 3) whose list sends
// its $DATA to an extension record.
TDynamicCharArray BaseRecord() {
    // A resident value retyped as an attribute list. Its content is not a valid entry list, so the
    // $DATA must be found through the carved extension map.
    TDynamicCharArray list = test::ResidentDataAttr(Text("entries not read for a carved record"));
    test::PutU32(list, layout::kAttrType, layout::kTypeAttributeList);
    test::RecordBuilder b;
    // Flag 1 marks the record in use; both records set it.
    b.flags = 1;
    b.Add(test::StandardInformationAttr(1, 2)).Add(std::move(list)).Add(test::FileNameAttr(u"old.txt", 1));
    TDynamicCharArray r = b.Build();
    test::PutU16(r, layout::kRecordSequenceNumber, 3);
    // The record's own number, 70, is written into its header at offset 44.
    test::PutU32(r, 44, kBaseNumber);
    return r;
}

TDynamicCharArray ExtensionRecord(FileReference base) {
    test::RecordBuilder b;
    b.flags = 1;
    b.Add(test::ResidentDataAttr(Text("the data, in the extension record")));
    TDynamicCharArray r = b.Build();
    // The base reference holds the sequence in the top 16 bits and the record in the low 48. For
    // {70, 3} that is 0x0003000000000046.
    test::PutU64(r, layout::kRecordBaseReference, (std::uint64_t{base.sequence} << 48) | base.record);
    return r;
}

// Recovery succeeds only when the extension was noted and names both record 70 and sequence 3. A
// sequence of 2 or a record of 71 does not match, and recovery then fails.
TEST(RecoverRecord, ACarvedFileTakesTheCarvedExtensionRecordsThatNameIt) {
    struct Case {
        const char* what;
        FileReference named;
        bool noted;
        bool recovered;
    };
    const Case cases[] = {
        {"names the file", {kBaseNumber, 3}, true, true},
        {"not carved", {kBaseNumber, 3}, false, false},
        {"an earlier file in that record", {kBaseNumber, 2}, true, false},
        {"another record", {kBaseNumber + 1, 3}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDynamicCharArray bytes(64 * 1024, 0);
        const TDynamicCharArray base = BaseRecord();
        // The volume receives the extension before its update sequence is applied below; only the
        // map's copy is applied.
        TDynamicCharArray extension = ExtensionRecord(c.named);
        std::copy(base.begin(), base.end(), bytes.begin() + kBaseAt);
        std::copy(extension.begin(), extension.end(), bytes.begin() + kExtensionAt);
        MemoryVolume volume(std::move(bytes));
        ExtensionRecordMap carved;
        ASSERT_TRUE(ApplyUpdateSequence(extension, "FILE"));
        if (c.noted) carved.Note(extension, kExtensionAt);
        // Finish is called even when nothing was noted, before any lookup.
        carved.Finish();

        VolumeGeometry geometry;
        // Only the sizes that recovery reads are set; 1024-byte records match the builder's
        // records.
        geometry.BytesPerFileRecord = 1024;
        geometry.BytesPerCluster = 4096;
        geometry.BytesPerSector = 512;
        RecoverOptions options;
        options.carved = true;
        // Recovery is told the record was carved and given the map that finds extensions by the
        // base they name.
        options.extensionsByBase = &carved;
        const Result<RecoveredFile> file = RecoverRecord(volume, geometry, kBaseAt, options);
        ASSERT_EQ(file.ok(), c.recovered);
        if (!c.recovered) continue;
        EXPECT_EQ(file->name, "old.txt");
        // No problems means the extension was found and taken whole.
        EXPECT_TRUE(file->problems.empty()) << file->problems.front();
        EXPECT_TRUE(file->stream.resident);
        EXPECT_EQ(file->stream.residentValue, Text("the data, in the extension record"));
    }
}

}  // namespace
}  // namespace brevinor
