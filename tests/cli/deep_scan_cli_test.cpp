// brevinor-cli scan --deep and recover --all --deep on the quickfmt fixture: a folder tree
// lost to `mkntfs -Q`, then a few new files written. Every old file whose record is still
// on the disk is listed once, as a carved row, under its path as far as the old folders'
// records or the entries of their parents' index blocks still name it; those whose
// clusters no new file took come back byte-exact.
// On the freerecords fixture: records copied into free clusters are listed and recovered,
// and a disk image stored as a live file is read only with --deep=all, its records then
// listed under "?" with no cluster of theirs trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/OutputFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordBuilder.h"

namespace brevinor {
namespace {

using test::CliRun;
using test::RunCli;

struct OldFile {
    std::string sha256;
    std::string kind;
    std::string folder;  // as the scan should show it
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, separator);) cells.push_back(cell);
    return cells;
}

class QuickFormatCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("quickfmt");
        if (!PathExists(image_)) FAIL() << test::MissingFixture("quickfmt");
        const TDynamicCharArray disk = test::ReadWholeFile(image_);
        // name, size, sha256, deleted, kind, record, survives
        const auto rows = test::ReadFixtureTable("quickfmt.manifest.tsv");
        std::map<std::string, bool> onDisk;  // by folder name: names are unique in the old tree
        for (const auto& row : rows) {
            if (row[4] == "directory") onDisk[Split(row[0], '/').back()] = NameStandsOnDisk(Split(row[0], '/').back(), disk);
        }
        for (const auto& row : rows) {
            if (row[4] == "directory" || row[6] != "1") continue;
            expected_[row[0]] = {row[2], row[4], ExpectedFolder(row[0], onDisk)};
        }
        dir_ = test::MakeTempDir();
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Whether a name stands anywhere on the disk as a $FILE_NAME's name (in a record or
    // an index entry): its length in characters, a namespace, then the UTF-16 characters.
    static bool NameStandsOnDisk(const std::string& utf8, const TDynamicCharArray& disk) {
        std::u16string name;
        for (std::size_t i = 0; i < utf8.size();) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c < 0x80) {
                name += static_cast<char16_t>(c);
                i += 1;
            } else {  // the tree's names hold two-byte characters at most
                name += static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
                i += 2;
            }
        }
        for (std::uint8_t nameSpace = 0; nameSpace < 4; ++nameSpace) {
            std::vector<std::uint8_t> key = {static_cast<std::uint8_t>(name.size()), nameSpace};
            for (const char16_t c : name) {
                key.push_back(static_cast<std::uint8_t>(c & 0xFF));
                key.push_back(static_cast<std::uint8_t>(c >> 8));
            }
            if (std::search(disk.begin(), disk.end(), key.begin(), key.end()) != disk.end()) return true;
        }
        return false;
    }

    // The true folder, from the file up as far as each folder's name still stands on the
    // disk (in its own record or in an entry of its parent's index); "?" stands above the
    // first whose name is nowhere.
    static std::string ExpectedFolder(const std::string& path, const std::map<std::string, bool>& onDisk) {
        std::vector<std::string> parts = Split(path, '/');
        parts.pop_back();
        std::string folder;
        for (std::size_t n = parts.size(); n > 0; --n) {
            if (!onDisk.at(parts[n - 1])) return "?" + folder;
            folder = "\\" + parts[n - 1] + folder;
        }
        return folder.empty() ? "\\" : folder;
    }

    std::string image_, dir_;
    std::map<std::string, OldFile> expected_;  // by path in the old tree
};

