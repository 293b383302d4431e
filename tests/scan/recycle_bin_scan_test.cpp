// The recycle bins of the recyclebin fixture (tests/fixtures/make-recyclebin.sh) joined to
// rows: a $R file listed before its deleted $I file still gets its original name, files
// under a $R folder get the folder's original path, XP's Dc files their INFO2 entry's, and
// the files still in the bins (and under a $R folder still there) are listed last, marked live.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scan/RecycleBinScan.h"
#include "tests/support/FaultyVolume.h"
#include "tests/support/Fixtures.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

constexpr const char* kBin = "\\$Recycle.Bin\\S-1-5-21-1000-1001";

FoundFile Row(std::uint64_t record, std::string folder, std::string name) {
    FoundFile f;
    f.recordNumber = record;
    f.folder = std::move(folder);
    f.folderComplete = true;
    f.name = std::move(name);
    return f;
}

class CollectedDamage final : public DamageSink {
public:
    void Damage(const Error& error) override { errors.push_back(error); }
    std::vector<Error> errors;
};

TEST(RecycleBinScan, BinFilesComeOutUnderTheirOriginalNamesAndTheLiveOnesLast) {
    if (!std::filesystem::exists(test::FixtureImage("recyclebin"))) GTEST_FAIL() << test::MissingFixture("recyclebin");
    OpenOutcome opened = OpenVolumeForScan(test::FixtureImage("recyclebin"));
    ASSERT_TRUE(opened.opened);
    Result<MftInfo> mft = ReadMftOwnRecord(*opened.opened->volume, opened.opened->geometry);
    ASSERT_TRUE(mft);
    std::vector<FoundFile> out;
    CollectedDamage damage;
    RecycleBinJoin join(*opened.opened->volume, opened.opened->geometry, *mft, &damage,
                        [&](const FoundFile& f) { out.push_back(f); });
    ASSERT_TRUE(join.HasBin());

    const std::string xp = "\\RECYCLER\\S-1-5-21-1000-1001";
    // The records' numbers as the fixture has them (recyclebin.fls.txt).
    join.Add(Row(69, kBin, "$RAB12CD.txt"));
    join.Add(Row(70, kBin, "$IAB12CD.txt"));
    join.Add(Row(73, std::string(kBin) + "\\$RJK56LM", "a.jpg"));
    join.Add(Row(75, kBin, "$IJK56LM"));
    join.Add(Row(50, "\\docs", "other.txt"));
    FoundFile timed = Row(78, xp, "Dc1.txt");
    timed.deletionTime = 42;  // what the change journal said: kept
    join.Add(timed);
    join.Add(Row(79, xp, "Dc9.txt"));  // no INFO2 entry
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "other.txt");
    join.Finish();

    std::map<std::string, const FoundFile*> byPath;
    for (const FoundFile& f : out) byPath[f.folder + "|" + f.name] = &f;
    const auto at = [&](const std::string& key) -> const FoundFile& {
        const auto found = byPath.find(key);
        if (found == byPath.end()) {
            ADD_FAILURE() << "no row " << key;
            static const FoundFile none;
            return none;
        }
        return *found->second;
    };
    const auto expected = test::ReadFixtureTable("recyclebin.expected.tsv");
    ASSERT_EQ(expected.size(), 7u);
    const std::uint64_t t0 = std::stoull(expected[0].at(3)) - 1;
    EXPECT_EQ(at("\\Users\\ann|notes.txt").deletionTime, t0 + 1);
    EXPECT_TRUE(at("\\Users\\ann|notes.txt").fromRecycleBin);
    EXPECT_FALSE(at("\\Users\\ann|notes.txt").live);
    EXPECT_EQ(at(std::string(kBin) + "|$IAB12CD.txt").fromRecycleBin, false);
    EXPECT_EQ(at("\\Users\\ann\\Photos|a.jpg").deletionTime, t0 + 3);
    EXPECT_EQ(at("\\Documents and Settings\\bob|old.txt").deletionTime, 42u);
    EXPECT_FALSE(at(xp + "|Dc9.txt").fromRecycleBin);

    // Still in the bin: the $I file's path; and the one whose $I file is damaged, its own.
    const FoundFile& live = at("\\Users\\ann\\Reports|q1 report.docx");
    EXPECT_TRUE(live.live);
    EXPECT_TRUE(live.fromRecycleBin);
    EXPECT_EQ(live.size, std::stoull(expected[1].at(2)));
    EXPECT_EQ(live.deletionTime, t0 + 2);
    EXPECT_NE(live.location, 0u);
    EXPECT_TRUE(at(std::string(kBin) + "|$RBADLEN.txt").live);
    // Under a $R folder still in the bin, a folder down too: the folder's original path.
    const FoundFile& nested = at("\\Users\\ann\\Music\\old|d.txt");
    EXPECT_TRUE(nested.live);
    EXPECT_TRUE(nested.fromRecycleBin);
    EXPECT_EQ(nested.size, std::stoull(expected[6].at(2)));
    EXPECT_EQ(nested.deletionTime, t0 + 7);
    EXPECT_TRUE(at("\\Users\\ann\\Music|c.mp3").live);
    EXPECT_EQ(out.back().live, true);

    EXPECT_EQ(join.Outcome().liveRows, 4u);
    EXPECT_EQ(join.Outcome().renamedRows, 3u);
    EXPECT_EQ(join.Outcome().damagedInfoFiles, 1u);
    ASSERT_EQ(damage.errors.size(), 1u);
    EXPECT_EQ(damage.errors[0].what, "recycle bin $I file: path length");
}

