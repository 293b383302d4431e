// brevinor-cli on the paths fixture: the filters of scan and recover --all, the body
// format read back by The Sleuth Kit's mactime, and the folder tree recover --all rebuilds
// (overwritten files reported incomplete, orphans under the unknown folder, --flat).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/OutputFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::CliRun;
using test::RunCli;

// The "name" values of a scan's json output, in order (the output's names hold no quote).
std::vector<std::string> Names(const std::string& json) {
    std::vector<std::string> names;
    const std::string key = "\"name\": \"";
    for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        names.push_back(json.substr(start, json.find('"', start) - start));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
}

class PathsCli : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage("paths");
        if (!PathExists(image_)) FAIL() << test::MissingFixture("paths");
        for (const auto& e : test::ReadManifest("paths")) manifest_[e.name] = e;
        dir_ = test::MakeTempDir();
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::vector<std::string> Scan(std::vector<std::string> filters) {
        std::vector<std::string> args = {"scan", image_, "--format", "json"};
        args.insert(args.end(), filters.begin(), filters.end());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return Names(run.out);
    }
    std::string Sha(const std::string& path) { return test::Sha256Hex(test::ReadWholeFile(path)); }

    std::string image_, dir_;
    std::map<std::string, test::ManifestEntry> manifest_;
};

TEST_F(PathsCli, ScanFiltersCombine) {
    EXPECT_EQ(Scan({}).size(), 11u);
    const struct {
        std::vector<std::string> filters;
        std::vector<std::string> names;
    } cases[] = {
        {{"--path", "gone"}, {"a.txt", "b.txt", "c.bin"}},
        {{"--path", "Sub One/Sub Two"}, {"c.bin"}},
        {{"--path", "données"}, {"at the bottom of the tree.bin", "middle.txt"}},
        {{"--path", "level 9", "--name", "bottom"}, {"at the bottom of the tree.bin"}},
        {{"--path", "keep"}, {}},  // no orphan is shown in the folder that took its parent's record
        {{"--condition", "partial"}, {"half.bin"}},
        {{"--condition", "partial,overwritten"}, {"full.bin", "half.bin"}},
        {{"--condition", "overwritten", "--condition", "partial"}, {"full.bin", "half.bin"}},
        {{"--condition", "intact", "--min-size", "32K"}, {"untouched.bin"}},
        {{"--min-size", "9000", "--max-size", "20000"}, {"at the bottom of the tree.bin", "c.bin"}},
        {{"--max-size", "0.15K"}, {"a.txt", "b.txt", "orphan-1.txt"}},  // 153 bytes
        // orphan-2.txt was last modified on 2010-01-13 at 16:04:44; the next file three days later.
        {{"--modified-after", "2010-01-13", "--modified-before", "2010-01-14"}, {"orphan-2.txt"}},
        {{"--modified-after", "2010-01-13T16:04:44", "--modified-before", "2010-01-13T16:04:45Z"}, {"orphan-2.txt"}},
        {{"--modified-after", "2010-01-13T16:04:45"}, {"a.txt", "at the bottom of the tree.bin", "b.txt", "c.bin",
                                                            "full.bin", "half.bin", "middle.txt", "untouched.bin"}},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& f : c.filters) what += f + " ";
        EXPECT_EQ(Scan(c.filters), c.names) << what;
    }
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--min-size", "10X"}, {"--max-size", ""}, {"--modified-after", "2024-13-01"},
             {"--modified-before", "yesterday"}, {"--condition", "partly"}}) {
        std::vector<std::string> args = {"scan", image_};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(RunCli(args).status, 2) << bad[0] << " " << bad[1];
    }
}

