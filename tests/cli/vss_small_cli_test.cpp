// The shadow copy fixture (vss-small, tools/make-vss-fixture.sh): libvshadow's own tools,
// an independent reader, see every store with its time and read each one as the volume was
// at that time; and the command line lists the stores, reads each one as a volume, and
// finds and recovers byte-exact the files they hold that the volume lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/OutputFile.h"
#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

const char kFixture[] = "vss-small";

// What a shell command prints on stdout, and whether it exited with 0.
struct ShellRun {
    bool ok = false;
    std::string out;
};

ShellRun RunShell(const std::string& command) {
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    run.ok = pclose(pipe) == 0;
    return run;
}

bool HaveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The text after the first line (the first line names the tool's version).
std::string AfterFirstLine(const std::string& text) {
    const size_t eol = text.find('\n');
    return eol == std::string::npos ? std::string() : text.substr(eol + 1);
}

// A field of a one-line JSON object as text: a string without its quotes, or a number.
std::string JsonField(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\": ";
    const size_t at = line.find(tag);
    if (at == std::string::npos) return {};
    size_t p = at + tag.size();
    if (line[p] != '"') return line.substr(p, line.find_first_of(",}", p) - p);
    std::string out;
    for (++p; p < line.size() && line[p] != '"'; ++p) out += line[p] == '\\' ? line[++p] : line[p];
    return out;
}

// The objects of a JSON array printed one per line.
std::vector<std::string> JsonRows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t brace = line.find('{');
        if (brace != std::string::npos && line.find("\"record\"") != std::string::npos) rows.push_back(line.substr(brace));
    }
    return rows;
}

// "2024-05-06T08:00:00Z" as the command line prints a time in the UTC zone: "05/06/24 08:00:00".
std::string TableTime(const std::string& iso) {
    return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(2, 2) + " " + iso.substr(11, 8);
}

// Whether this build reads shadow copies (libvshadow is optional): --version says so.
bool CliReadsSnapshots() {
    static const bool reads = test::RunCli({"--version"}).out.find("snapshots (libvshadow)") != std::string::npos;
    return reads;
}
#define SKIP_WITHOUT_SNAPSHOTS() \
    if (!CliReadsSnapshots()) GTEST_SKIP() << "this build reads no shadow copies (built without libvshadow)"

// One line of vss-small.files.tsv: a file a store (1 to 3, or "live") holds.
struct HeldFile {
    std::string store, name, record, sha256;
};

class VssSmallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = test::FixtureImage(kFixture);
        if (!PathExists(image_)) FAIL() << test::MissingFixture(kFixture);
        stores_ = test::ReadFixtureTable(std::string(kFixture) + ".stores.tsv");
        for (const auto& row : test::ReadFixtureTable(std::string(kFixture) + ".files.tsv")) {
            files_.push_back({row.at(0), row.at(1), row.at(2), row.at(4)});
        }
        for (const HeldFile& f : files_) {
            if (f.store == "live") live_.insert(f.name);
        }
        for (const HeldFile& f : files_) {
            if (f.store != "live" && !live_.count(f.name)) lost_[f.name].insert(f.sha256);
        }
        dir_ = test::MakeTempDir();
    }
    // The SHA-256 of what recover writes for these arguments, or "exit N: stderr".
    std::string Recovered(std::vector<std::string> args) {
        const std::string out = dir_ + "/" + std::to_string(outputs_++);
        args.insert(args.begin(), "recover");
        args.insert(args.end(), {"-o", out});
        const test::CliRun run = test::RunCli(args);
        if (run.status != 0) return "exit " + std::to_string(run.status) + ": " + run.err;
        return test::Sha256Hex(test::ReadWholeFile(out));
    }
    std::string image_;
    std::vector<std::vector<std::string>> stores_;  // store, created, sha256; "live" last
    std::vector<HeldFile> files_;
    std::set<std::string> live_;                             // the live volume's files
    std::map<std::string, std::set<std::string>> lost_;     // the others: name -> contents stores held
    std::string dir_;
    int outputs_ = 0;
};

// The committed tables were made from this very image.
TEST_F(VssSmallFixture, TablesDescribeTheImage) {
    ASSERT_EQ(stores_.size(), 4u);
    EXPECT_EQ(stores_.back()[0], "live");
    EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(image_)), stores_.back()[2]);
}

