#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/IndexBlockBuilder.h"
#include "tests/support/RecordBuilder.h"
#include "volume/IndexRecord.h"

namespace brevinor {
namespace {

using test::IndexBlockBuilder;
using test::IndexEntryBytes;
using test::IndexEntryFields;
using test::PutU16;
using test::PutU32;

IndexEntryFields EntryFor(std::uint64_t record, std::u16string name, std::uint16_t sequence = 1) {
    IndexEntryFields entry;
    entry.record = record;
    entry.sequence = sequence;
    entry.parentRecord = 40;
    entry.parentSequence = 2;
    entry.name = std::move(name);
    return entry;
}

std::vector<std::string> Names(const IndexNode& node, bool inSlack) {
    std::vector<std::string> names;
    for (const IndexEntry& e : node.entries) {
        if (e.inSlack == inSlack) names.push_back(e.name);
    }
    return names;
}

// Two live entries and, past the used size, an old one.
IndexBlockBuilder Sample() {
    IndexBlockBuilder b;
    b.entries = {IndexEntryBytes(EntryFor(100, u"alpha.txt")), IndexEntryBytes(EntryFor(101, u"beta.txt"))};
    IndexEntryFields old = EntryFor(77, u"Grüße – old report.docx", 3);
    old.realSize = 987654;
    old.allocatedSize = 991232;
    old.attributes = 0x2020;
    b.slack = {{0x400, IndexEntryBytes(old)}};
    return b;
}

TEST(IndexBlock, GivesLiveEntriesThenThoseOfTheSlackWithEveryField) {
    TDynamicCharArray block = Sample().Build();
    block.resize(block.size() + 100, 0xEE);  // bytes past the block are not its own
    const Result<IndexNode> node = ParseIndexBlock(block);
    ASSERT_TRUE(node) << node.error().Message();
    EXPECT_FALSE(node->damage);
    EXPECT_TRUE(node->tornBlocks.empty());
    EXPECT_EQ(Names(*node, false), (std::vector<std::string>{"alpha.txt", "beta.txt"}));
    ASSERT_EQ(Names(*node, true), (std::vector<std::string>{"Grüße – old report.docx"}));
    const IndexEntry& old = node->entries[2];
    EXPECT_EQ(old.file, (FileReference{77, 3}));
    EXPECT_EQ(old.parent, (FileReference{40, 2}));
    EXPECT_EQ(old.offset, 0x400u);
    EXPECT_EQ(old.nameSpace, 1);
    EXPECT_EQ(old.creationTime, test::IndexTime(1));
    EXPECT_EQ(old.changeTime, test::IndexTime(2));
    EXPECT_EQ(old.mftChangeTime, test::IndexTime(3));
    EXPECT_EQ(old.accessTime, test::IndexTime(4));
    EXPECT_EQ(old.realSize, 987654u);
    EXPECT_EQ(old.allocatedSize, 991232u);
    EXPECT_EQ(old.attributes, 0x2020u);
    EXPECT_FALSE(old.IsFolder());
    EXPECT_EQ(node->entries[0].offset, test::kBuiltEntriesStart);

    // The same bytes, left as they were, through the entry point for blocks in free space.
    const TDynamicCharArray onDisk = Sample().Build();
    const Result<IndexNode> found = FindIndexEntriesInBlock(onDisk);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entries.size(), 3u);
    EXPECT_EQ(onDisk, Sample().Build());
}

// Blocks that are not index blocks at all: an error, and nothing read past the bytes.
TEST(IndexBlock, RejectsBlocksWhoseHeaderDoesNotHold) {
    struct Case {
        const char* what;
        void (*damage)(TDynamicCharArray&);
    };
    const Case cases[] = {
        {"not INDX", [](TDynamicCharArray& b) { b[0] = 'F'; }},
        {"sequence array past the bytes", [](TDynamicCharArray& b) { PutU16(b, 4, 4090); }},
        {"entries offset below the node header", [](TDynamicCharArray& b) { PutU32(b, 24, 8); }},
        {"entries offset past the used size", [](TDynamicCharArray& b) { PutU32(b, 24, 0x800); }},
        {"used size above the allocated size", [](TDynamicCharArray& b) { PutU32(b, 28, 4096); }},
        {"allocated size past the block", [](TDynamicCharArray& b) { PutU32(b, 32, 4096); }},
    };
    for (const Case& c : cases) {
        TDynamicCharArray block = Sample().Build();
        c.damage(block);
        EXPECT_FALSE(ParseIndexBlock(block)) << c.what;
    }
    EXPECT_FALSE(ParseIndexBlock(MutableByteView{})) << "no bytes";
}

// Damage among the live entries stops their walk where it is, keeps what came before, and
// the search goes on past it: the old entry in the slack is still found.
TEST(IndexBlock, DamagedLiveEntryStopsTheWalkAndTheSearchGoesOn) {
    struct Case {
        const char* what;
        std::size_t field;  // offset in the second entry
        std::uint16_t value;
        const char* error;
        bool keyIntact;  // the entry's key is still found, without its reference
    };
    const Case cases[] = {
        {"zero-length entry", 8, 0, "index entry length", true},
        {"length not a multiple of 8", 8, 0x62, "index entry length", true},
        {"length past the used size", 8, 0x800, "index entry length", true},
        {"key longer than the entry", 10, 0x200, "index entry key length", true},
        {"key too short for a file name", 10, 20, "index entry key length", true},
        {"name longer than the key", 16 + 64, 200, "index entry name length", false},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> offsets;
        const IndexBlockBuilder b = Sample();
        b.BuildPlain(&offsets);
        TDynamicCharArray block = b.Build();
        const std::size_t at = offsets[1] + c.field;
        if (c.field == 16 + 64) {
            block[at] = static_cast<std::uint8_t>(c.value);
        } else {
            PutU16(block, at, c.value);
        }
        const Result<IndexNode> node = ParseIndexBlock(block);
        ASSERT_TRUE(node) << c.what;
        ASSERT_TRUE(node->damage) << c.what;
        EXPECT_EQ(node->damage->what, c.error) << c.what;
        std::vector<std::string> live{"alpha.txt"};
        if (c.keyIntact) live.push_back("beta.txt");
        EXPECT_EQ(Names(*node, false), live) << c.what;
        EXPECT_TRUE(node->entries[0].referenceKnown) << c.what;
        if (c.keyIntact) {
            EXPECT_FALSE(node->entries[1].referenceKnown) << c.what;
            EXPECT_EQ(node->entries[1].file, FileReference{}) << c.what;
            EXPECT_EQ(node->entries[1].offset, offsets[1]) << c.what;
        }
        EXPECT_EQ(Names(*node, true), (std::vector<std::string>{"Grüße – old report.docx"})) << c.what;
    }
}

// A sector whose end does not carry the update sequence number may hold bytes of another
// write: the entries that touch it are left out, the others kept, and the sector is named.
TEST(IndexBlock, TornSectorDropsOnlyTheEntriesInIt) {
    TDynamicCharArray block = Sample().Build();
    block[0x5FE] ^= 0xFF;  // the end of sector 3, which holds the old entry at 0x400
    const Result<IndexNode> node = ParseIndexBlock(block);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->tornBlocks, (std::vector<std::size_t>{3}));
    EXPECT_EQ(Names(*node, false), (std::vector<std::string>{"alpha.txt", "beta.txt"}));
    EXPECT_TRUE(Names(*node, true).empty());
}

