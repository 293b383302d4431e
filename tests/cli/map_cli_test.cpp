// --map: an image read with the ddrescue map file made with it. Maps are written here over
// the fixtures, with unread ranges across an MFT record, a file's runs and a partition
// boundary; what the map leaves unread is never listed as intact or recovered whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MapFile.h"

#include "tests/support/CliRunner.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::CliRun;
using test::RunCli;

struct Range {
    std::uint64_t offset;
    std::uint64_t length;
};

// The sample volume: 4 KiB clusters, the MFT at byte 16384 with 1 KiB records. deep.bin
// (record 111) lies in clusters 1854..1858; fragmented.bin (record 92) starts with clusters
// 504..507 (its bytes 67584..83967) and goes on at 512..515.
constexpr std::uint64_t kCluster = 4096;
constexpr std::uint64_t kMftStart = 16384;
constexpr std::uint64_t kNotesRecord = 96;
// mbr.img: the sample volume is partition 1, at 1 MiB; the logical partition 5 (the
// nolabel volume) starts at 10 MiB, inside the extended partition.
constexpr std::uint64_t kPartition1 = 1 << 20;
constexpr std::uint64_t kPartition5 = 10 << 20;

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// A map as ddrescue writes one after a rescue: the ranges bad ("-"), the rest finished.
std::string WriteMap(const std::string& path, std::uint64_t diskBytes, std::vector<Range> unread) {
    std::sort(unread.begin(), unread.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    std::ofstream out(path);
    out << "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n"
        << "0x00000000     +               1\n#      pos        size  status\n";
    char line[80];
    std::uint64_t at = 0;
    const auto block = [&](std::uint64_t from, std::uint64_t to, char status) {
        if (to <= from) return;
        std::snprintf(line, sizeof line, "0x%08llX  0x%08llX  %c\n", static_cast<unsigned long long>(from),
                      static_cast<unsigned long long>(to - from), status);
        out << line;
    };
    for (const Range& r : unread) {
        block(at, r.offset, '+');
        block(r.offset, r.offset + r.length, '-');
        at = r.offset + r.length;
    }
    block(at, diskBytes, '+');
    return path;
}

// The line of the scan's table that names file.
std::string RowOf(const std::string& table, const std::string& file) {
    const std::size_t at = table.find(file + "\n");
    if (at == std::string::npos) return "";
    return table.substr(table.rfind('\n', at) + 1, at - table.rfind('\n', at) - 1 + file.size());
}

class MapCli : public ::testing::Test {
protected:
    void SetUp() override {
        sample_ = test::FixtureImage("sample");
        disk_ = test::ContainerFixture("mbr.img");
        if (FileSize(sample_) == 0 || FileSize(disk_) == 0) GTEST_SKIP() << test::MissingFixture("sample");
        dir_ = test::MakeTempDir();
    }
    std::string sample_, disk_, dir_;
};

TEST_F(MapCli, UnreadBytesOfAFileMakeItsConditionAndItsRecoveryIncomplete) {
    struct Case {
        const char* name;
        bool onDisk;  // the map is of mbr.img, the volume its partition 1
        std::vector<Range> unread;
        const char* file;
        std::uint64_t record;
        const char* condition;
        const char* missing;  // the recovery's missing stream ranges
    };
    const Case cases[] = {
        {"one cluster of a run", false, {{1855 * kCluster, kCluster}}, "deep.bin", 111, "Unread on the image: 20 %",
         "4096+4096"},
        // The end of one run and the start of the next: one hole in the file, none of the
        // clusters between (another file's) counted.
        {"across two runs", false, {{507 * kCluster + 2048, 5 * kCluster - 1024}}, "fragmented.bin", 92,
         "Unread on the image: 1 %", "79872+3072"},
        {"whole file", false, {{1854 * kCluster, 5 * kCluster}}, "deep.bin", 111, "Unread on the image: 100 %",
         "0+20000"},
        // The map's offsets are the disk's: the partition's start is added.
        {"inside a partition", true, {{kPartition1 + 1855 * kCluster, kCluster}}, "deep.bin", 111,
         "Unread on the image: 20 %", "4096+4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = c.onDisk ? disk_ : sample_;
        const std::string volume = c.onDisk ? disk_ + "@1" : sample_;
        const std::string map = WriteMap(dir_ + "/" + c.name + ".map", FileSize(image), c.unread);
        const CliRun scan = RunCli({"scan", volume, "--map", map});
        EXPECT_EQ(scan.status, 0) << scan.err;
        EXPECT_NE(RowOf(scan.out, c.file).find(c.condition), std::string::npos) << scan.out;
        // Only that file: every other listed file is as it was.
        const CliRun unread = RunCli({"scan", volume, "--map", map, "--condition", "unread", "--format", "csv"});
        EXPECT_EQ(std::count(unread.out.begin(), unread.out.end(), '\n'), 2) << unread.out;

        const std::string out = dir_ + "/" + c.name + ".out";
        const CliRun recover = RunCli({"recover", volume, "--record", std::to_string(c.record), "-o", out, "--map", map});
        EXPECT_EQ(recover.status, 3) << recover.err;
        EXPECT_NE(recover.err.find(std::string("Missing byte ranges (offset+length): ") + c.missing + "\n"),
                  std::string::npos)
            << recover.err;
    }
}

TEST_F(MapCli, UnreadMftRecordIsCountedAndItsFileNotListed) {
    const std::string map = WriteMap(dir_ + "/mft.map", FileSize(sample_), {{kMftStart + kNotesRecord * 1024, 1024}});
    const CliRun scan = RunCli({"scan", sample_, "--map", map});
    EXPECT_EQ(scan.status, 3);
    EXPECT_EQ(scan.out.find("notes.txt"), std::string::npos);
    EXPECT_NE(scan.out.find("deep.bin"), std::string::npos);
    EXPECT_NE(scan.err.find("1 MFT record could not be read; files in them are not listed"), std::string::npos) << scan.err;
    // The same map with a 1-byte hole: the whole record is lost all the same.
    const std::string tiny = WriteMap(dir_ + "/tiny.map", FileSize(sample_), {{kMftStart + kNotesRecord * 1024 + 700, 1}});
    EXPECT_EQ(RunCli({"scan", sample_, "--map", tiny}).out.find("notes.txt"), std::string::npos);
}

TEST_F(MapCli, RangeAcrossAPartitionBoundaryReachesEachPartitionOnlyWhereItLies) {
    // One range from the extended partition's gap into the boot sector of partition 5, one
    // in a file of partition 1.
    const std::string map = WriteMap(dir_ + "/boundary.map", FileSize(disk_),
                                     {{kPartition1 + 1855 * kCluster, kCluster}, {kPartition5 - 512, 1024}});
    const CliRun first = RunCli({"scan", disk_ + "@1", "--map", map});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(RowOf(first.out, "deep.bin").find("Unread on the image: 20 %"), std::string::npos) << first.out;
    const CliRun fifth = RunCli({"info", disk_ + "@5", "--map", map});
    EXPECT_EQ(fifth.status, 1);
    EXPECT_NE(fifth.err.find("Unable to read the boot sector of the selected drive : not read from the disk: the map "
                             "file marks it unread"),
              std::string::npos)
        << fifth.err;
    // The partition tables lie elsewhere: all of them still read.
    const CliRun table = RunCli({"partitions", disk_, "--map", map});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("\n5 "), std::string::npos) << table.out;
}

TEST_F(MapCli, ContainerIsMappedInTheDisksOffsets) {
    const std::string e01 = test::ContainerFixture("mbr.E01");
    if (FileSize(e01) == 0) GTEST_SKIP() << "no mbr.E01";
    const std::string map = WriteMap(dir_ + "/e01.map", FileSize(disk_), {{kPartition1 + 1855 * kCluster, kCluster}});
    const CliRun scan = RunCli({"scan", e01 + "@1", "--map", map});
    EXPECT_NE(RowOf(scan.out, "deep.bin").find("Unread on the image: 20 %"), std::string::npos) << scan.out << scan.err;
}

TEST_F(MapCli, MapThatCannotBeUsedIsRefused) {
    const std::string garbled = dir_ + "/garbled.map";
    std::ofstream(garbled) << "# ddrescue\n0 + 1\n0 0x1000 +\n0x1000 zz -\n";
    const std::string tooShort = WriteMap(dir_ + "/short.map", FileSize(sample_) / 2, {});
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"scan", sample_, "--map", garbled}, garbled + ": line 4: the size \"zz\" is not a number"},
        {{"recover", sample_, "--all", "-o", dir_ + "/all", "--map", garbled}, garbled + ": line 4:"},
        {{"partitions", disk_, "--map", garbled}, garbled + ": line 4:"},
        {{"info", sample_, "--map", tooShort},
         tooShort + ": line 5: the map ends at byte 4194304, but the disk holds 8388608 bytes: it is not the map of "
                    "this image"},
        {{"partitions", disk_, "--map", tooShort}, tooShort + ": line 5: the map ends at byte 4194304"},
        {{"scan", sample_, "--map", dir_ + "/none.map"}, dir_ + "/none.map: the map file cannot be opened"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 1) << c.args[0] << " " << c.args.back();
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

