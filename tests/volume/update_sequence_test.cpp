/*
 * Exercises ApplyUpdateSequence on FILE records built by RecordBuilder: the last two bytes of
 * every 512-byte block are restored from the saved array, and each block whose bytes did not match
 * the sequence number is listed in tornBlocks, numbered from 1. That list is then passed to
 * app::ReportTornBlock to check the warning lines and boxes. Damaged headers must return an error
 * and leave the buffer byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/RecordBuilder.h"
#include "app/TornBlockReport.h"
#include "tests/support/RecordingReporter.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

using test::PutU16;
using test::RecordBuilder;

TDynamicCharArray SampleRecord(std::uint32_t size = 1024) {
    RecordBuilder b;
    b.size = size;
    TDynamicCharArray r = b.Build();
    return r;
}

TEST(Fixup, RestoresEveryBlockEndWithoutWarnings) {
    RecordBuilder b;
    // 600 bytes of attribute data span the first block end, so bytes 510 and 511 hold the sequence
    // number (0x07 from the builder) until the fixup puts 0xAB back.
    b.Add(test::ResidentDataAttr(TDynamicCharArray(600, 0xAB)));  // data under the first block end
    TDynamicCharArray r = b.Build();
    EXPECT_EQ(r[510], 0x07);
    const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(r);
    ASSERT_TRUE(fixup);
    EXPECT_EQ(r[510], 0xAB);
    EXPECT_EQ(r[511], 0xAB);
    EXPECT_TRUE(fixup->tornBlocks.empty());
}

TEST(Fixup, StrideIs512BytesWhateverTheSectorSize) {
    // A 4096-byte record carries nine entries: one per 512 bytes.
    TDynamicCharArray r = SampleRecord(4096);
    // The array starts at 0x30 with the sequence number at index 0, so index 8 holds the saved
    // pair for the eighth block, which ends at bytes 4094 and 4095.
    r[0x30 + 2 * 8] = 0x11;  // the saved bytes of the last block
    r[0x30 + 2 * 8 + 1] = 0x22;
    const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(r);
    ASSERT_TRUE(fixup);
    EXPECT_EQ(r[4094], 0x11);
    EXPECT_EQ(r[4095], 0x22);
    EXPECT_TRUE(fixup->tornBlocks.empty());
}

TEST(Fixup, EachMismatchingBlockWarnsInOrderAndIsStillRestored) {
    TDynamicCharArray r = SampleRecord();
    // Blocks 1 and 2 end at 510–511 and 1022–1023; one changed byte in either pair is enough to
    // mark the block torn.
    r[511] = 0x99;   // differs in one byte only
    r[1022] = 0x01;  // the second block too
    const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(r);
    ASSERT_TRUE(fixup);
    EXPECT_EQ(fixup->tornBlocks, (std::vector<std::size_t>{1, 2}));
    test::RecordingReporter rep;
    for (const std::size_t block : fixup->tornBlocks) app::ReportTornBlock(block, rep);
    using test::LoggedLine;
    EXPECT_EQ(rep.lines, (std::vector<LoggedLine>{
                             {"Warning : Invalid Data Record : The sector #1 may be corrupted!", LogColour::Maroon},
                             {"Warning : Invalid Data Record : The sector #2 may be corrupted!", LogColour::Maroon}}));
    ASSERT_EQ(rep.boxes.size(), 2u);
    EXPECT_EQ(rep.boxes[0], (test::ShownBox{BoxKind::Warning, "Warning",
                                            "Warning : Invalid Data Record : Sector #1 may be corrupted!\r\nClick OK to continue."}));
    // Torn blocks still get their saved bytes, which are zero in the sample record.
    EXPECT_EQ(r[511], 0);
    EXPECT_EQ(r[1022], 0);
}

// The count includes the sequence number itself, so 0 or 1 leaves no block end to check and the
// record stays unchanged.
TEST(Fixup, CountOfZeroOrOneOnlyChecksTheSignature) {
    for (std::uint16_t count : {0, 1}) {
        TDynamicCharArray r = SampleRecord();
        PutU16(r, 6, count);
        const TDynamicCharArray before = r;
        const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(r);
        ASSERT_TRUE(fixup);
        EXPECT_EQ(r, before);
        EXPECT_TRUE(fixup->tornBlocks.empty());
    }
}

// Covers headers whose array or block ends fall outside the record: e.g. offset 1020 with 3
// entries needs bytes up to 1026 of a 1024-byte record, and count 4 covers 3 blocks, 1536 bytes.
TEST(Fixup, DamagedRecordsAreRejectedUnchanged) {
    const auto withSignature = [](const char* sig) {
        TDynamicCharArray r = SampleRecord();
        std::memcpy(r.data(), sig, 4);
        return r;
    };
    const auto withHeader = [](std::uint16_t offset, std::uint16_t count) {
        TDynamicCharArray r = SampleRecord();
        PutU16(r, 4, offset);
        PutU16(r, 6, count);
        return r;
    };
    const struct {
        const char* name;
        TDynamicCharArray record;
        bool noSignature;
    } cases[] = {
        {"lower-case signature", withSignature("file"), true},
        {"zeroed record", TDynamicCharArray(1024, 0), true},
        {"three bytes", TDynamicCharArray{'F', 'I', 'L'}, true},
        {"signature only", TDynamicCharArray{'F', 'I', 'L', 'E', 0x30}, false},
        {"array past the end", withHeader(1020, 3), false},
        {"array offset beyond record", withHeader(0xFFFF, 2), false},
        {"block ends beyond record", withHeader(0x30, 4), false},
        {"huge count", withHeader(0x30, 0xFFFF), false},
    };
    for (const auto& c : cases) {
        TDynamicCharArray r = c.record;
        const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(r);
        if (fixup) {
            ADD_FAILURE() << c.name << ": no error";
        } else {
            const std::string what = fixup.error().Message();
            if (c.noSignature) {
                EXPECT_EQ(what, "Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier found")
                    << c.name;
            } else {
                EXPECT_EQ(what.rfind("Unable to Fixup the Update Sequence : Invalid Record Data : ", 0), 0u) << c.name;
            }
        }
        // An unchanged record on every error means all checks run before the first byte is
        // written.
        EXPECT_EQ(r, c.record) << c.name;
    }
}

}  // namespace
}  // namespace brevinor