// vshadowinfo lists the three stores with their identifiers and creation times, as when the
// fixture was made.
TEST_F(VssSmallFixture, VshadowinfoListsEveryStore) {
    if (!HaveCommand("vshadowinfo")) GTEST_SKIP() << "vshadowinfo is not installed (Debian libvshadow-utils)";
    const ShellRun run = RunShell("vshadowinfo " + test::ShellQuote(image_) + " 2>&1");
    ASSERT_TRUE(run.ok) << run.out;
    const TDynamicCharArray expected =
        test::ReadWholeFile(std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/" + kFixture + ".vshadowinfo.txt");
    EXPECT_EQ(AfterFirstLine(run.out), AfterFirstLine(std::string(expected.begin(), expected.end())));
    EXPECT_NE(run.out.find("Number of stores:\t3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Creation time\t\t: May 06, 2024 08:00:00.000000000 UTC"), std::string::npos) << run.out;
}

// Every store, read through libvshadow's Python binding, is byte for byte the volume as it
// was at its snapshot (the SHA-256 of the copy kept then).
TEST_F(VssSmallFixture, EveryStoreReadsAsTheVolumeAtItsTime) {
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import pyvshadow' >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "libvshadow's Python binding is not installed (Debian python3-libvshadow)";
    }
    const std::string script =
        "import hashlib, sys, pyvshadow\n"
        "v = pyvshadow.volume(); v.open(sys.argv[1])\n"
        "for i in range(v.number_of_stores):\n"
        "    s = v.get_store(i); h = hashlib.sha256(); o = 0\n"
        "    while o < s.volume_size:\n"
        "        n = min(1 << 20, s.volume_size - o); h.update(s.read_buffer_at_offset(n, o)); o += n\n"
        "    print(h.hexdigest())\n";
    const ShellRun run = RunShell(python + " -c " + test::ShellQuote(script) + " " + test::ShellQuote(image_));
    ASSERT_TRUE(run.ok) << run.out;
    std::string expected;
    for (const auto& row : stores_) {
        if (row[0] != "live") expected += row[2] + "\n";
    }
    EXPECT_EQ(run.out, expected);
}

// snapshots lists the three stores, oldest first, with the time each was taken and the
// volume's size, in the table and in JSON.
TEST_F(VssSmallFixture, SnapshotsListsEveryStoreWithItsTime) {
    SKIP_WITHOUT_SNAPSHOTS();
    const test::CliRun table = test::RunCli({"snapshots", image_});
    const test::CliRun json = test::RunCli({"snapshots", image_, "--json"});
    ASSERT_EQ(table.status, 0) << table.err;
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<std::string> entries;
    std::istringstream in(json.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"number\"") != std::string::npos) entries.push_back(line);
    }
    ASSERT_EQ(entries.size(), 3u) << json.out;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& number = stores_[i][0];
        const std::string& created = stores_[i][1];
        SCOPED_TRACE("store " + number);
        EXPECT_EQ(JsonField(entries[i], "number"), number);
        EXPECT_EQ(JsonField(entries[i], "created").substr(0, 19), created.substr(0, 19));
        EXPECT_EQ(JsonField(entries[i], "size"), "8388608");
        EXPECT_NE(table.out.find("\n" + number + " ", 0), std::string::npos) << table.out;
        EXPECT_NE(table.out.find(TableTime(created)), std::string::npos) << table.out;
    }
}

// Each store read as a volume (IMAGE@vssN, or --snapshot N) gives every file it holds as
// it was then: the three old versions of the overwritten C.txt, the files deleted since.
TEST_F(VssSmallFixture, RecoverReadsEachStoreAsAVolume) {
    SKIP_WITHOUT_SNAPSHOTS();
    for (const HeldFile& f : files_) {
        if (f.store == "live") continue;
        SCOPED_TRACE("store " + f.store + ": " + f.name);
        EXPECT_EQ(Recovered({image_ + "@vss" + f.store, "--record", f.record}), f.sha256);
    }
    EXPECT_EQ(Recovered({image_, "--snapshot", "1", "--record", "71"}), Recovered({image_ + "@vss1", "--record", "71"}));
}