TEST_F(PathsCli, TableAndBodyfileShowPathsAndConditions) {
    const CliRun table = RunCli({"scan", image_});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("Partly overwritten (50 %)  \\half.bin\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Overwritten                \\full.bin\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("  ?\\Inner\\orphan-3.txt\n"), std::string::npos) << table.out;

    const CliRun body = RunCli({"scan", image_, "--format", "bodyfile"});
    ASSERT_EQ(body.status, 0) << body.err;
    const std::vector<std::string> lines = Lines(body.out);
    ASSERT_EQ(lines.size(), 11u);
    for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 10) << line;
    const std::set<std::string> all(lines.begin(), lines.end());
    EXPECT_TRUE(all.count("0|/Gone/Sub One/Sub Two/c.bin (deleted)|89|-/rrwxrwxrwx|0|0|20000|1267867491|1267867491|"
                          "1714979289|1714979289"))
        << body.out;
    EXPECT_TRUE(all.count("0|/?/Inner/orphan-3.txt (deleted)|71|-/rrwxrwxrwx|0|0|160|1263135813|1263135813|1714979289|"
                          "1714979289"))
        << body.out;

    // mactime reads it back into a timeline: one line per file for its modification.
    if (std::system("command -v mactime >/dev/null 2>&1") != 0) GTEST_SKIP() << "mactime (sleuthkit) is not installed";
    const std::string bodyFile = dir_ + "/body.txt";
    std::ofstream(bodyFile) << body.out;
    const std::string timeline = dir_ + "/timeline.csv";
    ASSERT_EQ(std::system(("mactime -b " + test::ShellQuote(bodyFile) + " -z UTC -d > " + test::ShellQuote(timeline)).c_str()), 0);
    std::ifstream in(timeline);
    const std::string csv((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(csv.find("Sat Mar 06 2010 09:24:51,20000,ma..,-/rrwxrwxrwx,0,0,89,\"/Gone/Sub One/Sub Two/c.bin (deleted)\""),
              std::string::npos)
        << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 2 * 11) << csv;  // a header; each file at "ma.." and at "..cb"
}

TEST_F(PathsCli, RecoverAllRebuildsTheFolderTree) {
    const std::string out = dir_ + "/out";
    const CliRun run = RunCli({"recover", image_, "--all", "-o", out});
    ASSERT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "9 recovered, 2 incomplete, 0 failed\n");
    EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                  "brevinor-cli: incomplete: $1AC00 (half.bin): Partly overwritten (50 %): 50 % of its "
                                  "clusters now belong to other files",
                                  "brevinor-cli: incomplete: $1B000 (full.bin): Overwritten: all of its clusters now "
                                  "belong to other files",
                              }));
    // Each file in its folder's place; the orphans under the unknown folder.
    const std::map<std::string, std::string> placed = {
        {"Gone/a.txt", "Gone/a.txt"},
        {"Gone/Sub One/b.txt", "Gone/Sub One/b.txt"},
        {"Gone/Sub One/Sub Two/c.bin", "Gone/Sub One/Sub Two/c.bin"},
        {"Reused by a file/orphan-1.txt", "(unknown folder)/orphan-1.txt"},
        {"Reused by a file/Inner/orphan-3.txt", "(unknown folder)/Inner/orphan-3.txt"},
        {"Reused by a folder/orphan-2.txt", "(unknown folder)/orphan-2.txt"},
        {"untouched.bin", "untouched.bin"},
    };
    for (const auto& [name, where] : placed) EXPECT_EQ(Sha(out + "/" + where), manifest_.at(name).sha256) << where;
    for (const auto& [name, entry] : manifest_) {
        if (entry.kind == "deeptree") {
            EXPECT_EQ(Sha(out + "/" + name), entry.sha256) << name;
        }
    }
    // The overwritten files are written as they read now, with a note of what is taken.
    EXPECT_TRUE(PathExists(out + "/half.bin") && PathExists(out + "/full.bin"));
    const auto takenBytes = [&](const std::string& note) {
        std::ifstream in(out + "/" + note);
        std::uint64_t total = 0;
        for (std::string line; std::getline(in, line);) {
            unsigned long long offset = 0, length = 0;
            if (std::sscanf(line.c_str(), "# taken %llu %llu", &offset, &length) == 2) total += length;
        }
        return total;
    };
    EXPECT_EQ(takenBytes("half.bin.missing"), 16384u);
    EXPECT_EQ(takenBytes("full.bin.missing"), 32768u);
    EXPECT_FALSE(PathExists(out + "/untouched.bin.missing"));

    // Only the intact files, flat.
    const std::string flat = dir_ + "/flat";
    const CliRun intact = RunCli({"recover", image_, "--all", "-o", flat, "--flat", "--condition", "intact"});
    EXPECT_EQ(intact.status, 0) << intact.err;
    EXPECT_EQ(intact.out, "9 recovered, 0 incomplete, 0 failed\n");
    EXPECT_EQ(Sha(flat + "/orphan-3.txt"), manifest_.at("Reused by a file/Inner/orphan-3.txt").sha256);
    EXPECT_EQ(Sha(flat + "/c.bin"), manifest_.at("Gone/Sub One/Sub Two/c.bin").sha256);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(flat)) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 9u);

    EXPECT_EQ(RunCli({"recover", image_, "--record", "89", "-o", dir_ + "/x", "--flat"}).status, 2);
    EXPECT_EQ(RunCli({"recover", image_, "--record", "89", "-o", dir_ + "/x", "--path", "gone"}).status, 2);
}

TEST_F(PathsCli, RecoverAllNeverFollowsALinkOrAFileInTheOutputFolder) {
    const std::string out = dir_ + "/out";
    const std::string elsewhere = dir_ + "/elsewhere";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, out + "/Gone");
    std::ofstream(out + "/(unknown folder)") << "a file where a folder would go";
    const CliRun gone = RunCli({"recover", image_, "--all", "-o", out, "--path", "gone"});
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(Sha(out + "/Gone (2)/Sub One/Sub Two/c.bin"), manifest_.at("Gone/Sub One/Sub Two/c.bin").sha256);
    const CliRun orphans = RunCli({"recover", image_, "--all", "-o", out, "--name", "orphan"});
    EXPECT_EQ(orphans.status, 0) << orphans.err;
    EXPECT_EQ(Sha(out + "/(unknown folder) (2)/Inner/orphan-3.txt"),
              manifest_.at("Reused by a file/Inner/orphan-3.txt").sha256);
}

}  // namespace
}  // namespace brevinor