// The slack search takes whole, plausible entries, and plausible keys whose header is lost;
// a half-overwritten one is passed over and the search finds the next.
TEST(IndexBlock, SlackSearchPassesOverWhatIsNotAWholeEntry) {
    // Whole: taken with its reference; KeyOnly: its header does not hold but its key does,
    // taken without the reference; No: passed over.
    enum class Kept { Whole, KeyOnly, No };
    struct Case {
        const char* what;
        void (*damage)(TDynamicCharArray& entry);
        Kept kept;
    };
    const Case cases[] = {
        {"intact", [](TDynamicCharArray&) {}, Kept::Whole},
        {"name half overwritten with zeros", [](TDynamicCharArray& e) { std::fill(e.begin() + 90, e.end(), 0); }, Kept::No},
        {"head and key overwritten", [](TDynamicCharArray& e) { std::fill(e.begin(), e.begin() + 40, 0x41); }, Kept::No},
        {"key length disagrees with the name", [](TDynamicCharArray& e) { PutU16(e, 10, 100); }, Kept::KeyOnly},
        {"entry length disagrees with the key", [](TDynamicCharArray& e) { PutU16(e, 8, 0x200); }, Kept::KeyOnly},
        {"marked last", [](TDynamicCharArray& e) { PutU16(e, 12, 2); }, Kept::KeyOnly},
        {"reference 0", [](TDynamicCharArray& e) { test::PutU64(e, 0, 0); }, Kept::KeyOnly},
        {"time of no era", [](TDynamicCharArray& e) { test::PutU64(e, 16 + 8, 12345); }, Kept::No},
        {"parent below the root", [](TDynamicCharArray& e) { test::PutU64(e, 16, 3); }, Kept::No},
        {"slash in the name", [](TDynamicCharArray& e) { PutU16(e, 16 + 66, u'/'); }, Kept::No},
        {"namespace past 3", [](TDynamicCharArray& e) { e[16 + 65] = 4; }, Kept::No},
    };
    for (const Case& c : cases) {
        IndexBlockBuilder b = Sample();
        TDynamicCharArray broken = IndexEntryBytes(EntryFor(90, u"half-overwritten name.bin"));
        c.damage(broken);
        // The damaged entry, then right after it a good one.
        b.slack = {{0x300, broken}, {0x300 + broken.size(), IndexEntryBytes(EntryFor(91, u"next.bin"))}};
        TDynamicCharArray block = b.Build();
        const Result<IndexNode> node = ParseIndexBlock(block);
        ASSERT_TRUE(node) << c.what;
        std::vector<std::string> expected;
        if (c.kept != Kept::No) expected.push_back("half-overwritten name.bin");
        expected.push_back("next.bin");
        EXPECT_EQ(Names(*node, true), expected) << c.what;
        if (c.kept != Kept::No) {
            EXPECT_EQ(node->entries[2].referenceKnown, c.kept == Kept::Whole) << c.what;
        }
    }
}

