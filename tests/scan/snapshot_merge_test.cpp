// Which files of the shadow copies are listed: those the volume lost, each content once.
#include <gtest/gtest.h>

#include "scan/SnapshotMerge.h"

namespace brevinor {
namespace {

// Both change times get the same value, so size and changed alone set a file's content in these
// tests.
FoundFile File(std::uint64_t record, std::uint16_t sequence, std::string folder, std::string name,
               std::uint64_t size = 10, std::uint64_t changed = 1000) {
    FoundFile f;
    f.recordNumber = record;
    f.sequence = sequence;
    f.folder = std::move(folder);
    f.name = std::move(name);
    f.size = size;
    f.changeTime = changed;
    f.mftChangeTime = changed;
    return f;
}

TEST(SnapshotMerge, ListsWhatTheVolumeLostOncePerContent) {
    LiveFileSet live;
    live.Add(File(40, 1, "\\", "kept.txt"));
    live.Add(File(41, 3, "\\Docs", "report.doc"));
    SnapshotMerge merge(live);
    struct Case {
        FoundFile row;
        bool listed;
        const char* why;
    };
    // All cases go through one merge in order, so each result depends on what earlier Take calls
    // listed: the fourth row repeats the third and is passed over.
    const Case cases[] = {
        {File(40, 1, "\\", "renamed-since.txt"), false, "the same record is live (renamed)"},
        {File(52, 1, "\\Docs", "report.doc"), false, "a live file has its path"},
        {File(41, 2, "\\Old", "gone.txt"), true, "an earlier use of a live record"},
        {File(41, 2, "\\Old", "gone.txt"), false, "the same file in an older snapshot"},
        {File(41, 2, "\\Old", "gone.txt", 20, 900), true, "the same file with other content"},
        {File(77, 5, "\\Old", "gone.txt"), false, "another record at the same path with the same content"},
        {File(78, 1, "\\", "report.doc"), true, "the same name in another folder"},
    };
    // Take returns whether the row is listed.
    for (const Case& c : cases) EXPECT_EQ(merge.Take(c.row), c.listed) << c.why;
}

TEST(SnapshotMerge, APathKeyJoinsFolderAndName) {
    // Under the root folder "\\", the separator is not doubled.
    EXPECT_EQ(FilePathKey(File(1, 1, "\\", "a.txt")), "\\a.txt");
    EXPECT_EQ(FilePathKey(File(1, 1, "\\A\\B", "c")), "\\A\\B\\c");
}

}  // namespace
}  // namespace brevinor
