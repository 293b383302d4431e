// The scan of the real NTFS fixture images against their manifests: every deleted file
// listed once with its name and size, at the record's real location as The Sleuth Kit's
// istat of $MFT (NAME.istat0.txt), or ntfs-3g's ntfsinfo where istat cannot read the
// image, maps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/ScanWithLog.h"
#include "tests/support/Reported.h"
#include "scan/MftScanner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

struct Expected {
    std::string name;  // the last path component
    std::uint64_t size = 0;
    bool nameKnown = true;  // false for a hard link's other name
};

// Deleted non-directory entries of the manifest, by record number.
std::map<std::uint64_t, std::vector<Expected>> DeletedFiles(const std::string& fixture) {
    std::map<std::uint64_t, std::vector<Expected>> out;
    for (const test::ManifestEntry& e : test::ReadManifest(fixture)) {
        if (!e.deleted || e.kind == "directory") continue;
        const std::size_t slash = e.name.rfind('/');
        out[e.record].push_back(
            {slash == std::string::npos ? e.name : e.name.substr(slash + 1), e.size, e.kind != "lostname"});
    }
    return out;
}

// The clusters of $MFT's $DATA as ntfs-3g's ntfsinfo lists its runs (for images The
// Sleuth Kit cannot read, such as 2 MiB clusters).
std::vector<std::uint64_t> MftClustersFromNtfsInfo(const std::string& fixture) {
    std::ifstream in(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/" + fixture + ".ntfsinfo0.txt");
    std::vector<std::uint64_t> clusters;
    std::string line;
    bool inData = false;
    bool inRuns = false;
    while (std::getline(in, line)) {
        if (line.rfind("Dumping attribute", 0) == 0) {
            inData = line.rfind("Dumping attribute $DATA (0x80)", 0) == 0;
            inRuns = false;
            continue;
        }
        if (!inData) continue;
        if (line.find("Runlist:") != std::string::npos) {
            inRuns = true;
            continue;
        }
        if (!inRuns) continue;
        std::stringstream ss(line);
        std::string vcn, lcn, length;
        if (!(ss >> vcn >> lcn >> length)) continue;
        const bool onVolume = lcn.rfind("0x", 0) == 0;
        const std::uint64_t first = onVolume ? std::stoull(lcn, nullptr, 16) : 0;
        const std::uint64_t count = std::stoull(length, nullptr, 16);
        for (std::uint64_t i = 0; i < count; ++i) clusters.push_back(onVolume ? first + i : 0);
    }
    return clusters;
}

// The clusters of $MFT's $DATA as istat lists them (0 for a cluster not on the volume).
std::vector<std::uint64_t> MftClusters(const std::string& fixture) {
    std::ifstream in(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/" + fixture + ".istat0.txt");
    if (!in) return MftClustersFromNtfsInfo(fixture);
    std::vector<std::uint64_t> clusters;
    std::string line;
    bool inData = false;
    while (std::getline(in, line)) {
        if (line.rfind("Type: ", 0) == 0) {
            inData = line.rfind("Type: $DATA (128-", 0) == 0;
            continue;
        }
        if (!inData) continue;
        std::stringstream ss(line);
        std::uint64_t c = 0;
        while (ss >> c) clusters.push_back(c);
    }
    return clusters;
}

class FixtureScan : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureScan, ListsEveryDeletedFileAtItsRealLocation) {
    const std::string fixture = GetParam();
    const std::string image = test::FixtureImage(fixture);
    if (!std::filesystem::exists(image)) FAIL() << test::MissingFixture(fixture);

    test::RecordingReporter reporter;
    OpenOutcome opened = app::OpenAndReport(image, reporter);
    ASSERT_TRUE(opened.opened);
    std::vector<FoundFile> found;
    ScanCallbacks callbacks;
    callbacks.onFound = [&](const FoundFile& f) { found.push_back(f); };
    const auto outcome = test::ScanWithLog(*opened.opened, reporter, ScanOptions{}, callbacks);
    ASSERT_TRUE(outcome.pastMftRecord);
    EXPECT_EQ(outcome.rowsListed, found.size());
    EXPECT_EQ(reporter.Messages().back(),
              "All File Records Analyzed (" + std::to_string(opened.opened->geometry.RecordCount) + ")");

    const auto expected = DeletedFiles(fixture);
    ASSERT_FALSE(expected.empty());
    const std::vector<std::uint64_t> clusters = MftClusters(fixture);
    ASSERT_FALSE(clusters.empty());
    const std::uint64_t clusterSize = opened.opened->geometry.BytesPerCluster;
    const std::uint64_t recordSize = opened.opened->geometry.BytesPerFileRecord;

    std::set<std::uint64_t> listed;
    for (const FoundFile& f : found) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(listed.insert(f.recordNumber).second) << "listed twice";
        const auto it = expected.find(f.recordNumber);
        ASSERT_NE(it, expected.end()) << "record " << f.recordNumber << " is not a deleted file of the manifest";
        bool nameMatches = false;
        for (const Expected& e : it->second) {
            EXPECT_EQ(f.size, e.size);
            nameMatches = nameMatches || !e.nameKnown || e.name == f.name;
        }
        EXPECT_TRUE(nameMatches);
        const std::uint64_t mftByte = f.recordNumber * recordSize;
        ASSERT_LT(mftByte / clusterSize, clusters.size());
        const std::uint64_t cluster = clusters[mftByte / clusterSize];
        ASSERT_NE(cluster, 0u);
        EXPECT_EQ(f.location, cluster * clusterSize + mftByte % clusterSize);
        EXPECT_NE(f.creationTime, 0u);
        EXPECT_NE(f.changeTime, 0u);
    }
    for (const auto& [record, names] : expected) EXPECT_TRUE(listed.count(record)) << names.front().name;
}

INSTANTIATE_TEST_SUITE_P(Images, FixtureScan,
                         ::testing::Values("sample", "c512", "c64k", "c2m", "s4096", "fragmft", "nolabel"));

}  // namespace
}  // namespace brevinor
