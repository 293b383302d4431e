// Folder paths and conditions on real images: the paths fixture against its manifest's
// folder column and its kinds, and every fixture's paths against The Sleuth Kit's
// `fls -r -d -p` (NAME.fls.txt), where an orphan under $OrphanFiles must be a path with the
// unknown-folder marker here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "tests/support/ScanWithLog.h"
#include "tests/support/Reported.h"
#include "scan/MftScanner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

std::map<std::uint64_t, FoundFile> ScanFixture(const std::string& fixture) {
    test::RecordingReporter reporter;
    OpenOutcome opened = app::OpenAndReport(test::FixtureImage(fixture), reporter);
    EXPECT_TRUE(opened.opened);
    std::map<std::uint64_t, FoundFile> found;
    if (!opened.opened) return found;
    ScanCallbacks callbacks;
    callbacks.onFound = [&](const FoundFile& f) { found[f.recordNumber] = f; };
    EXPECT_TRUE(test::ScanWithLog(*opened.opened, reporter, ScanOptions{}, callbacks).pastMftRecord);
    return found;
}

// The folder column (the seventh) of the paths manifest, by record, for deleted files.
std::map<std::uint64_t, std::pair<std::string, std::string>> ExpectedFolders() {
    std::map<std::uint64_t, std::pair<std::string, std::string>> out;  // record -> kind, folder
    for (const std::vector<std::string>& cells : test::ReadFixtureTable("paths.manifest.tsv")) {
        if (cells.size() == 7 && cells[3] == "1" && cells[6] != "-") out[std::stoull(cells[5])] = {cells[4], cells[6]};
    }
    return out;
}

TEST(FixturePaths, FoldersAndConditionsAsTheManifestSays) {
    if (!std::filesystem::exists(test::FixtureImage("paths"))) FAIL() << test::MissingFixture("paths");
    const auto found = ScanFixture("paths");
    const auto expected = ExpectedFolders();
    ASSERT_EQ(expected.size(), 11u);
    ASSERT_EQ(found.size(), expected.size());
    const std::map<std::string, std::string> conditions = {
        {"untouched", "Intact"}, {"halfreused", "Partly overwritten (50 %)"}, {"reused", "Overwritten"}};
    for (const auto& [record, want] : expected) {
        SCOPED_TRACE(std::to_string(record) + " " + want.second);
        ASSERT_TRUE(found.count(record));
        const FoundFile& f = found.at(record);
        EXPECT_EQ(f.folder, want.second);
        EXPECT_EQ(f.folderComplete, want.second.front() == '\\');
        // No orphan may show the folder of the file or folder that took its parent's record.
        EXPECT_EQ(f.folder.find("keep"), std::string::npos);
        const auto condition = conditions.find(want.first);
        EXPECT_EQ(ConditionText(f.condition), condition == conditions.end() ? "Intact" : condition->second);
    }
    // The bottom of the 9-level tree: more than 260 characters with its name.
    const auto deepest = std::max_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second.folder.size() < b.second.folder.size();
    });
    EXPECT_GT(deepest->second.folder.size() + 1 + deepest->second.name.size(), 260u);
    EXPECT_EQ(std::count(deepest->second.folder.begin(), deepest->second.folder.end(), '\\'), 9);
}

// "-/r * 110-128-2:\tOldDir/inside.txt": deleted regular files by record, with their path.
std::map<std::uint64_t, std::string> FlsDeletedFiles(const std::string& fixture) {
    std::ifstream in(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/" + fixture + ".fls.txt");
    std::map<std::uint64_t, std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (line.rfind("-/r * ", 0) != 0 || tab == std::string::npos) continue;
        const std::string path = line.substr(tab + 1);
        const std::string address = line.substr(6, tab - 7);
        if (address.find("-128-") == std::string::npos || path.find(':') != std::string::npos) continue;  // no streams
        out[std::stoull(address)] = path;
    }
    return out;
}

class FixturePathsAgainstFls : public ::testing::TestWithParam<std::string> {};

TEST_P(FixturePathsAgainstFls, EveryPathAsTheSleuthKitSeesIt) {
    const std::string fixture = GetParam();
    if (!std::filesystem::exists(test::FixtureImage(fixture))) FAIL() << test::MissingFixture(fixture);
    const auto fls = FlsDeletedFiles(fixture);
    const auto found = ScanFixture(fixture);
    std::size_t compared = 0;
    for (const auto& [record, f] : found) {
        const auto it = fls.find(record);
        if (it == fls.end() || f.name.find('\n') != std::string::npos) continue;  // fls shows a newline as ^
        SCOPED_TRACE(it->second);
        ++compared;
        std::string folder = it->second.substr(0, it->second.rfind('/') == std::string::npos ? 0 : it->second.rfind('/'));
        const std::string orphans = "$OrphanFiles";
        if (folder.rfind(orphans, 0) == 0) {
            // TSK hangs what it cannot place under $OrphanFiles; here the path starts with "?".
            EXPECT_FALSE(f.folderComplete);
            folder = "?" + folder.substr(orphans.size());
        } else {
            EXPECT_TRUE(f.folderComplete);
            folder = "/" + folder;
        }
        std::string ours = f.folder;
        for (char& c : ours) c = c == '\\' ? '/' : c;
        EXPECT_EQ(ours, folder);
    }
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, FixturePathsAgainstFls,
                         ::testing::Values("sample", "paths", "fragmft", "compressed", "c512", "s4096", "attrlist", "mftlist"));

}  // namespace
}  // namespace brevinor