// scan --snapshots adds the files the stores hold and the volume lost: each one is listed
// whole, with its snapshot and that snapshot's time as the source, and recovers from that
// snapshot byte for byte as the store held it. Files still live are not added, and a file
// several stores hold with the same content is one row.
TEST_F(VssSmallFixture, ScanSnapshotsListsWhatTheVolumeLost) {
    SKIP_WITHOUT_SNAPSHOTS();
    const test::CliRun run = test::RunCli({"scan", "--snapshots", image_, "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> whole;  // lost file -> the row that recovers it
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::string& row : JsonRows(run.out)) {
        const std::string source = JsonField(row, "source");
        if (source.rfind("snapshot ", 0) != 0) continue;
        std::string folder = JsonField(row, "path");
        for (char& c : folder) c = c == '\\' ? '/' : c;
        const std::string name = (folder == "/" ? "" : folder.substr(1) + "/") + JsonField(row, "name");
        const std::string number = source.substr(9, source.find(' ', 9) - 9);
        SCOPED_TRACE(row);
        EXPECT_EQ(live_.count(name), 0u) << "a live file is listed from a snapshot";
        ASSERT_GE(std::stoul(number), 1u);
        ASSERT_LE(std::stoul(number), stores_.size() - 1);
        EXPECT_EQ(source, "snapshot " + number + " (" + TableTime(stores_[std::stoul(number) - 1][1]) + ")");
        const std::string sha = Recovered({image_ + "@vss" + number, "--record", JsonField(row, "record")});
        EXPECT_TRUE(seen.insert({name, sha}).second) << "listed twice with the same content";
        if (JsonField(row, "condition") == "Intact" && lost_[name].count(sha)) whole[name] = row;
    }
    for (const auto& [name, contents] : lost_) {
        EXPECT_EQ(whole.count(name), 1u) << name << " is not listed whole from the snapshot that holds it";
    }
}

// recover --all --snapshots --source snapshot writes every file the stores hold and the
// volume lost, each one whole as a store held it (D.bin, deleted before snapshot 2 and its
// clusters taken since, is incomplete: exit status 3).
TEST_F(VssSmallFixture, RecoverAllFromSnapshotsWritesEachLostFileWhole) {
    SKIP_WITHOUT_SNAPSHOTS();
    const std::string out = dir_ + "/all";
    const test::CliRun run = test::RunCli({"recover", image_, "--all", "--snapshots", "--source", "snapshot", "-o", out});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("D.bin"), std::string::npos) << run.err;
    for (const auto& [name, contents] : lost_) {
        SCOPED_TRACE(name);
        // A second file of the same name is written as "NAME (2).EXT".
        const size_t dot = name.rfind('.');
        bool whole = false;
        for (const std::string& written : {name, name.substr(0, dot) + " (2)" + name.substr(dot)}) {
            if (PathExists(out + "/" + written)) whole |= contents.count(test::Sha256Hex(test::ReadWholeFile(out + "/" + written))) > 0;
        }
        EXPECT_TRUE(whole) << "not written whole as a store held it";
    }
}

// A volume without stores, a store that is not there and a store whose block list points
// outside the volume: a clear error, and scan --snapshots still lists what the good stores
// hold, saying which one it could not read (exit status 3).
TEST_F(VssSmallFixture, MissingAndDamagedStoresAreErrors) {
    SKIP_WITHOUT_SNAPSHOTS();
    const test::CliRun none = test::RunCli({"snapshots", test::FixtureImage("sample")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no shadow copies"), std::string::npos) << none.err;
    const test::CliRun fourth = test::RunCli({"scan", image_ + "@vss4"});
    EXPECT_EQ(fourth.status, 1);
    EXPECT_NE(fourth.err.find("snapshot 4 does not exist"), std::string::npos) << fourth.err;

    // Store 1's first block descriptor: its copy of the volume's first block lies 1 TiB out.
    const std::string damaged = dir_ + "/damaged.img";
    {
        const TDynamicCharArray bytes = test::ReadWholeFile(image_);
        std::string image(bytes.begin(), bytes.end());
        const auto u64 = [&image](size_t at) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(image[at + i]);
            return static_cast<size_t>(v);
        };
        const size_t catalog = u64(0x1e00 + 48);
        const size_t blockList = u64(catalog + 128 + 128 + 8);  // store 1's second catalog entry
        ASSERT_EQ(u64(blockList + 128), 0u);  // the descriptor of the volume's first block
        image[blockList + 128 + 16 + 5] = 1;
        std::ofstream(damaged, std::ios::binary) << image;
    }
    const test::CliRun direct = test::RunCli({"scan", damaged + "@vss1"});
    EXPECT_EQ(direct.status, 1) << direct.out;
    EXPECT_FALSE(direct.err.empty());
    const test::CliRun all = test::RunCli({"scan", "--snapshots", damaged});
    EXPECT_EQ(all.status, 3) << all.err;
    EXPECT_NE(all.err.find("snapshot 1: "), std::string::npos) << all.err;
    EXPECT_NE(all.out.find("H.bin"), std::string::npos) << all.out;
}

}  // namespace
}  // namespace brevinor