TEST_F(QuickFormatCli, EveryOldFileWhoseRecordSurvivesIsListedOnceWithItsPathAndComesBackWhole) {
    ASSERT_GT(expected_.size(), 200u);
    // The fixture's point: folders whose records the format took are named by their
    // parents' index entries, up to the one whose name stood only in the old root's index.
    EXPECT_EQ(expected_.at("Projects/Alpha/src/core/note-3.txt").folder, "?\\Alpha\\src\\core");
    const CliRun scan = RunCli({"scan", image_, "--deep", "--format", "csv"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    // record,location,name,size,created,modified,path,condition,overwritten_percent,source
    std::map<std::string, std::vector<std::string>> listed;  // by name: names are unique in the old tree
    std::set<std::string> locations;
    bool header = true;
    for (std::string line : Split(scan.out, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) {
            EXPECT_EQ(line, "record,location,name,size,created,modified,path,condition,overwritten_percent,source");
            header = false;
            continue;
        }
        const std::vector<std::string> cells = Split(line, ',');
        ASSERT_EQ(cells.size(), 10u) << line;
        EXPECT_EQ(cells[9], "carved") << line;  // the new files are live: no deleted file in the new MFT
        EXPECT_TRUE(locations.insert(cells[1]).second) << "location listed twice: " << line;
        EXPECT_TRUE(listed.emplace(cells[2], cells).second) << "name listed twice: " << line;
    }
    std::set<std::string> intact;
    for (const auto& [path, file] : expected_) {
        const std::string name = Split(path, '/').back();
        const auto row = listed.find(name);
        if (row == listed.end()) {
            ADD_FAILURE() << path << " is not listed";
            continue;
        }
        EXPECT_EQ(row->second[6], file.folder) << path;
        if (row->second[7] == "Intact") intact.insert(name);
        // Written last, after the files the new ones overwrote: their clusters are free.
        if (file.kind == "compressed" || file.kind == "fragmented") {
            EXPECT_EQ(row->second[7], "Intact") << path;
        }
    }
    EXPECT_EQ(listed.size(), expected_.size()) << "rows that are no old file";

    const std::string out = dir_ + "/out";
    const CliRun recover = RunCli({"recover", image_, "--all", "--deep", "--flat", "-o", out});
    EXPECT_EQ(recover.status, 3) << recover.err;  // the files whose clusters new files took
    for (const auto& [path, file] : expected_) {
        const std::string name = Split(path, '/').back();
        if (!intact.contains(name)) continue;
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out + "/" + name)), file.sha256) << path;
    }
}

TEST_F(QuickFormatCli, SourceFilterAndOneRecordByItsLocation) {
    // --source mft: the live MFT lists no deleted file; the column is shown all the same.
    const CliRun mft = RunCli({"scan", image_, "--source", "mft", "--format", "csv"});
    ASSERT_EQ(mft.status, 0) << mft.err;
    EXPECT_EQ(mft.out, "record,location,name,size,created,modified,path,condition,overwritten_percent,source\r\n");
    // --source carved alone runs the deep scan.
    const CliRun carved = RunCli({"scan", image_, "--source", "carved", "--name", "packed-3", "--format", "csv"});
    ASSERT_EQ(carved.status, 0) << carved.err;
    const std::vector<std::string> lines = Split(carved.out, '\n');
    ASSERT_EQ(lines.size(), 2u) << carved.out;
    const std::vector<std::string> cells = Split(lines[1], ',');
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[2], "packed-3.txt");
    // A carved record still marked in use is recovered from its location, as a deleted one.
    const std::string file = dir_ + "/packed-3.txt";
    const CliRun one = RunCli({"recover", image_, cells[1], "-o", file, "-v"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(file)), expected_.at("Archive/Packed/packed-3.txt").sha256);
    // The log says what the record is, not that it is listed as deleted.
    EXPECT_NE(one.err.find("File record found outside the MFT, still listed as in use."), std::string::npos) << one.err;
    EXPECT_EQ(one.err.find("File actually listed as Deleted."), std::string::npos) << one.err;
}

