// The on-disk views on damaged records: each field at its edge values, and what the view
// says about it (where, expected, found).
#include <gtest/gtest.h>

#include "common/CheckedMath.h"
#include "tests/support/RecordBuilder.h"
#include "volume/AttributeList.h"
#include "volume/DataAttribute.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

using test::PutU16;
using test::PutU32;
using test::PutU64;

// Builds the record and runs ApplyUpdateSequence on it in place, so each view below reads fixed-up
// bytes; a failed fixup is counted as a test failure, but the bytes are still returned.
TDynamicCharArray FixedUp(const test::RecordBuilder& b) {
    TDynamicCharArray r = b.Build();
    EXPECT_TRUE(ApplyUpdateSequence(r).ok());
    return r;
}

// The header offsets used here are 20 for the first attribute offset, 22 for the flags, 16 for the
// sequence number and 32 for the base record reference. The cases show the header taking 42 bytes:
// an offset of 42 is accepted and 41 is not.
TEST(FileRecordView, HeaderFieldsAtTheirEdges) {
    test::RecordBuilder b;
    b.Add(test::ResidentDataAttr({1}));
    const TDynamicCharArray good = FixedUp(b);
    // Each case gets its own copy of the sound record, with one little-endian 16-bit field
    // rewritten.
    const auto patched = [&](std::size_t at, std::uint16_t v) {
        TDynamicCharArray r = good;
        PutU16(r, at, v);
        return r;
    };
    const struct {
        const char* name;
        TDynamicCharArray bytes;
        const char* what;  // nullptr: a valid view
    } cases[] = {
        {"sound", good, nullptr},
        {"first attribute right after the header", patched(20, 42), nullptr},
        {"first attribute inside the header", patched(20, 41), "first attribute offset"},
        {"first attribute at the record's end", patched(20, 1024), "first attribute offset"},
        {"first attribute at 0xFFFF", patched(20, 0xFFFF), "first attribute offset"},
        {"no signature", [&] { auto r = good; r[3] = 'X'; return r; }(), "signature"},
        {"shorter than the header", TDynamicCharArray(good.begin(), good.begin() + 41), "record size"},
    };
    // The record number 37 is passed in only so the test can check that the error carries it back.
    for (const auto& c : cases) {
        Error error;
        const auto view = FileRecord::From(c.bytes, &error, 37);
        EXPECT_EQ(view.has_value(), c.what == nullptr) << c.name;
        if (c.what) {
            EXPECT_EQ(error.what, c.what) << c.name;
            EXPECT_EQ(error.record, 37u) << c.name;
        }
    }
    // Flags 0x0003 set both the in-use and directory bits. The base reference 0x0002000000000123
    // splits into record 0x123 (the low 48 bits) and sequence 2 (the top 16). A nonzero base means
    // this is not a base record.
    TDynamicCharArray linked = patched(22, 0x0003);
    PutU64(linked, 32, 0x0002000000000123ull);
    PutU16(linked, 16, 5);
    const auto view = FileRecord::From(linked);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->InUse());
    EXPECT_TRUE(view->IsDirectory());
    EXPECT_FALSE(view->IsDeletedFile());
    EXPECT_EQ(view->SequenceNumber(), 5);
    EXPECT_EQ(view->BaseRecord(), (FileReference{0x123, 2}));
    EXPECT_FALSE(view->IsBaseRecord());
}