// Removing the last entry of a node moves the last-entry mark onto its head: its key, right
// past the used size, is still found, without the file's reference.
TEST(IndexBlock, KeyWhoseHeaderTheLastEntryMarkOverwroteIsFound) {
    std::vector<std::size_t> offsets;
    IndexBlockBuilder b = Sample();
    TDynamicCharArray plain = b.BuildPlain(&offsets);
    const std::size_t usedEnd = offsets[1] + b.entries[1].size() + 16;
    const TDynamicCharArray removed = IndexEntryBytes(EntryFor(120, u"removed last.txt", 4));
    b.slack = {{usedEnd - 16, removed}};
    // The mark (16 bytes at usedEnd - 16) overwrote the removed entry's header.
    const TDynamicCharArray last = test::LastIndexEntryBytes();
    b.slack.push_back({usedEnd - 16, last});
    TDynamicCharArray block = b.Build();
    const Result<IndexNode> node = ParseIndexBlock(block);
    ASSERT_TRUE(node);
    ASSERT_EQ(Names(*node, true), (std::vector<std::string>{"removed last.txt"}));
    const IndexEntry& e = node->entries[2];
    EXPECT_FALSE(e.referenceKnown);
    EXPECT_EQ(e.file, FileReference{});
    EXPECT_EQ(e.parent, (FileReference{40, 2}));
    EXPECT_EQ(e.realSize, 1234u);
    EXPECT_EQ(e.offset, usedEnd - 16);
    EXPECT_EQ(node->entries[0].offset, offsets[0]);
    (void)plain;
}

TEST(IndexBlock, SlackEntryCutByTheAllocatedSizeIsNotTaken) {
    IndexBlockBuilder b = Sample();
    const TDynamicCharArray tail = IndexEntryBytes(EntryFor(92, u"cut at the end of the block.dat"));
    b.slack = {{4096 - 64, TDynamicCharArray(tail.begin(), tail.begin() + 64)}};
    TDynamicCharArray block = b.Build();
    const Result<IndexNode> node = ParseIndexBlock(block);
    ASSERT_TRUE(node);
    EXPECT_TRUE(Names(*node, true).empty());
}