// The data clusters of the sample's deleted files, as istat lists them
// (tools/make-data-clusters.sh): the clusters that hold bytes below the initialized size.
std::map<std::uint64_t, std::vector<std::uint64_t>> DataClusters() {
    std::map<std::uint64_t, std::vector<std::uint64_t>> files;
    std::ifstream in(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/sample.clusters.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::uint64_t record = 0, size = 0, initialized = 0, cluster = 0;
        fields >> record >> size >> initialized;
        const std::uint64_t held = (std::min(size, initialized) + kCluster - 1) / kCluster;
        std::vector<std::uint64_t>& clusters = files[record];
        for (std::uint64_t i = 0; i < held && fields >> cluster; ++i) {
            if (cluster != 0) clusters.push_back(cluster);  // 0: sparse
        }
    }
    return files;
}

TEST_F(MapCli, AffectedFilesAgreeWithTheMapExactly) {
    const auto clusters = DataClusters();
    ASSERT_FALSE(clusters.empty());
    struct Case {
        const char* name;
        bool onDisk;
        std::vector<Range> unread;  // volume offsets
    };
    const Case cases[] = {
        {"one cluster", false, {{1855 * kCluster, kCluster}}},
        {"across two runs of one file", false, {{507 * kCluster + 2048, 5 * kCluster - 1024}}},
        {"across two files", false, {{1852 * kCluster + 100, 2 * kCluster}}},
        {"bytes around the initialized end", false, {{1556 * kCluster + 9995, 3000}}},
        {"several at once", false,
         {{480 * kCluster + 512, 512}, {545 * kCluster, 100 * kCluster}, {1556 * kCluster, 4 * kCluster},
          {1850 * kCluster, 6 * kCluster}}},
        {"inside a partition", true, {{1852 * kCluster + 100, 2 * kCluster}, {507 * kCluster + 2048, 4096}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t diskOffset = c.onDisk ? kPartition1 : 0;
        const std::string image = c.onDisk ? disk_ : sample_;
        const std::string volume = c.onDisk ? disk_ + "@1" : sample_;
        std::vector<Range> onDisk;
        for (const Range& r : c.unread) onDisk.push_back({r.offset + diskOffset, r.length});
        const std::string map = WriteMap(dir_ + "/affected.map", FileSize(image), onDisk);

        // What the map and istat say: each file's data bytes in the unread ranges.
        std::map<std::uint64_t, std::uint64_t> expectedBytes;
        std::vector<ByteRange> expectedRanges;
        for (const auto& [record, list] : clusters) {
            for (const std::uint64_t cluster : list) {
                for (const Range& r : c.unread) {
                    const std::uint64_t from = std::max(cluster * kCluster, r.offset);
                    const std::uint64_t to = std::min((cluster + 1) * kCluster, r.offset + r.length);
                    if (from >= to) continue;
                    expectedBytes[record] += to - from;
                    expectedRanges.push_back({from + diskOffset, to - from});
                }
            }
        }
        ASSERT_FALSE(expectedBytes.empty());

        const CliRun json = RunCli({"scan", volume, "--map", map, "--affected", "--format", "json"});
        ASSERT_EQ(json.status, 0) << json.err;
        std::map<std::uint64_t, std::uint64_t> listed;
        const std::regex row(R"(\{"record": (\d+), .*"unread_bytes": (\d+), )");
        for (std::sregex_iterator it(json.out.begin(), json.out.end(), row), end; it != end; ++it) {
            listed[std::stoull((*it)[1])] = std::stoull((*it)[2]);
        }
        EXPECT_EQ(listed, expectedBytes) << json.out;

        const CliRun domain = RunCli({"scan", volume, "--map", map, "--format", "ddrescue-domain"});
        ASSERT_EQ(domain.status, 0) << domain.err;
        const Result<UnreadMap> parsed = ParseMapFile(domain.out, "domain");
        ASSERT_TRUE(parsed) << parsed.error().Message();
        EXPECT_EQ(parsed->End(), FileSize(image));
        // The domain is the finished blocks: the complement of what a parse calls unread.
        std::vector<ByteRange> finished;
        std::uint64_t at = 0;
        for (const ByteRange& r : parsed->Unread()) {
            if (r.offset > at) finished.push_back({at, r.offset - at});
            at = r.offset + r.length;
        }
        std::sort(expectedRanges.begin(), expectedRanges.end(),
                  [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
        std::vector<ByteRange> merged;
        for (const ByteRange& r : expectedRanges) {
            if (!merged.empty() && merged.back().offset + merged.back().length >= r.offset) {
                merged.back().length = std::max(merged.back().offset + merged.back().length, r.offset + r.length) -
                                       merged.back().offset;
            } else {
                merged.push_back(r);
            }
        }
        EXPECT_EQ(finished, merged) << domain.out;
    }
}

TEST_F(MapCli, AffectedTableAndItsRefusals) {
    const std::string map = WriteMap(dir_ + "/one.map", FileSize(sample_), {{1855 * kCluster, kCluster}});
    const CliRun table = RunCli({"scan", sample_, "--map", map, "--affected"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out,
              "Record  Location   Size  Unread bytes  Path\n"
              "   111  $1FC00    20000          4096  \\OldDir\\Sub\\deep.bin\n"
              "1 deleted file with unread bytes\n");
    // Without a map every file of a healthy image reads.
    const CliRun none = RunCli({"scan", sample_, "--affected", "--format", "csv"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "record,location,name,size,unread_bytes,path\r\n");
    const CliRun bodyfile = RunCli({"scan", sample_, "--affected", "--format", "bodyfile"});
    EXPECT_EQ(bodyfile.status, 2);
    EXPECT_NE(bodyfile.err.find("--affected lists no bodyfile"), std::string::npos) << bodyfile.err;
}

// Maps written by ddrescue itself, imaging the sample through a FUSE file system that
// fails reads in three ranges (tools/make-ddrescue-maps.sh): the MFT record of notes.txt,
// 2 KiB of deep.bin, and 19 KiB from the end of one run of fragmented.bin into its next.
TEST_F(MapCli, MapsThatDdrescueWrote) {
    for (const char* name : {"sample.ddrescue.map", "sample.ddrescue-noscrape.map"}) {
        SCOPED_TRACE(name);
        const std::string map = std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/" + name;
        const CliRun scan = RunCli({"scan", sample_, "--map", map});
        EXPECT_EQ(scan.status, 3);
        EXPECT_NE(scan.err.find("1 MFT record could not be read"), std::string::npos) << scan.err;
        EXPECT_EQ(scan.out.find("notes.txt"), std::string::npos);
        EXPECT_NE(RowOf(scan.out, "deep.bin").find("Unread on the image: 10 %"), std::string::npos) << scan.out;
        EXPECT_NE(RowOf(scan.out, "fragmented.bin").find("Unread on the image: 1 %"), std::string::npos) << scan.out;

        const CliRun affected = RunCli({"scan", sample_, "--map", map, "--affected", "--format", "csv"});
        EXPECT_EQ(affected.out,
                  "record,location,name,size,unread_bytes,path\r\n"
                  "92,$1B000,fragmented.bin,300000,3072,\\\r\n"
                  "111,$1FC00,deep.bin,20000,2048,\\OldDir\\Sub\r\n");

        const std::string out = dir_ + "/" + name + ".deep.bin";
        const CliRun recover = RunCli({"recover", sample_, "--record", "111", "-o", out, "--map", map});
        EXPECT_EQ(recover.status, 3);
        EXPECT_NE(recover.err.find("Missing byte ranges (offset+length): 5120+2048\n"), std::string::npos) << recover.err;
    }
}

// The deep scan reads nothing the map marks unread: a record there is not carved, and
// the unread free bytes are said.
TEST_F(MapCli, DeepScanCarvesNothingWhereTheMapSaysUnread) {
    const std::string image = test::FixtureImage("quickfmt");
    if (FileSize(image) == 0) GTEST_SKIP() << test::MissingFixture("quickfmt");
    const CliRun whole = RunCli({"scan", image, "--deep", "--format", "csv"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The first carved row, and the sector its record starts in.
    const std::size_t row = whole.out.find(",carved\r\n");
    ASSERT_NE(row, std::string::npos);
    const std::size_t start = whole.out.rfind("\r\n", row) + 2;
    const std::string line = whole.out.substr(start, row - start);
    const std::string location = line.substr(line.find(",$") + 2, line.find(',', line.find(",$") + 1) - line.find(",$") - 2);
    const std::uint64_t at = std::stoull(location, nullptr, 16);
    const std::string map = WriteMap(dir_ + "/free.map", FileSize(image), {{at, 512}});
    const CliRun mapped = RunCli({"scan", image, "--deep", "--format", "csv", "--map", map});
    EXPECT_EQ(mapped.status, 3);
    EXPECT_EQ(mapped.out.find(line), std::string::npos) << line;
    EXPECT_NE(mapped.err.find("512 bytes of free space could not be read; records in them are not listed"),
              std::string::npos)
        << mapped.err;
}

}  // namespace
}  // namespace brevinor
