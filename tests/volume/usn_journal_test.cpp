// The change journal's record walk: versions 2 and 3 read, version 4 stepped over, zero
// padding skipped to the next page, and damage passing over the rest of its page only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/UsnRecordBuilder.h"
#include "volume/UsnJournal.h"

namespace brevinor {
namespace {

using test::AppendUsnRecord;
using test::UsnRecordFields;

// This pair of reason bits is what IsDeletion is expected to accept below.
constexpr std::uint32_t kDeleted = usn::kReasonFileDelete | usn::kReasonClose;

// Collects every error the walk reports, in order.
class CollectedDamage final : public DamageSink {
public:
    void Damage(const Error& error) override { errors.push_back(error); }
    std::vector<Error> errors;
};

// `base` is the stream offset of the buffer's first byte, so streamOffset values and page
// boundaries are counted from it; the damaged-page count is read only after Next has returned
// nullopt.
std::vector<UsnRecord> WalkAll(const TDynamicCharArray& stream, std::uint64_t base, DamageSink* damage,
                               std::uint64_t* damagedPages = nullptr) {
    UsnRecordWalk walk(ByteView(stream.data(), stream.size()), base);
    std::vector<UsnRecord> out;
    while (std::optional<UsnRecord> r = walk.Next(damage)) out.push_back(*r);
    if (damagedPages) *damagedPages = walk.DamagedPages();
    return out;
}

// The version 2 and version 4 records are 80 bytes each, so the version 3 record starts at 160;
// attribute 0x10 marks a folder and 0x20 does not.
TEST(UsnJournal, ReadsVersionsTwoAndThreeAndStepsOverVersionFour) {
    TDynamicCharArray stream;
    AppendUsnRecord(stream, test::UsnRecordV2({{70, 3}, {5, 5}, 1111, kDeleted, 0x20, "report.txt"}));
    AppendUsnRecord(stream, test::UsnRecordV4({71, 1}));
    AppendUsnRecord(stream, test::UsnRecordV3({{0x123456789ABC, 0xFFFF}, {64, 2}, 2222, usn::kReasonFileCreate, 0x10, "old"}));
    const std::vector<UsnRecord> records = WalkAll(stream, 0, nullptr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].majorVersion, 2);
    EXPECT_EQ(records[0].file, (FileReference{70, 3}));
    EXPECT_EQ(records[0].parent, (FileReference{5, 5}));
    EXPECT_EQ(records[0].time, 1111u);
    EXPECT_EQ(records[0].name, "report.txt");
    EXPECT_TRUE(records[0].IsDeletion());
    EXPECT_FALSE(records[0].IsFolder());
    EXPECT_EQ(records[0].streamOffset, 0u);
    EXPECT_EQ(records[1].majorVersion, 3);
    EXPECT_EQ(records[1].file, (FileReference{0x123456789ABC, 0xFFFF}));
    EXPECT_EQ(records[1].parent, (FileReference{64, 2}));
    EXPECT_EQ(records[1].name, "old");
    EXPECT_TRUE(records[1].IsFolder());
    EXPECT_FALSE(records[1].IsDeletion());
    EXPECT_EQ(records[1].streamOffset, records[0].streamOffset + 80 + 80);

    // A pass that keeps only deletions names only them.
    UsnRecordWalk deletions(ByteView(stream.data(), stream.size()), 0);
    // Every record is still returned, but only deletions carry a name; the creation record comes
    // back with an empty name and its file reference intact.
    deletions.NameDeletionsOnly();
    EXPECT_EQ(deletions.Next(nullptr)->name, "report.txt");
    const std::optional<UsnRecord> created = deletions.Next(nullptr);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, "");
    EXPECT_EQ(created->file, (FileReference{0x123456789ABC, 0xFFFF}));
}

// Three zero pages lead, then 51 records fill page 3 to 16 bytes short of its end (4096 - 51 * 80
// = 16); those 16 zero bytes are skipped without damage, and the 96-byte version 3 record is read
// at 4 * 4096.
TEST(UsnJournal, ZeroPaddingAndSparseStretchesLeadToTheNextPage) {
    TDynamicCharArray stream(3 * usn::kPageSize, 0);  // a sparse head of three pages
    // 51 records of 80 bytes leave 16 bytes of page 3: too few for the next record.
    for (int i = 0; i < 51; ++i) {
        AppendUsnRecord(stream, test::UsnRecordV2({{80, 1}, {5, 5}, 1, usn::kReasonClose, 0, "filler.txt"}));
    }
    ASSERT_EQ(stream.size(), 4 * usn::kPageSize - 16);
    AppendUsnRecord(stream, test::UsnRecordV3({{81, 1}, {5, 5}, 2, kDeleted, 0, "next.txt"}));
    ASSERT_EQ(stream.size(), 4 * usn::kPageSize + 96);
    CollectedDamage damage;
    const std::vector<UsnRecord> records = WalkAll(stream, 0, &damage);
    ASSERT_EQ(records.size(), 52u);
    EXPECT_EQ(records.front().streamOffset, 3 * usn::kPageSize);
    EXPECT_EQ(records.back().name, "next.txt");
    EXPECT_EQ(records.back().streamOffset, 4 * usn::kPageSize);
    EXPECT_TRUE(damage.errors.empty());
}