TEST(IndexBlock, FolderGivenSlackEntriesOfAnotherParentAreNotTaken) {
    IndexParseOptions options;
    options.parentRecord = 40;
    TDynamicCharArray block = Sample().Build();
    ASSERT_EQ(Names(*FindIndexEntriesInBlock(block, options), true).size(), 1u);
    options.parentRecord = 41;
    const Result<IndexNode> node = FindIndexEntriesInBlock(block, options);
    ASSERT_TRUE(node);
    EXPECT_TRUE(Names(*node, true).empty());
    EXPECT_EQ(Names(*node, false).size(), 2u) << "the live entries are the folder's whatever they say";
}

// In a node with sub-nodes (a large folder's upper levels) every entry carries its
// sub-node's VCN after its key: such entries are read whole, live and in the slack, and a
// folder's entry keeps its folder flag and reference (what names a folder whose record is
// gone). One whose length leaves no room for the VCN is damage.
TEST(IndexBlock, EntriesOfANodeWithSubNodesCarryTheirVcn) {
    const auto withVcn = [](TDynamicCharArray entry, bool roomForVcn) {
        PutU16(entry, 12, 0x01);
        if (roomForVcn) {
            const std::size_t length = entry.size();
            entry.resize(length + 8, 0);
            test::PutU64(entry, length, 7);
            PutU16(entry, 8, static_cast<std::uint16_t>(entry.size()));
        }
        return entry;
    };
    IndexEntryFields folder = EntryFor(130, u"Sub folder", 4);
    folder.attributes = 0x10000000;
    struct Case {
        const char* what;
        bool roomForVcn;
    };
    const Case cases[] = {{"room for the VCN", true}, {"no room for the VCN", false}};
    for (const Case& c : cases) {
        IndexBlockBuilder b;
        b.entries = {withVcn(IndexEntryBytes(EntryFor(100, u"alpha.txt")), true),
                     withVcn(IndexEntryBytes(folder), c.roomForVcn)};
        IndexEntryFields old = folder;
        old.name = u"old sub folder";
        b.slack = {{0x400, withVcn(IndexEntryBytes(old), c.roomForVcn)}};
        TDynamicCharArray block = b.Build();
        const Result<IndexNode> node = ParseIndexBlock(block);
        ASSERT_TRUE(node) << c.what;
        // Damage stops the live walk; the search past it finds the damaged entry's key.
        EXPECT_EQ(node->damage.has_value(), !c.roomForVcn) << c.what;
        EXPECT_EQ(Names(*node, false), (std::vector<std::string>{"alpha.txt", "Sub folder"})) << c.what;
        EXPECT_EQ(Names(*node, true), (std::vector<std::string>{"old sub folder"})) << c.what;
        for (const IndexEntry& e : node->entries) {
            if (e.name == "alpha.txt") continue;
            EXPECT_TRUE(e.IsFolder()) << c.what << ": " << e.name;
            // Without room for the VCN, an entry is only a key: its reference is not trusted.
            EXPECT_EQ(e.referenceKnown, c.roomForVcn) << c.what << ": " << e.name;
            if (e.referenceKnown) {
                EXPECT_EQ(e.file, (FileReference{130, 4})) << c.what;
            }
        }
    }
}

TEST(IndexRoot, GivesTheEntriesOfAFolderRoot) {
    // A root value: type 0x30, collation, block size, then the node header at 16.
    TDynamicCharArray value(32, 0);
    PutU32(value, 0, 0x30);
    PutU32(value, 8, 4096);
    const TDynamicCharArray one = IndexEntryBytes(EntryFor(100, u"only.txt"));
    value.insert(value.end(), one.begin(), one.end());
    const TDynamicCharArray last = test::LastIndexEntryBytes();
    value.insert(value.end(), last.begin(), last.end());
    PutU32(value, 16, 16);
    PutU32(value, 20, static_cast<std::uint32_t>(value.size() - 16));
    PutU32(value, 24, static_cast<std::uint32_t>(value.size() - 16));
    const Result<IndexNode> node = ParseIndexRoot(value);
    ASSERT_TRUE(node) << node.error().Message();
    EXPECT_EQ(Names(*node, false), (std::vector<std::string>{"only.txt"}));

    PutU32(value, 0, 0x80);
    EXPECT_FALSE(ParseIndexRoot(value)) << "not a file name index";
    EXPECT_FALSE(ParseIndexRoot(ByteView(value).first(10))) << "too short";
}

}  // namespace
}  // namespace brevinor