TEST(AttributeWalkView, StopsAtDamageAndSaysWhere) {
    test::RecordBuilder b;
    b.Add(test::StandardInformationAttr(1, 2)).Add(test::ResidentDataAttr({1, 2, 3}));
    const TDynamicCharArray good = FixedUp(b);
    // first is read from the header's offset field. Each next offset adds the 32-bit length at +4,
    // so third lands on the end marker.
    const std::size_t first = ReadU16(good, 20);
    const std::size_t second = first + ReadU32(good, first + 4);
    const std::size_t third = second + ReadU32(good, second + 4);  // the end marker
    // Rewrites only the 32-bit length at +4 of the attribute header at `at`. Everything before it
    // stays sound, so the walk's count up to the damage is predictable.
    const auto withLength = [&](std::size_t at, std::uint32_t length) {
        TDynamicCharArray r = good;
        PutU32(r, at + 4, length);
        return r;
    };
    // Length 16 is accepted, so the walk steps into the second attribute's value and reads garbage
    // until it fails at second + 40. A huge first length still yields that attribute once, with
    // the damage reported at 1024, the record's end. Cutting at second + 6 leaves only two of the
    // four length bytes.
    const struct {
        const char* name;
        TDynamicCharArray bytes;
        int attributes;     // attributes the walk gives
        const char* what;   // damage, or nullptr for a clean end
        std::size_t where;
    } cases[] = {
        {"sound", good, 2, nullptr, 0},
        {"length 0", withLength(second, 0), 1, "attribute length", second},
        {"length 15", withLength(second, 15), 1, "attribute length", second},
        {"length 16 walks on into the value", withLength(second, 16), 3, "attribute length", second + 40},
        {"length past the record", withLength(first, 0x7FFFFFFF), 1, "attribute header", 1024},
        {"no end marker", TDynamicCharArray(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(second + 6)), 1,
         "attribute length", second},
        {"the end marker in the last four bytes",
         TDynamicCharArray(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(third + 4)), 2, nullptr, 0},
    };
    for (const auto& c : cases) {
        AttributeWalk walk(c.bytes, first);
        int count = 0;
        while (walk.Next()) ++count;
        EXPECT_EQ(count, c.attributes) << c.name;
        // Once the walk has ended, whether cleanly or at damage, further Next calls keep returning
        // false.
        EXPECT_FALSE(walk.Next()) << c.name << ": stays ended";
        EXPECT_EQ(walk.Damage().has_value(), c.what != nullptr) << c.name;
        if (c.what && walk.Damage()) {
            EXPECT_EQ(walk.Damage()->what, c.what) << c.name;
            EXPECT_EQ(walk.Damage()->offset, c.where) << c.name;
        }
    }
}

// The fields patched below are the non-resident flag at 8 (1 byte), the resident value length at
// 16 (4), the value offset at 20 (2) and the run list offset at 32 (2). The non-resident attribute
// is 72 bytes: a 64-byte header plus the run list padded to 8.
TEST(DataAttributeView, ResidencyAndSizesAreOneDecision) {
    const TDynamicCharArray resident = test::ResidentDataAttr({1, 2, 3, 4, 5});
    const TDynamicCharArray nonResident = test::NonResidentDataAttr({0x11, 0x02, 0x30, 0x00}, 300);
    // A width other than 1, 2 or 4 leaves the bytes unchanged.
    const auto with = [](TDynamicCharArray a, std::size_t at, std::uint64_t v, int width) {
        if (width == 1) a[at] = static_cast<std::uint8_t>(v);
        if (width == 2) PutU16(a, at, static_cast<std::uint16_t>(v));
        if (width == 4) PutU32(a, at, static_cast<std::uint32_t>(v));
        return a;
    };
    // Also rewrites the length at 4, so the declared attribute length matches the cut bytes and
    // only the missing fields are at fault.
    const auto cut = [](TDynamicCharArray a, std::size_t n) {
        a.resize(n);
        PutU32(a, 4, static_cast<std::uint32_t>(n));
        return a;
    };
    const struct {
        const char* name;
        TDynamicCharArray bytes;
        const char* what;     // nullptr: a sound view
        std::uint64_t size;   // the stream's size when sound
    } cases[] = {
        {"resident", resident, nullptr, 5},
        {"non-resident", nonResident, nullptr, 300},
        {"residency flag 2", with(resident, 8, 2, 1), "$DATA non-resident flag", 0},
        {"residency flag 2 on a non-resident header", with(nonResident, 8, 2, 1), "$DATA non-resident flag", 0},
        {"residency flag 0xFF", with(resident, 8, 0xFF, 1), "$DATA non-resident flag", 0},
        {"value ends at the attribute's end", with(resident, 16, 8, 4), nullptr, 8},
        {"value one byte past the end", with(resident, 16, 9, 4), "resident $DATA value end", 0},
        {"value offset past the end", with(resident, 20, 0xFFFF, 2), "resident $DATA value end", 0},
        {"value length 0xFFFFFFFF", with(resident, 16, 0xFFFFFFFF, 4), "resident $DATA value end", 0},
        {"resident header cut before the value offset", cut(resident, 21), "resident $DATA header", 0},
        {"non-resident header of 63 bytes", cut(nonResident, 63), "non-resident $DATA length", 0},
        {"run list inside the header", with(nonResident, 32, 63, 2), "run list offset", 0},
        {"run list past the attribute", with(nonResident, 32, 73, 2), "run list offset", 0},
        {"run list offset at the end: empty", with(nonResident, 32, 72, 2), nullptr, 300},
    };
    for (const auto& c : cases) {
        Error error;
        // The second argument places the attribute at 0x98 in its record. Errors must report
        // offsets counted from the record, so each is at least 0x98.
        const auto view = DataAttribute::From(Attribute(c.bytes, 0x98), &error);
        ASSERT_EQ(view.has_value(), c.what == nullptr) << c.name << ": " << error.Message();
        if (view) {
            EXPECT_EQ(view->Size(), c.size) << c.name;
        } else {
            EXPECT_EQ(error.what, c.what) << c.name;
            EXPECT_GE(error.offset, 0x98u) << c.name << ": offsets count from the record";
        }
    }
    // Offset 0 here because only the sound view's accessors are checked.
    const auto view = DataAttribute::From(Attribute(nonResident, 0));
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->IsResident());
    EXPECT_EQ(view->InitializedSize(), 300u);
    EXPECT_EQ(view->RunList().size(), 8u);  // the run list padded to 8 bytes
}