TEST_F(QuickFormatCli, ARecordOfTheOtherSizeIsListedAndRecoveredWhole) {
    // A 4096-byte record on this volume of 1024-byte records, in its free space.
    test::RecordBuilder b;
    b.size = 4096;
    b.flags = 0x0001;
    TDynamicCharArray fileName = test::FileNameAttr(u"other-size.txt", 1);
    test::PutU64(fileName, ReadU16(fileName, 20), (std::uint64_t{5} << 48) | 5);
    const std::string content = "the bytes of a record of 4096 bytes\n";
    b.Add(test::StandardInformationAttr(0x01D0000000000000ull, 0x01D0000000000001ull))
        .Add(fileName)
        .Add(test::ResidentDataAttr(TDynamicCharArray(content.begin(), content.end())));
    TDynamicCharArray record = b.Build();
    test::PutU32(record, 24, 1024);  // bytes in use
    test::PutU32(record, 28, 4096);  // allocated size
    test::PutU32(record, 44, 900);   // its own number
    TDynamicCharArray image = test::ReadWholeFile(image_);
    const std::size_t at = image.size() - 40960;  // free since the format
    std::copy(record.begin(), record.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    const std::string copy = dir_ + "/planted.img";
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));

    const CliRun scan = RunCli({"scan", copy, "--deep", "--name", "other-size", "--format", "csv"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const std::vector<std::string> lines = Split(scan.out, '\n');
    ASSERT_EQ(lines.size(), 2u) << scan.out;
    const std::vector<std::string> cells = Split(lines[1], ',');
    ASSERT_GE(cells.size(), 7u);
    char location[32];
    std::snprintf(location, sizeof location, "$%zX", at);
    EXPECT_EQ(cells[1], location);
    EXPECT_EQ(cells[6], "\\");
    const std::string one = dir_ + "/one.txt";
    const CliRun recovered = RunCli({"recover", copy, cells[1], "-o", one});
    ASSERT_EQ(recovered.status, 0) << recovered.err;
    const TDynamicCharArray bytes = test::ReadWholeFile(one);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    const CliRun all = RunCli({"recover", copy, "--all", "--deep", "--name", "other-size", "-o", dir_ + "/all"});
    ASSERT_EQ(all.status, 0) << all.err;
    const TDynamicCharArray fromAll = test::ReadWholeFile(dir_ + "/all/other-size.txt");
    EXPECT_EQ(std::string(fromAll.begin(), fromAll.end()), content);
}

// The freerecords fixture: copies of an old MFT extent's records in free clusters (their
// files deleted since and the records taken by new files), and another NTFS volume's image
// stored as a live file (Disks/inner.img).
class FreeRecordsCli : public ::testing::Test {
protected:
    struct Expected {
        std::string sha256, kind, location, folder;
    };
    void SetUp() override {
        image_ = test::FixtureImage("freerecords");
        if (!PathExists(image_)) FAIL() << test::MissingFixture("freerecords");
        // name, size, sha256, deleted, kind, record, location
        for (const auto& row : test::ReadFixtureTable("freerecords.manifest.tsv")) {
            if (row[4] == "directory" || row[6] == "-") continue;
            char location[32];
            std::snprintf(location, sizeof location, "$%llX", std::stoull(row[6]));
            std::vector<std::string> parts = Split(row[0], '/');
            std::string folder = "?";  // the inner volume's files: their folders are another volume's
            if (row[4] != "inner") {
                folder.clear();
                for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder += "\\" + parts[i];
            }
            expected_[parts.back()] = {row[2], row[4], location, folder};
        }
        dir_ = test::MakeTempDir();
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // The rows of `scan --deep[=all]`, by name, each checked to be listed once.
    std::map<std::string, std::vector<std::string>> Scan(const std::string& deep) {
        const CliRun scan = RunCli({"scan", image_, deep, "--format", "csv"});
        EXPECT_EQ(scan.status, 0) << scan.err;
        std::map<std::string, std::vector<std::string>> rows;
        const std::vector<std::string> lines = Split(scan.out, '\n');
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::vector<std::string> cells = Split(line, ',');
            EXPECT_EQ(cells.size(), 10u) << line;
            if (cells.size() == 10u) {
                EXPECT_TRUE(rows.emplace(cells[2], cells).second) << "listed twice: " << line;
            }
        }
        return rows;
    }

    std::string image_, dir_;
    std::map<std::string, Expected> expected_;  // by name: names are unique here
};

TEST_F(FreeRecordsCli, AnOldExtentInFreeSpaceIsListedOnceAndComesBackWholeButALiveDiskImageIsNotRead) {
    ASSERT_EQ(expected_.size(), 13u);
    const auto rows = Scan("--deep");
    for (const auto& [name, file] : expected_) {
        const auto row = rows.find(name);
        if (file.kind == "inner") {
            EXPECT_EQ(row, rows.end()) << name << ": the disk image is a live file, not free space";
            continue;
        }
        ASSERT_NE(row, rows.end()) << name << " is not listed";
        // record,location,name,size,created,modified,path,condition,overwritten_percent,source
        EXPECT_EQ(row->second[1], file.location) << name;
        EXPECT_EQ(row->second[6], file.folder) << name;
        EXPECT_EQ(row->second[7], "Intact") << name;
        EXPECT_EQ(row->second[9], "carved") << name;
    }
    EXPECT_EQ(rows.size(), 11u) << "rows that are no old file";

    const std::string out = dir_ + "/out";
    const CliRun recover = RunCli({"recover", image_, "--all", "--deep", "--flat", "-o", out});
    // Every old file comes back whole; the index entries of the carved files add no row.
    EXPECT_EQ(recover.status, 0) << recover.err;
    for (const auto& [name, file] : expected_) {
        if (file.kind == "inner") continue;
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out + "/" + name)), file.sha256) << name;
    }
}

