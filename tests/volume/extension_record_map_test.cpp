// Extension records found by the base record they name: which belong to the file, and
// that none is taken twice.
#include <gtest/gtest.h>

#include "platform/Volume.h"
#include "tests/support/RecordBuilder.h"
#include "volume/ExtensionRecordMap.h"
#include "volume/FileRecord.h"
#include "volume/FileReference.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

// The base record is gathered as record 40. Every record is noted at its index times kRecordSize.
constexpr std::uint64_t kBase = 40;
constexpr std::uint32_t kRecordSize = 1024;

// The base reference keeps the sequence in its top 16 bits and the record number in the low 48. An
// empty FileReference leaves it zero, which marks a base record that Note does not keep.
TDynamicCharArray Record(std::uint16_t flags, std::uint16_t sequence, FileReference base, TDynamicCharArray attribute) {
    test::RecordBuilder builder;
    builder.flags = flags;
    builder.Add(std::move(attribute));
    TDynamicCharArray bytes = builder.Build();
    test::PutU16(bytes, layout::kRecordSequenceNumber, sequence);
    test::PutU64(bytes, layout::kRecordBaseReference, (std::uint64_t{base.sequence} << 48) | base.record);
    return bytes;
}

TDynamicCharArray Data(const char* text) {
    const std::string s(text);
    return test::ResidentDataAttr(TDynamicCharArray(s.begin(), s.end()));
}

// A volume of records one after the other: the base record first, then the others.
struct Volume {
    std::vector<TDynamicCharArray> records;
    // Records are laid end to end, so a record's index times kRecordSize is where the map was told
    // to find it.
    MemoryVolume Make() const {
        TDynamicCharArray bytes;
        for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
        return MemoryVolume(std::move(bytes));
    }
};

// Builds a base record and then the given extensions, notes each fixed-up copy at its location,
// and calls Finish before any lookup. It then gathers the base's own attributes and returns how
// many extension records AddExtensionRecordsByBase added. Out, when given, receives the gathered
// file.
std::size_t Added(std::uint16_t baseFlags, std::uint16_t baseSequence, const std::vector<TDynamicCharArray>& extensions,
                  FileAttributes* out = nullptr) {
    Volume v;
    v.records.push_back(Record(baseFlags, baseSequence, {}, test::StandardInformationAttr(1, 2)));
    for (const auto& e : extensions) v.records.push_back(e);
    MemoryVolume volume = v.Make();
    ExtensionRecordMap map;
    for (std::size_t i = 0; i < v.records.size(); ++i) {
        TDynamicCharArray fixed = v.records[i];
        EXPECT_TRUE(ApplyUpdateSequence(fixed, "FILE"));
        map.Note(fixed, i * kRecordSize);
    }
    map.Finish();
    TDynamicCharArray base = v.records.front();
    EXPECT_TRUE(ApplyUpdateSequence(base, "FILE"));
    FileAttributes file = GatherFileAttributes(base, kBase, nullptr, volume, 4096);
    const std::size_t added = AddExtensionRecordsByBase(file, kBase, baseSequence, map, volume);
    if (out != nullptr) *out = std::move(file);
    return added;
}

TEST(ExtensionRecordMap, AnExtensionRecordBelongsToTheBaseRecordItNamesUnderItsSequenceNumber) {
    struct Case {
        const char* what;
        std::uint16_t baseFlags;
        std::uint16_t baseSequence;
        FileReference named;
        bool belongs;
    };
    // With a deleted base of sequence 2, an extension naming sequence 1 or 2 belongs, but a base
    // at 3 rejects one naming 1. An in-use base accepts only its exact sequence, and a different
    // record number never matches. A match adds one record and one attribute after the base's
    // standard information.
    const Case cases[] = {
        {"deleted, freed once since", 0, 2, {kBase, 1}, true},
        {"deleted, the same sequence", 0, 2, {kBase, 2}, true},
        {"deleted, from an earlier life of the record", 0, 3, {kBase, 1}, false},
        {"in use, an older sequence", 1, 2, {kBase, 1}, false},
        {"in use, the same sequence", 1, 2, {kBase, 2}, true},
        {"another base record", 0, 2, {kBase + 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileAttributes file;
        EXPECT_EQ(Added(c.baseFlags, c.baseSequence, {Record(0, 2, c.named, Data("tail"))}, &file), c.belongs ? 1u : 0u);
        EXPECT_EQ(file.attributes.size(), c.belongs ? 2u : 1u);
    }
}

// The two identical tails count once, and the file-name record is still added, giving 2 added. The
// attributes keep the order data, then file name.
TEST(ExtensionRecordMap, TheSameExtentIsTakenOnce) {
    // Two copies of one extension record (a record and an older copy elsewhere), and one
    // with another attribute.
    const auto tail = Record(0, 2, {kBase, 1}, Data("tail"));
    const auto other = Record(0, 2, {kBase, 1}, test::FileNameAttr(u"found.bin", 1));
    FileAttributes file;
    EXPECT_EQ(Added(0, 2, {tail, tail, other}, &file), 2u);
    ASSERT_EQ(file.attributes.size(), 3u);
    EXPECT_EQ(file.attributes[1].Type(), layout::kTypeData);
    EXPECT_EQ(file.attributes[2].Type(), layout::kTypeFileName);
}

// Of returns a base's records in the order they were noted, here at 0 and 2 * 1024. The record
// with a zero base reference is not kept, so Of(0) is empty, as is Of(4), which no record named.
TEST(ExtensionRecordMap, RecordsNotedInAnyOrderAreFoundByTheirBase) {
    ExtensionRecordMap map;
    const std::uint64_t bases[] = {9, 3, 9, 5, 3};
    for (std::size_t i = 0; i < std::size(bases); ++i) {
        TDynamicCharArray r = Record(0, 1, {bases[i], 1}, Data("x"));
        ASSERT_TRUE(ApplyUpdateSequence(r, "FILE"));
        map.Note(r, i * kRecordSize);
    }
    TDynamicCharArray baseRecord = Record(0, 1, {}, Data("x"));
    ASSERT_TRUE(ApplyUpdateSequence(baseRecord, "FILE"));
    map.Note(baseRecord, 99 * kRecordSize);  // a base record: not noted
    map.Finish();
    const auto of9 = map.Of(9);
    ASSERT_EQ(of9.size(), 2u);
    EXPECT_EQ(of9[0].location, 0u);
    EXPECT_EQ(of9[1].location, 2 * kRecordSize);
    EXPECT_EQ(map.Of(3).size(), 2u);
    EXPECT_EQ(map.Of(5).size(), 1u);
    EXPECT_TRUE(map.Of(4).empty());
    EXPECT_TRUE(map.Of(0).empty());
}

}  // namespace
}  // namespace brevinor
