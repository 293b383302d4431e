/*
 * Tests FindAttributeByType, which walks a file record's attribute list and returns a copy of one
 * attribute. Each test builds a record with test::RecordBuilder, passes it through FixedUp, asks
 * for a type and checks the copy it gets back. The cases cover taking the first attribute of a
 * type, passing over some file-name namespaces when asked, stopping at the end marker, ending the
 * walk on a damaged list, clipping a copy at the record's end, and walking bare attribute bytes
 * that have no record header.
 */
#include <gtest/gtest.h>

#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"
#include "volume/Attribute.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

using test::FileNameAttr;
using test::PutU32;
using test::RecordBuilder;

// Every built record must pass ApplyUpdateSequence, so a fixup that fails shows up as a failed
// expectation here rather than as an attribute that is not found.
TDynamicCharArray FixedUp(const RecordBuilder& b) {
    TDynamicCharArray r = b.Build();
    EXPECT_TRUE(ApplyUpdateSequence(r));
    return r;
}

// In these built file-name attributes the namespace byte lies at offset 89; 0xEE marks a copy too
// short to hold it, and no case expects that value.
std::uint8_t NamespaceOf(const TDynamicCharArray& attr) { return attr.size() > 89 ? attr[89] : 0xEE; }

TEST(FindAttribute, FindsTheFirstOfAType) {
    RecordBuilder b;
    b.Add(test::StandardInformationAttr(1, 2)).Add(FileNameAttr(u"a", 1)).Add(test::ResidentDataAttr({1, 2, 3}));
    b.Add(test::ResidentDataAttr({9}));  // a later stream is never returned
    const TDynamicCharArray r = FixedUp(b);
    const TDynamicCharArray data = FindAttributeByType(r, layout::kTypeData, true);
    ASSERT_FALSE(data.empty());
    // The copy starts at the attribute's own header: type 0x80 at offset 0, the resident value
    // length at 16 (3 for {1, 2, 3}), and a size equal to the length field at offset 4.
    EXPECT_EQ(ReadU32(data, 0), 0x80u);
    EXPECT_EQ(ReadU32(data, 16), 3u);
    EXPECT_EQ(data.size(), ReadU32(data, 4));
    EXPECT_TRUE(FindAttributeByType(r, 0x40, false).empty());
}

// With skip set, namespaces 2 and 4 are passed over while 0 and 3 are kept. A record holding only
// a DOS name gives nothing rather than falling back to that name.
TEST(FindAttribute, DosNamesArePassedOverOnlyWhenAsked) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> namespaces;
        bool skip;
        int expected;  // namespace of the result, -1 for none
    } cases[] = {
        {"DOS then Win32, skipping", {2, 1}, true, 1},
        {"DOS then Win32, not skipping", {2, 1}, false, 2},
        {"DOS only", {2}, true, -1},
        {"Win32 and DOS", {3}, true, 3},
        {"POSIX", {0}, true, 0},
        {"unknown namespace 4", {4, 0}, true, 0},
    };
    for (const auto& c : cases) {
        RecordBuilder b;
        for (const auto ns : c.namespaces) b.Add(FileNameAttr(u"NAME", ns));
        const TDynamicCharArray found = FindAttributeByType(FixedUp(b), layout::kTypeFileName, c.skip);
        if (c.expected < 0) {
            EXPECT_TRUE(found.empty()) << c.name;
        } else {
            EXPECT_EQ(NamespaceOf(found), c.expected) << c.name;
        }
    }
    // The skip flag does not hide attributes of other types: standard information is still found
    // with skip set.
    RecordBuilder b;
    b.Add(test::StandardInformationAttr(1, 2));
    EXPECT_FALSE(FindAttributeByType(FixedUp(b), layout::kTypeStandardInformation, true).empty());
}

TEST(FindAttribute, AttributesAfterTheEndMarkerAreNotFound) {
    RecordBuilder b;
    b.Add(test::StandardInformationAttr(1, 2));
    TDynamicCharArray r = FixedUp(b);
    // Offset 20 holds where the first attribute starts, and its length sits 4 bytes in. Their sum
    // is where the end marker lies, so a data attribute copied 8 bytes further lies past a marker
    // that is left whole.
    const std::size_t end = ReadU16(r, 20) + ReadU32(r, ReadU16(r, 20) + 4);
    const TDynamicCharArray stale = test::ResidentDataAttr({1});
    std::copy(stale.begin(), stale.end(), r.begin() + static_cast<std::ptrdiff_t>(end + 8));
    EXPECT_TRUE(FindAttributeByType(r, layout::kTypeData, false).empty());
}

// The record holds no data attribute, so each case passes only if the walk ends. That includes a
// length that leads back to the start, where first + (0x10000 - first) is zero in 16 bits.
TEST(FindAttribute, DamagedListsEndTheWalk) {
    RecordBuilder b;
    b.Add(test::StandardInformationAttr(1, 2)).Add(FileNameAttr(u"x", 1));
    const TDynamicCharArray good = FixedUp(b);
    const std::size_t first = ReadU16(good, 20);
    const auto patched = [&](std::size_t at, std::uint32_t value) {
        TDynamicCharArray r = good;
        PutU32(r, at, value);
        return r;
    };
    const struct {
        const char* name;
        TDynamicCharArray record;
    } cases[] = {
        {"zero length", patched(first + 4, 0)},
        {"length 0x10000 (zero in its low 16 bits)", patched(first + 4, 0x10000)},
        {"first attribute beyond the record", [&] { auto r = good; test::PutU16(r, 20, 0xFFF0); return r; }()},
        {"header crossing the end", [&] { auto r = good; test::PutU16(r, 20, 1022); return r; }()},
        {"length wrapping back to the start", patched(first + 4, 0x10000 - first)},
        {"no end marker", [&] { auto r = good; r.resize(first + 72); return r; }()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FindAttributeByType(c.record, layout::kTypeData, false).empty()) << c.name;
    }
}

// A length of 0x7FFF0040 claims far more than the record holds, so the copy stops at the record's
// end: r.size() - first bytes.
TEST(FindAttribute, ACopyEndsAtTheRecordEnd) {
    RecordBuilder b;
    b.Add(test::ResidentDataAttr({1, 2, 3}));
    TDynamicCharArray r = FixedUp(b);
    const std::size_t first = ReadU16(r, 20);
    PutU32(r, first + 4, 0x7FFF0000 | 0x40);  // claims far more than the record holds
    const TDynamicCharArray found = FindAttributeByType(r, layout::kTypeData, false);
    EXPECT_EQ(found.size(), r.size() - first);
}

// Without a record signature the walk starts at offset 0: standard information, then the data
// attribute, then the 0xFFFFFFFF marker. The result equals the data attribute byte for byte.
TEST(FindAttribute, BytesWithoutSignatureAreWalkedFromZero) {
    const TDynamicCharArray run = test::ResidentDataAttr({5});
    TDynamicCharArray bytes = test::StandardInformationAttr(1, 2);
    bytes.insert(bytes.end(), run.begin(), run.end());
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(FindAttributeByType(bytes, layout::kTypeData, false), run);
}

}  // namespace
}  // namespace brevinor