TEST_F(FreeRecordsCli, TheWholeVolumeListsADiskImagesRecordsUnderTheUnknownFolderAndTrustsNoneOfTheirClusters) {
    const auto rows = Scan("--deep=all");
    EXPECT_EQ(rows.size(), 13u);
    for (const auto& [name, file] : expected_) {
        const auto row = rows.find(name);
        ASSERT_NE(row, rows.end()) << name << " is not listed";
        EXPECT_EQ(row->second[1], file.location) << name;
        EXPECT_EQ(row->second[6], file.folder) << name;
        EXPECT_EQ(row->second[9], "carved") << name;
    }
    // Its runs name the inner volume's clusters: no condition can be read for them here.
    EXPECT_EQ(rows.at("inner-data.bin")[7], "Unknown");
    EXPECT_EQ(rows.at("inner-note.txt")[7], "Intact");  // resident: its bytes are in the record

    const std::string out = dir_ + "/all";
    const CliRun recover = RunCli({"recover", image_, "--all", "--deep=all", "--flat", "-o", out});
    EXPECT_EQ(recover.status, 3) << recover.err;
    EXPECT_NE(recover.err.find("incomplete: " + expected_.at("inner-data.bin").location + " (inner-data.bin)"),
              std::string::npos)
        << recover.err;
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out + "/inner-note.txt")), expected_.at("inner-note.txt").sha256);
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out + "/packed-2.txt")), expected_.at("packed-2.txt").sha256);
}

// A carved record recovered alone by its location ends as the whole-volume batch ends it:
// the same exit status, the same bytes and, for the file whose runs count the inner
// volume's clusters, the same "Unknown condition" line, not a condition read from this
// volume's bitmap.
TEST_F(FreeRecordsCli, ADiskImagesRecordRecoveredAloneEndsAsTheWholeVolumeBatchEndsIt) {
    const std::string all = dir_ + "/all";
    const CliRun batch = RunCli({"recover", image_, "--all", "--deep=all", "--flat", "-o", all});
    ASSERT_EQ(batch.status, 3) << batch.err;
    for (const char* name : {"inner-note.txt", "inner-data.bin"}) {
        const std::string& location = expected_.at(name).location;
        const std::string alone = dir_ + "/" + name;
        const CliRun one = RunCli({"recover", image_, location, "-o", alone});
        const bool incomplete = batch.err.find("incomplete: " + location + " (" + name + ")") != std::string::npos;
        EXPECT_EQ(one.status, incomplete ? 3 : 0) << name << ": " << one.err;
        EXPECT_EQ(test::ReadWholeFile(alone), test::ReadWholeFile(all + "/" + std::string(name))) << name;
        for (const std::string& line : Split(one.err, '\n')) {
            if (line.find("incomplete: ") == std::string::npos) continue;
            EXPECT_NE(batch.err.find(line.substr(line.find("incomplete: "))), std::string::npos)
                << name << ": alone \"" << line << "\", in the batch:\n" << batch.err;
        }
    }
    EXPECT_NE(batch.err.find("incomplete: " + expected_.at("inner-data.bin").location), std::string::npos);
}

