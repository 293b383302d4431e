// When the scan hands a listed file on: at once when its folders' records have been read,
// else as soon as they have (and every file after it waits too, so the order stays), and
// at the latest when the pass ends.
#include <gtest/gtest.h>

#include "scan/ListingCompletion.h"
#include "tests/support/RecordBuilder.h"
#include "tests/support/RecordingReporter.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

std::uint64_t Ref(std::uint64_t record, std::uint16_t sequence) { return (std::uint64_t{sequence} << 48) | record; }

TDynamicCharArray Record(std::uint16_t flags, std::uint64_t parent, const std::u16string& name) {
    test::RecordBuilder b;
    b.flags = flags;
    TDynamicCharArray fileName = test::FileNameAttr(name, 1);
    test::PutU64(fileName, 24, parent);
    b.Add(test::StandardInformationAttr(1, 2)).Add(std::move(fileName)).Add(test::ResidentDataAttr({'x'}));
    TDynamicCharArray r = b.Build();
    test::PutU16(r, 16, flags == 0 ? 2 : 1);
    EXPECT_TRUE(ApplyUpdateSequence(r).ok());
    return r;
}
TDynamicCharArray Folder(std::uint64_t parent, const std::u16string& name) { return Record(0x0003, parent, name); }

class ListingCompletionTest : public ::testing::Test {
protected:
    ListingCompletionTest() : volume_(TDynamicCharArray(65536, 0)) {
        geometry_.BytesPerFileRecord = 1024;
        geometry_.BytesPerCluster = 4096;
        completion_.emplace(volume_, map_, geometry_, 0, nullptr,
                            [this](const FoundFile& f) { handed_.push_back(f.folder + " " + f.name); });
        completion_->NoteRecord(5, Record(0x0003, Ref(5, 1), u"."));
    }
    // A deleted file at record n in the folder parent.
    void File(std::uint64_t n, std::uint64_t parent, const std::string& name) {
        const TDynamicCharArray record = Record(0, parent, std::u16string(name.begin(), name.end()));
        completion_->NoteRecord(n, record);
        FoundFile f;
        f.recordNumber = n;
        f.name = name;
        f.parent = FileReference::FromRaw(parent);
        completion_->Keep(f, record);
    }

    MemoryVolume volume_;
    MftMap map_;
    VolumeGeometry geometry_;
    test::RecordingReporter reporter_;
    std::vector<std::string> handed_;
    std::optional<ListingCompletion> completion_;
};

TEST_F(ListingCompletionTest, HandsFilesOnAsSoonAsTheirFoldersAreKnownAndInOrder) {
    completion_->NoteRecord(20, Folder(Ref(5, 1), u"Docs"));
    File(21, Ref(20, 1), "a.txt");
    EXPECT_EQ(handed_, std::vector<std::string>{"\\Docs a.txt"});  // at once
    File(22, Ref(30, 1), "b.txt");  // its folder comes later
    File(23, Ref(20, 1), "c.txt");  // known, but after b.txt
    completion_->NoteRecord(29, Folder(Ref(5, 1), u"Other"));
    EXPECT_EQ(handed_.size(), 1u);
    completion_->NoteRecord(30, Folder(Ref(5, 1), u"Later"));
    EXPECT_EQ(handed_, (std::vector<std::string>{"\\Docs a.txt", "\\Later b.txt", "\\Docs c.txt"}));

    // A folder record that is never noted (unreadable): known to be unknown once the pass
    // has gone past it.
    File(31, Ref(40, 1), "d.txt");
    EXPECT_EQ(handed_.size(), 3u);
    completion_->NoteRecord(41, Folder(Ref(5, 1), u"Past"));
    EXPECT_EQ(handed_.back(), "? d.txt");

    // A loop waits for the end of the pass, where it is cut.
    File(42, Ref(43, 1), "e.txt");
    completion_->NoteRecord(43, Folder(Ref(44, 1), u"Loop A"));
    completion_->NoteRecord(44, Folder(Ref(43, 1), u"Loop B"));
    File(45, Ref(5, 1), "f.txt");
    EXPECT_EQ(handed_.size(), 4u);
    completion_->Finish();
    EXPECT_EQ(handed_, (std::vector<std::string>{"\\Docs a.txt", "\\Later b.txt", "\\Docs c.txt", "? d.txt",
                                                 "?\\Loop B\\Loop A e.txt", "\\ f.txt"}));
}

TEST_F(ListingCompletionTest, ManyWaitingFilesAcrossBlocks) {
    // More waiting files than a block holds, with long names across name blocks.
    const std::string longName(245, 'n');  // names of up to 250 characters: three name blocks
    for (std::uint64_t n = 100; n < 100 + 10000; ++n) File(n, Ref(20000, 1), std::to_string(n) + longName);
    EXPECT_TRUE(handed_.empty());
    completion_->NoteRecord(20000, Folder(Ref(5, 1), u"Far"));
    ASSERT_EQ(handed_.size(), 10000u);
    EXPECT_EQ(handed_.front(), "\\Far 100" + longName);
    EXPECT_EQ(handed_.back(), "\\Far 10099" + longName);
    File(20001, Ref(20000, 1), "after.txt");
    EXPECT_EQ(handed_.back(), "\\Far after.txt");
}

}  // namespace
}  // namespace brevinor