// With a deep scan a deleted $I file may come from a record carved outside the live MFT:
// here the fixture's $IAB12CD.txt record copied to free space and wiped where it was.
TEST(RecycleBinScan, ACarvedInfoRecordNamesItsBinFile) {
    if (!std::filesystem::exists(test::FixtureImage("recyclebin"))) GTEST_FAIL() << test::MissingFixture("recyclebin");
    OpenOutcome opened = OpenVolumeForScan(test::FixtureImage("recyclebin"));
    ASSERT_TRUE(opened.opened);
    const VolumeGeometry geometry = opened.opened->geometry;
    Result<MftInfo> mft = ReadMftOwnRecord(*opened.opened->volume, geometry);
    ASSERT_TRUE(mft);
    TDynamicCharArray image = test::ReadWholeFile(test::FixtureImage("recyclebin"));
    const std::uint64_t live = mft->map.RecordLocation(70, geometry.BytesPerFileRecord).value_or(0);
    const std::uint64_t carved = image.size() - (std::uint64_t{1} << 20);
    const std::size_t size = geometry.BytesPerFileRecord;
    ASSERT_NE(live, 0u);
    ASSERT_TRUE(std::all_of(image.begin() + carved, image.begin() + carved + size, [](auto b) { return b == 0; }));
    std::copy_n(image.begin() + live, size, image.begin() + carved);
    std::fill_n(image.begin() + live, size, 0);
    test::FaultyVolume volume(std::move(image));

    for (const RowSource source : {RowSource::Carved, RowSource::Index}) {
        SCOPED_TRACE(RowSourceKeyword(source));
        std::vector<FoundFile> out;
        RecycleBinJoin join(volume, geometry, *mft, nullptr, [&](const FoundFile& f) { out.push_back(f); });
        join.Add(Row(69, kBin, "$RAB12CD.txt"));
        FoundFile info = Row(70, kBin, "$IAB12CD.txt");
        info.source = source;
        info.location = carved;
        join.Add(info);
        join.Finish();
        // An index row has no record to read: its $R file keeps the name it has in the bin.
        const bool named = std::any_of(out.begin(), out.end(), [](const FoundFile& f) {
            return f.name == "notes.txt" && f.folder == "\\Users\\ann" && f.fromRecycleBin;
        });
        EXPECT_EQ(named, source == RowSource::Carved);
    }
}

}  // namespace
}  // namespace brevinor