// Each kind of damage passes over the rest of its page, is counted and named, and the
// record on the next page is still read.
TEST(UsnJournal, DamageLosesTheRestOfItsPageOnly) {
    struct Case {
        const char* what;
        std::size_t field;  // byte of the first record to overwrite
        std::uint32_t value;
        std::size_t width;
        const char* expectedWhat;
    };
    // Byte 0 is the 4-byte record length, 4 the major version and 58 the version 2 name offset;
    // offset 70 with the 18-byte name "first.txt" ends at 88, past the record's 80 bytes, and 12
    // lies inside the 60-byte fixed part.
    const Case cases[] = {
        {"unknown version", 4, 9, 2, "change journal record: version"},
        {"length not a multiple of 8", 0, 81, 4, "change journal record: length"},
        {"length past the page", 0, 8192, 4, "change journal record: length"},
        {"name past the record", 58, 70, 2, "change journal record: name"},
        {"name offset inside the fixed part", 58, 12, 2, "change journal record: name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDynamicCharArray stream;
        AppendUsnRecord(stream, test::UsnRecordV2({{90, 1}, {5, 5}, 1, kDeleted, 0, "first.txt"}));
        AppendUsnRecord(stream, test::UsnRecordV2({{91, 1}, {5, 5}, 2, kDeleted, 0, "lost.txt"}));
        // Padding puts the third record at the start of the next page, so after damage only the
        // second record, on the same page, is lost.
        stream.resize(usn::kPageSize, 0);
        AppendUsnRecord(stream, test::UsnRecordV2({{92, 1}, {5, 5}, 3, kDeleted, 0, "next-page.txt"}));
        for (std::size_t i = 0; i < c.width; ++i) stream[c.field + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        CollectedDamage damage;
        std::uint64_t pages = 0;
        // With base 2^20 the error's offset is the damaged record's stream offset, and the next
        // page's record is found at 2^20 + 4096.
        const std::vector<UsnRecord> records = WalkAll(stream, 1 << 20, &damage, &pages);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].name, "next-page.txt");
        EXPECT_EQ(records[0].streamOffset, (1u << 20) + usn::kPageSize);
        EXPECT_EQ(pages, 1u);
        ASSERT_EQ(damage.errors.size(), 1u);
        EXPECT_EQ(damage.errors[0].what, c.expectedWhat);
        EXPECT_EQ(damage.errors[0].offset, 1u << 20);
    }
}

TEST(UsnJournal, BytesEndingInsideARecordGiveDamageNotARead) {
    const TDynamicCharArray whole = test::UsnRecordV3({{93, 1}, {5, 5}, 1, kDeleted, 0, "cut.txt"});
    // Every cut that is a multiple of 8 and shorter than the 96-byte record is damage counted on
    // one page, and ParseUsnRecordAtStart rejects it too.
    for (std::size_t size = 8; size < whole.size(); size += 8) {
        const TDynamicCharArray cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        std::uint64_t pages = 0;
        EXPECT_TRUE(WalkAll(cut, 0, nullptr, &pages).empty()) << size;
        EXPECT_EQ(pages, 1u) << size;
        EXPECT_FALSE(ParseUsnRecordAtStart(ByteView(cut.data(), cut.size()))) << size;
    }
    const std::optional<UsnRecord> read = ParseUsnRecordAtStart(ByteView(whole.data(), whole.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "cut.txt");
}

// A stretch that starts in the middle of a page pages by the stream's offsets.
TEST(UsnJournal, PagesCountFromTheStreamsStart) {
    // Eight zero bytes placed at stream offset 4088 are the tail of page 0, so the record is found
    // at offset 4096 even though it begins only 8 bytes into the buffer.
    TDynamicCharArray stream(8, 0);  // the last 8 bytes of page 0: padding
    AppendUsnRecord(stream, test::UsnRecordV2({{94, 1}, {5, 5}, 1, kDeleted, 0, "x.txt"}));
    const std::vector<UsnRecord> records = WalkAll(stream, usn::kPageSize - 8, nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].streamOffset, usn::kPageSize);
}

}  // namespace
}  // namespace brevinor