// The value starts at 24 in this attribute, and its first 8 bytes are the parent reference.
// 0x0003000000000005 gives record 5, sequence 3. The name "report.docx" is 11 UTF-16 units, hence
// 22 bytes.
TEST(FileNameView, NeedsTheFixedPartAndCutsTheName) {
    const TDynamicCharArray name = test::FileNameAttr(u"report.docx", 1);
    TDynamicCharArray withParent = name;
    PutU64(withParent, 24, 0x0003000000000005ull);
    const auto view = FileName::From(Attribute(withParent, 0));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Parent(), (FileReference{5, 3}));
    EXPECT_EQ(view->NameUtf16().size(), 22u);

    // Byte 64 of the value is the name length. With 200 characters the view is still made, but the
    // name is cut to the bytes from value offset 66 to the attribute's end.
    TDynamicCharArray tooLong = name;
    tooLong[24 + 64] = 200;  // more characters than the value holds
    ASSERT_TRUE(FileName::From(Attribute(tooLong, 0)));
    EXPECT_EQ(FileName::From(Attribute(tooLong, 0))->NameUtf16().size(), name.size() - 24 - 66);

    // A non-resident flag is refused. A value length of 65 is also refused, since it drops the
    // namespace byte at value offset 65, so the fixed part needs 66 bytes. A namespace of 2 is
    // neither Win32 nor POSIX.
    TDynamicCharArray nonResident = name;
    nonResident[8] = 1;
    TDynamicCharArray shortValue = name;
    PutU32(shortValue, 16, 65);  // the namespace byte is outside the value
    EXPECT_FALSE(FileName::From(Attribute(nonResident, 0)));
    EXPECT_FALSE(FileName::From(Attribute(shortValue, 0)));
    EXPECT_FALSE(FileName::IsWin32OrPosix(Attribute(test::FileNameAttr(u"REPORT~1.DOC", 2), 0)));
}