// The quickfmtlist fixture: a quick-formatted volume whose old files include two with
// attribute lists (their names and most runs in extension records) and three deleted before
// the format inside a folder (Kept, record 64) whose number and sequence number the new
// volume's first folder (New) took.
class QuickFormatListsCli : public ::testing::Test {
protected:
    struct Expected {
        std::string sha256, kind;
    };
    void SetUp() override {
        image_ = test::FixtureImage("quickfmtlist");
        if (!PathExists(image_)) FAIL() << test::MissingFixture("quickfmtlist");
        // name, size, sha256, deleted, kind, record, survives
        for (const auto& row : test::ReadFixtureTable("quickfmtlist.manifest.tsv")) {
            if (row[4] == "directory" || row[6] != "1") continue;
            expected_[row[0]] = {row[2], row[4]};
        }
        dir_ = test::MakeTempDir();
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string image_, dir_;
    std::map<std::string, Expected> expected_;  // by path in the old tree
};

TEST_F(QuickFormatListsCli, FilesWithAttributeListsAndTheOldDeletedFilesComeBackWholeUnderTheirOwnFolders) {
    ASSERT_TRUE(expected_.contains("Lists/list-1.bin") && expected_.contains("Kept/gone-1.bin"));
    const CliRun scan = RunCli({"scan", image_, "--deep", "--format", "csv"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    // record,location,name,size,created,modified,path,condition,overwritten_percent,source
    std::map<std::string, std::vector<std::string>> listed;  // by name: unique in the old tree
    for (std::string line : Split(scan.out, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> cells = Split(line, ',');
        if (cells.size() == 10u && cells[0] != "record") {
            EXPECT_TRUE(listed.emplace(cells[2], cells).second) << "listed twice: " << line;
        }
    }
    // The old files whose folder record the format took: Kept's name stands nowhere, and
    // New, which holds record 64 under the same sequence number now, is not their folder.
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {{"list-1.bin", "\\Lists"}, {"list-2.bin", "\\Lists"}, {"gone-1.bin", "?"},
                 {"gone-2.txt", "?"},        {"gone-3.bin", "?"},        {"old-050.txt", "?"}};
    for (const auto& c : cases) {
        const auto row = listed.find(c.name);
        ASSERT_NE(row, listed.end()) << c.name << " is not listed";
        EXPECT_EQ(row->second[6], c.folder) << c.name;
        EXPECT_EQ(row->second[7], "Intact") << c.name;
        EXPECT_EQ(row->second[9], "carved") << c.name;
    }
    // Two more old files only Kept's old index block (in the free space) names: not under
    // New either.
    for (const char* name : {"old-002.txt", "old-003.txt"}) {
        const auto row = listed.find(name);
        ASSERT_NE(row, listed.end()) << name << " is not listed";
        EXPECT_EQ(row->second[6], "?") << name;
        EXPECT_EQ(row->second[9], "index") << name;
    }

    const std::string out = dir_ + "/out";
    const CliRun recover = RunCli({"recover", image_, "--all", "--deep", "--flat", "-o", out});
    // Two old files whose records the format took are named by Kept's index block alone.
    EXPECT_EQ(recover.status, 3) << recover.err;
    EXPECT_NE(recover.err.find("2 files listed from folder indexes only"), std::string::npos) << recover.err;
    EXPECT_EQ(recover.err.find("incomplete"), std::string::npos) << recover.err;
    for (const auto& [path, file] : expected_) {
        const std::string name = Split(path, '/').back();
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(out + "/" + name)), file.sha256) << path;
    }
    // Alone by its location, a file with an attribute list finds its extension records too.
    const std::string alone = dir_ + "/list-2.bin";
    const CliRun one = RunCli({"recover", image_, listed.at("list-2.bin")[1], "-o", alone});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("list-2.bin: 1600000 bytes written"), std::string::npos) << one.out;
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(alone)), expected_.at("Lists/list-2.bin").sha256);
}

}  // namespace
}  // namespace brevinor
