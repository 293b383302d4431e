// The compact store of listed files: rows come back as they went in, and its sort order
// is the result list's order of the same rows.
#include <gtest/gtest.h>

#include <numeric>

#include "scan/FoundFileStore.h"
#include "scan/ResultList.h"

namespace brevinor {
namespace {

FoundFile File(std::uint64_t record, std::uint64_t location, std::string name, std::string folder) {
    FoundFile f;
    f.recordNumber = record;
    f.location = location;
    f.name = std::move(name);
    f.folder = std::move(folder);
    f.size = record * 1000;
    f.creationTime = 116444736000000000ULL + record * 10'000'000ULL * 3600;
    f.changeTime = f.creationTime + 10'000'000ULL;
    f.mftChangeTime = f.changeTime + 1;
    f.accessTime = f.changeTime + 2;
    f.folderComplete = record % 2 == 0;
    f.condition = {record % 3 == 0 ? Condition::PartlyOverwritten : Condition::Intact,
                   static_cast<std::uint8_t>(record % 3 == 0 ? 40 : 0)};
    return f;
}

TEST(FoundFileStore, RowsComeBackAsAdded) {
    FoundFileStore store;
    const std::vector<FoundFile> files = {File(16, 0xC0004000, "a.txt", "\\Docs"), File(17, 0, "", "\\"),
                                          File(18, 0xC0004800, std::string(765, 'x'), "?\\Docs"),
                                          File(19, 0xC0004C00, "b\r\n.txt", "\\Docs")};
    for (const FoundFile& f : files) store.Add(f);
    store.Add(files[0], "a.txt:Zone.Identifier", 26);  // a named stream's row
    // Enough rows to fill several row blocks and name blocks.
    for (std::uint64_t r = 100; r < 200'100; ++r) store.Add(File(r, r * 1024, "file-" + std::to_string(r) + ".dat", "\\D" + std::to_string(r / 1000)));
    ASSERT_EQ(store.Size(), 5u + 200'000u);

    FoundFile back;
    for (std::size_t i = 0; i < files.size(); ++i) {
        store.Load(i, back);
        const FoundFile& f = files[i];
        EXPECT_EQ(back.recordNumber, f.recordNumber);
        EXPECT_EQ(back.location, f.location);
        EXPECT_EQ(back.name, f.name);
        EXPECT_EQ(back.size, f.size);
        EXPECT_EQ(back.creationTime, f.creationTime);
        EXPECT_EQ(back.changeTime, f.changeTime);
        EXPECT_EQ(back.mftChangeTime, f.mftChangeTime);
        EXPECT_EQ(back.accessTime, f.accessTime);
        EXPECT_EQ(back.folder, f.folder);
        EXPECT_EQ(back.folderComplete, f.folderComplete);
        EXPECT_EQ(back.condition, f.condition);
        EXPECT_TRUE(back.streams.empty());
    }
    store.Load(4, back);
    EXPECT_EQ(back.name, "a.txt:Zone.Identifier");
    EXPECT_EQ(back.size, 26u);
    EXPECT_EQ(back.location, 0xC0004000u);
    store.Load(store.Size() - 1, back);
    EXPECT_EQ(back.name, "file-200099.dat");
    EXPECT_EQ(back.folder, "\\D200");
    EXPECT_EQ(store.Name(200'004), "file-200099.dat");
    EXPECT_EQ(store.Folder(2), "?\\Docs");
}

TEST(FoundFileStore, SortOrderIsTheResultListOrder) {
    // Names that differ only in case, accents, or past the first twelve bytes; names that
    // are prefixes of others or hold "@"; equal names at different locations; an empty
    // name; two rows at location 0 with the same name, told apart only by their dates.
    const std::vector<std::string> names = {
        "Report 2024 final version.docx", "report 2024 final version.doc", "REPORT 2024 FINAL VERSION.DOCX",
        "Été.txt", "été.txt", "Ete.txt", "a", "a@b", "a@", "ab", "", "日本語.txt", "日本.txt", "Z",
        "report 2024 final", "same.bin", "same.bin", "ſ.txt", "x\r\ny"};
    FoundFileStore store;
    std::vector<ResultRow> rows;
    for (std::size_t i = 0; i < names.size(); ++i) {
        FoundFile f = File(16 + i, 0xC0000000ULL + 0x400ULL * ((i * 7) % names.size()), names[i], "\\");
        if (i == 15 || i == 16) f.location = 0;
        store.Add(f);
        rows.push_back(MakeResultRow(f));
    }
    for (const int column : {0, 1}) {
        const std::vector<std::size_t> expected = SortOrder(rows, column);
        const std::vector<std::uint32_t> got = store.SortOrder(column);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(rows[got[k]], rows[expected[k]]) << "column " << column << " position " << k;
        }
    }
    EXPECT_TRUE(FoundFileStore().SortOrder(1).empty());
}

}  // namespace
}  // namespace brevinor