// Builds one attribute list entry. Its fields are type at 0, 16-bit length at 4, name length at 6,
// name offset 26 at 7, starting VCN at 8 and segment reference at 16. The name follows at 26,
// padded to a multiple of 8, so an empty name gives 32 bytes and "stream" gives 40.
TDynamicCharArray ListEntry(std::uint32_t type, std::uint64_t vcn, std::uint64_t segment, const std::u16string& name) {
    TDynamicCharArray e(26, 0);
    PutU32(e, 0, type);
    e[6] = static_cast<std::uint8_t>(name.size());
    e[7] = 26;
    PutU64(e, 8, vcn);
    PutU64(e, 16, segment);
    for (const char16_t c : name) {
        e.push_back(static_cast<std::uint8_t>(c));
        e.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    while (e.size() % 8 != 0) e.push_back(0);
    PutU16(e, 4, static_cast<std::uint16_t>(e.size()));
    return e;
}

// The four entries start at 0, 32, 64 and 96. The third names segment 0x41 with sequence 1, and
// "stream" is 6 units, or 12 bytes.
TEST(AttributeListView, EntriesAndDamage) {
    TDynamicCharArray list = ListEntry(0x10, 0, 0x0001000000000040ull, u"");
    for (const auto& e : {ListEntry(0x80, 0, 0x0001000000000040ull, u""), ListEntry(0x80, 900, 0x0001000000000041ull, u""),
                          ListEntry(0x80, 0, 0x0001000000000041ull, u"stream")}) {
        list.insert(list.end(), e.begin(), e.end());
    }
    AttributeListWalk walk(list);
    std::vector<AttributeListEntry> entries;
    while (auto e = walk.Next()) entries.push_back(*e);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_FALSE(walk.Damage());
    EXPECT_EQ(entries[2].startingVcn, 900u);
    EXPECT_EQ(entries[2].segment, (FileReference{0x41, 1}));
    EXPECT_EQ(entries[3].nameUtf16.size(), 12u);

    // The 16-bit write at 96 + 6 covers two bytes. It sets the name length byte to 0x40 (64 units,
    // 128 bytes) and keeps the name offset byte at 0x1A (26), so the name runs past the 40-byte
    // entry. Cutting at 40 leaves the second entry only 8 bytes.
    const auto damaged = [&](std::size_t at, std::uint16_t v) {
        TDynamicCharArray r = list;
        PutU16(r, at, v);
        return r;
    };
    const struct {
        const char* name;
        TDynamicCharArray bytes;
        std::size_t entries;
        const char* what;
    } cases[] = {
        {"length 0", damaged(32 + 4, 0), 1, "attribute list entry length"},
        {"length 25", damaged(32 + 4, 25), 1, "attribute list entry length"},
        {"length past the end", damaged(32 + 4, 0x1000), 1, "attribute list entry length"},
        {"name past the entry", damaged(96 + 6, 0x1A40), 3, "attribute list entry name"},
        {"a partial entry at the end", TDynamicCharArray(list.begin(), list.begin() + 40), 1,
         "attribute list entry length"},
    };
    for (const auto& c : cases) {
        AttributeListWalk w(c.bytes);
        std::size_t count = 0;
        while (w.Next()) ++count;
        EXPECT_EQ(count, c.entries) << c.name;
        ASSERT_TRUE(w.Damage()) << c.name;
        EXPECT_EQ(w.Damage()->what, c.what) << c.name;
    }
}

// The record is built without a fixup, and its last byte is changed. The fixup still succeeds, but
// reports block 2: byte 1023 ends the second block, counting from 1.
TEST(UpdateSequenceView, ReturnsTornBlocksAndTakesTheSignature) {
    test::RecordBuilder b;
    TDynamicCharArray r = b.Build();
    r[1023] = 0x99;
    TDynamicCharArray indx = r;
    std::copy_n("INDX", 4, indx.begin());
    const Result<UpdateSequenceFixup> outcome = ApplyUpdateSequence(r, "FILE");
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome->tornBlocks, std::vector<std::size_t>{2});
    // The same bytes with an INDX signature pass when INDX is the expected signature.
    EXPECT_TRUE(ApplyUpdateSequence(indx, "INDX").ok());
    TDynamicCharArray notIndx = b.Build();
    // A signature mismatch fails, and the test checks that the bytes are left exactly as built.
    EXPECT_FALSE(ApplyUpdateSequence(notIndx, "INDX").ok());
    EXPECT_EQ(notIndx, b.Build()) << "left unchanged";
}

// 2^32 × 2^32 = 2^64 overflows 64 bits, while 2^31 × 2^32 = 2^63 fits. INT64_MIN − 1 and INT64_MIN
// × −1 both pass INT64_MAX's range. −3 × 4 succeeds and writes −12 to the out value.
TEST(CheckedMath, EdgesOfSixtyFourBits) {
    std::uint64_t u = 0;
    std::int64_t s = 0;
    EXPECT_TRUE(CheckedAdd<std::uint64_t>(UINT64_MAX - 1, 1, u));
    EXPECT_FALSE(CheckedAdd<std::uint64_t>(UINT64_MAX, 1, u));
    EXPECT_FALSE(CheckedMul<std::uint64_t>(1ull << 32, 1ull << 32, u));
    EXPECT_TRUE(CheckedMul<std::uint64_t>(1ull << 31, 1ull << 32, u));
    EXPECT_FALSE(CheckedSub<std::int64_t>(INT64_MIN, 1, s));
    EXPECT_FALSE(CheckedMul<std::int64_t>(INT64_MIN, -1, s));
    EXPECT_TRUE(CheckedMul<std::int64_t>(-3, 4, s));
    EXPECT_EQ(s, -12);
}

}  // namespace
}  // namespace brevinor
