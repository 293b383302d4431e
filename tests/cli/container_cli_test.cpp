// brevinor-cli on whole disks and disk image containers, run as a program: on every fixture
// that carries the sample volume, scan lists what it lists on the plain sample and
// recover writes the same bytes; partitions lists the tables; a disk names its partition
// or has it chosen; damaged containers end with one clear line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/SharedLibrary.h"
#include "tests/support/CliRunner.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/FileOpenCounter.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::ContainerEntry;
using test::ContainerFixture;
using test::RunCli;

// Relative path -> SHA-256 of every file under dir.
std::map<std::string, std::string> TreeHashes(const std::string& dir) {
    // Keys are paths relative to dir, so two output folders with the same files compare equal as
    // maps. Folders and other entries that are not regular files are skipped.
    std::map<std::string, std::string> hashes;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        hashes[fs::relative(entry.path(), dir).string()] = test::Sha256Hex(test::ReadWholeFile(entry.path().string()));
    }
    return hashes;
}

// Keeps the manifest entries whose holds field is "sample"; their volumes are expected to read
// like the plain sample image.
std::vector<ContainerEntry> HoldingSample() {
    std::vector<ContainerEntry> found;
    for (const ContainerEntry& e : test::ReadContainerManifest()) {
        if (e.holds == "sample") found.push_back(e);
    }
    return found;
}

// The two reference scans run once for the whole suite. Their CSV output is what the container
// runs must reproduce.
class ContainerCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sampleScan_ = RunCli({"scan", test::FixtureImage("sample"), "--format", "csv"});
        nolabelScan_ = RunCli({"scan", test::FixtureImage("nolabel"), "--format", "csv"});
    }
    // Asserting the reference runs here stops every test early when a reference scan failed. Each
    // test also gets its own temporary folder, which TearDown deletes.
    void SetUp() override {
        ASSERT_EQ(sampleScan_.status, 0) << sampleScan_.err;
        ASSERT_EQ(nolabelScan_.status, 0) << nolabelScan_.err;
        dir_ = test::MakeTempDir();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // These statics are defined outside the class below, as non-inline static members require.
    static CliRun sampleScan_;
    static CliRun nolabelScan_;
    std::string dir_;
};
CliRun ContainerCli::sampleScan_;
CliRun ContainerCli::nolabelScan_;

TEST_F(ContainerCli, ScanListsWhatItListsOnThePlainSample) {
    const std::vector<ContainerEntry> entries = HoldingSample();
    // The count ties the test to the manifest; a dropped entry would otherwise shrink the loop
    // silently.
    ASSERT_EQ(entries.size(), 9u);
    for (const ContainerEntry& e : entries) {
        const CliRun run = RunCli({"scan", e.VolumeName(), "--format", "csv"});
        EXPECT_EQ(run.status, 0) << e.VolumeName() << ": " << run.err;
        // An empty stderr also means no "using partition" note was printed for these volume names.
        EXPECT_EQ(run.err, "") << e.VolumeName();
        EXPECT_EQ(run.out, sampleScan_.out) << e.VolumeName();
    }
}

TEST_F(ContainerCli, RecoverWritesTheSameBytesAsFromThePlainSample) {
    const CliRun plain = RunCli({"recover", test::FixtureImage("sample"), "--all", "-o", dir_ + "/plain"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::map<std::string, std::string> expected = TreeHashes(dir_ + "/plain");
    // A non-empty reference keeps the comparison below from passing on two empty trees.
    ASSERT_FALSE(expected.empty());
    int n = 0;
    for (const ContainerEntry& e : HoldingSample()) {
        // Each container recovers into its own numbered folder under dir_.
        const std::string out = dir_ + "/" + std::to_string(++n);
        const CliRun run = RunCli({"recover", e.VolumeName(), "--all", "-o", out});
        EXPECT_EQ(run.status, plain.status) << e.VolumeName() << ": " << run.err;
        EXPECT_EQ(run.out, plain.out) << e.VolumeName();
        // The hashed trees must be equal: same relative paths and same bytes.
        EXPECT_EQ(TreeHashes(out), expected) << e.VolumeName();
    }
}

TEST_F(ContainerCli, TheOnlyNtfsPartitionIsUsedAndSaidSo) {
    // The number is the partition the CLI must pick on its own for each disk fixture.
    const std::pair<std::string, unsigned> cases[] = {{"gpt.img", 2}, {"gpt.vhd", 2}, {"gpt4k.qcow2", 1}};
    for (const auto& [file, number] : cases) {
        const std::string disk = ContainerFixture(file);
        const CliRun run = RunCli({"scan", disk, "--format", "csv"});
        EXPECT_EQ(run.status, 0) << run.err;
        // The choice is announced on stderr, so stdout stays the same CSV as the plain sample.
        EXPECT_EQ(run.err, "brevinor-cli: " + disk + ": using partition " + std::to_string(number) +
                               ", its only NTFS partition\n");
        EXPECT_EQ(run.out, sampleScan_.out) << file;
    }
}

// mbr.E01 holds NTFS in partitions 1 and 5, so the CLI must not choose. It exits 2 with nothing on
// stdout and lists each candidate with its size, offset and any label.
TEST_F(ContainerCli, SeveralNtfsPartitionsNeedOneNamed) {
    const std::string disk = ContainerFixture("mbr.E01");
    for (const char* command : {"info", "scan"}) {
        const CliRun run = RunCli({command, disk});
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "brevinor-cli: " + disk + " holds 2 NTFS partitions; name one as " + disk +
                               "@N or with --partition N:\n"
                               "  " + disk + "@1  (8388608 bytes at offset 1048576, label \"BREVINOR\")\n"
                               "  " + disk + "@5  (2097152 bytes at offset 10485760)\n");
    }
    // recover refuses the same way before creating the output folder.
    const CliRun recover = RunCli({"recover", disk, "--all", "-o", dir_ + "/out"});
    EXPECT_EQ(recover.status, 2);
    EXPECT_FALSE(fs::exists(dir_ + "/out"));

    // --partition N is DISK@N; both at once is a usage error.
    const CliRun byOption = RunCli({"scan", disk, "--partition", "5", "--format", "csv"});
    EXPECT_EQ(byOption.status, 0) << byOption.err;
    // Partition 5 holds the unlabelled volume, so its scan equals the nolabel reference.
    EXPECT_EQ(byOption.out, nolabelScan_.out);
    EXPECT_EQ(RunCli({"scan", disk + "@5", "--format", "csv"}).out, nolabelScan_.out);
    EXPECT_EQ(RunCli({"scan", disk + "@5", "--partition", "5"}).status, 2);
    // Partition 0 is rejected as a usage error (2). A partition that is absent or holds no NTFS is
    // a run failure (1), as below.
    EXPECT_EQ(RunCli({"scan", disk, "--partition", "0"}).status, 2);

    // A partition that is not there, or holds no NTFS.
    const CliRun missing = RunCli({"info", disk + "@7"});
    EXPECT_EQ(missing.status, 1);
    // The message lists the partitions the table does hold.
    EXPECT_EQ(missing.err, "brevinor-cli: " + disk + ": no partition 7 (its partitions: 1, 2, 5, 6)\n");
    const CliRun linux = RunCli({"info", disk + "@6"});
    EXPECT_EQ(linux.status, 1);
    EXPECT_NE(linux.err.find("not NTFS"), std::string::npos) << linux.err;
}

TEST_F(ContainerCli, APartitionedDiskWithoutNtfsIsAnError) {
    // gpt.img with its NTFS partition's boot sector gone.
    TDynamicCharArray bytes = test::ReadWholeFile(ContainerFixture("gpt.img"));
    // This zeroes 512 bytes at byte 4096 × 512 = 2,097,152 in the copy.
    std::fill_n(bytes.begin() + 4096 * 512, 512, std::uint8_t{0});
    const std::string disk = dir_ + "/no-ntfs.img";
    std::ofstream(disk, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const CliRun run = RunCli({"scan", disk});
    EXPECT_EQ(run.status, 1);
    // The message names the table type and points at the partitions command.
    EXPECT_EQ(run.err, "brevinor-cli: " + disk + ": none of the partitions in its gpt partition table holds NTFS "
                       "(brevinor-cli partitions " + disk + " lists them)\n");
}

TEST_F(ContainerCli, PartitionsListsEveryTable) {
    std::map<std::string, std::vector<ContainerEntry>> byFile;
    // byFile groups the manifest rows by container file, so each file is listed once and checked
    // against all of its partitions.
    for (const ContainerEntry& e : test::ReadContainerManifest()) byFile[e.file].push_back(e);
    for (const auto& [file, entries] : byFile) {
        const std::string disk = ContainerFixture(file);
        const CliRun run = RunCli({"partitions", disk, "--json"});
        ASSERT_EQ(run.status, 0) << file << ": " << run.err;
        EXPECT_NE(run.out.find("\"format\": \"" + entries.front().format + "\""), std::string::npos) << run.out;
        // A manifest entry with no table is a bare volume; its JSON shows table null and the
        // volume's own file system and label.
        if (entries.front().table.empty()) {
            EXPECT_NE(run.out.find("\"table\": null, \"file_system\": \"ntfs\", \"label\": \"BREVINOR\""),
                      std::string::npos) << run.out;
            continue;
        }
        EXPECT_NE(run.out.find("\"table\": \"" + entries.front().table + "\", \"sector_size\": " +
                               std::to_string(entries.front().sectorSize)),
                  std::string::npos) << run.out;
        for (const ContainerEntry& e : entries) {
            const std::string head = "{\"number\": " + std::to_string(e.partition) + ", \"start\": " +
                                     std::to_string(e.start) + ", \"size\": " + std::to_string(e.size) +
                                     ", \"type\": \"" + e.type + "\"";
            const std::string tail = "\"file_system\": \"" + e.fileSystem + "\", \"label\": \"" + e.label + "\"";
            // The head locates one partition's object. The tail is then searched only up to that
            // object's closing brace, so another partition's fields cannot satisfy it.
            const std::size_t at = run.out.find(head);
            ASSERT_NE(at, std::string::npos) << head << "\n" << run.out;
            EXPECT_NE(run.out.substr(at, run.out.find('}', at) - at).find(tail), std::string::npos) << run.out;
        }
    }
    // The table for people.
    const CliRun table = RunCli({"partitions", ContainerFixture("mbr.vhdx")});
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("Format      : VHDX\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Table       : dos, 512-byte sectors\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("1           1048576        8388608  0x07  ntfs         \"BREVINOR\"\n"),
              std::string::npos) << table.out;
    EXPECT_NE(table.out.find("2           9437184        6291456  0x05  (extended)"), std::string::npos) << table.out;
}

// A label read from the disk cannot act on the terminal in the table: bidirectional and
// other controls are escaped, as in every other listing.
TEST_F(ContainerCli, PartitionLabelsAreTerminalSafe) {
    // The label is replaced in the UTF-16 bytes by one of the same length (8 code units, 16
    // bytes), so nothing else in the image moves.
    TDynamicCharArray disk = test::ReadWholeFile(ContainerFixture("mbr.img"));
    const std::u16string from = u"BREVINOR", to = u"BR\u202eEV\"OR";
    const auto* fromBytes = reinterpret_cast<const std::uint8_t*>(from.data());
    const auto* toBytes = reinterpret_cast<const std::uint8_t*>(to.data());
    const std::size_t length = 2 * from.size();
    for (auto at = std::search(disk.begin(), disk.end(), fromBytes, fromBytes + length); at != disk.end();
         at = std::search(at, disk.end(), fromBytes, fromBytes + length)) {
        std::copy(toBytes, toBytes + length, at);
    }
    const std::string patched = dir_ + "/label.img";
    std::ofstream(patched, std::ios::binary).write(reinterpret_cast<const char*>(disk.data()),
                                                   static_cast<std::streamsize>(disk.size()));
    const CliRun table = RunCli({"partitions", patched});
    ASSERT_EQ(table.status, 0) << table.err;
    // The table escapes both the control character and the quote inside its quoted label.
    EXPECT_NE(table.out.find("ntfs         \"BR\\u202eEV\\\"OR\"\n"), std::string::npos) << table.out;
    const CliRun info = RunCli({"info", patched + "@1"});
    // info escapes the control character but leaves the quote as it is.
    EXPECT_NE(info.out.find(": BR\\u202eEV\"OR\n"), std::string::npos) << info.out;
}

TEST_F(ContainerCli, DamagedContainersEndWithOneClearLine) {
    TDynamicCharArray e01 = test::ReadWholeFile(ContainerFixture("mbr.E01"));
    // Halving the E01 truncates its data.
    e01.resize(e01.size() / 2);
    const std::string cut = dir_ + "/cut.E01";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(e01.data()),
                                               static_cast<std::streamsize>(e01.size()));
    TDynamicCharArray vhdx = test::ReadWholeFile(ContainerFixture("mbr.vhdx"));
    // Bytes 65,536 and 131,072 of the VHDX copy are overwritten.
    vhdx[64 << 10] = 'X';
    vhdx[128 << 10] = 'X';
    const std::string damaged = dir_ + "/damaged.vhdx";
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(vhdx.data()),
                                                   static_cast<std::streamsize>(vhdx.size()));
    const std::pair<std::string, std::string> cases[] = {
        {cut, cut + ": E01 image: the image is incomplete: a segment file is truncated, damaged or missing"},
        {damaged, damaged + ": VHDX image: unable to read image header: unsupported signature"},
    };
    // Scanning a partition and listing partitions must both fail with exit 1 and the same single
    // stderr line.
    for (const auto& [image, reason] : cases) {
        const CliRun scan = RunCli({"scan", image + "@1"});
        EXPECT_EQ(scan.status, 1);
        EXPECT_EQ(scan.out, "");
        // The container's own reason, first and unchanged, as partitions says it.
        EXPECT_EQ(scan.err, "brevinor-cli: " + reason + "\n");
        const CliRun partitions = RunCli({"partitions", image});
        EXPECT_EQ(partitions.status, 1);
        EXPECT_EQ(partitions.err, "brevinor-cli: " + reason + "\n");
    }
}

// The container's own reason reaches the user, whatever words lead it.
TEST_F(ContainerCli, AContainerThatCannotBeReadSaysWhy) {
    // All nine segments are copied, and split.004 is then cut 512 bytes short of 1,000,000
    // (999,488), so a middle segment is the odd one.
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "split.00" + std::to_string(i);
        fs::copy_file(ContainerFixture(name), dir_ + "/" + name);
    }
    fs::resize_file(dir_ + "/split.004", 1000000 - 512);
    // The copy under another name leaves the descriptor pointing at a gpt.vmdk that does not exist
    // in dir_.
    fs::copy_file(ContainerFixture("gpt.vmdk"), dir_ + "/renamed.vmdk");
    const std::pair<std::string, std::string> cases[] = {
        {dir_ + "/split.001", "split raw image: segment split.004 is 999488 bytes; every segment but the last must "
                              "be 1000000 bytes like split.001"},
        {dir_ + "/renamed.vmdk", "VMDK image: its descriptor names the extent file " + dir_ + "/gpt.vmdk, which "
                                 "does not exist; an image in one file must keep the name it was made with: rename "
                                 "it gpt.vmdk"},
    };
    for (const auto& [image, reason] : cases) {
        for (const char* command : {"scan", "partitions"}) {
            const CliRun run = RunCli({command, image});
            EXPECT_EQ(run.status, 1) << command << " " << image;
            EXPECT_EQ(run.out, "");
            // Only the image path and the reason are matched, so the words that lead the message
            // may vary.
            EXPECT_NE(run.err.find(image + ": " + reason), std::string::npos) << run.err;
        }
    }
}

TEST_F(ContainerCli, OutputsNeverLandOnAnyFileOfTheImage) {
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "split.00" + std::to_string(i);
        fs::copy_file(ContainerFixture(name), dir_ + "/" + name);
    }
    fs::copy_file(ContainerFixture("mbr.img"), dir_ + "/mbr.img");
    const std::pair<std::string, std::string> cases[] = {
        {dir_ + "/split.001", dir_ + "/split.005"},
        {dir_ + "/mbr.img@1", dir_ + "/mbr.img"},
    };
    // Record 96 is recovered to a path that is itself one of the volume's files. The hash taken
    // before the run shows the file was left untouched even with --overwrite.
    const std::string record = "96";  // notes.txt
    for (const auto& [volume, target] : cases) {
        const std::string before = test::Sha256Hex(test::ReadWholeFile(target));
        const CliRun run = RunCli({"recover", volume, "--record", record, "-o", target, "--overwrite"});
        EXPECT_EQ(run.status, 1) << volume;
        // The command must exit 1 and say it refuses that target.
        EXPECT_NE(run.err.find("refusing to write " + target), std::string::npos) << run.err;
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(target)), before);
    }
}

TEST_F(ContainerCli, ACommandOpensItsImageOnce) {
    // Private copies, so that no other test's opens are counted. A container's library may
    // open its file more than once: partitions, which opens the disk once, is the measure.
    for (const char* file : {"gpt.img", "mbr.E01"}) fs::copy_file(ContainerFixture(file), dir_ + "/" + file);
    fs::copy_file(test::FixtureImage("sample"), dir_ + "/sample.img");
    const std::string sample = dir_ + "/sample.img", gpt = dir_ + "/gpt.img", e01 = dir_ + "/mbr.E01";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {sample, {"info", sample}},
        {sample, {"scan", sample, "--format", "csv"}},
        {sample, {"recover", sample, "--record", "96", "-o", dir_ + "/notes.txt"}},
        {gpt, {"scan", gpt, "--format", "csv"}},  // its only NTFS partition, chosen
        {e01, {"info", e01 + "@1"}},
        {e01, {"recover", e01 + "@1", "--record", "96", "-o", dir_ + "/e01.txt"}},
    };
    // partitions opens the disk once, so its count is the measure. The command's count, read by
    // the next Take, must equal it.
    for (const auto& [file, args] : cases) {
        test::FileOpenCounter opens(file);
        ASSERT_TRUE(opens.Watching()) << file;
        ASSERT_EQ(RunCli({"partitions", file}).status, 0) << file;
        const int once = opens.Take();
        ASSERT_GT(once, 0);
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << args[0] << " " << args[1] << ": " << run.err;
        EXPECT_EQ(opens.Take(), once) << args[0] << " " << args[1];
    }
}

TEST_F(ContainerCli, VersionSaysWhichFormatsThisBuildReads) {
    const CliRun run = RunCli({"--version"});
    EXPECT_EQ(run.status, 0);
    // The output must start with the program name, then list the formats this build reads and
    // those it lacks.
    ASSERT_EQ(run.out.rfind("brevinor-cli ", 0), 0u) << run.out;
    const std::size_t have = run.out.find("\nDisk image formats: raw, split raw");
    const std::size_t lack = run.out.find("\nNot in this build: ");
    ASSERT_NE(have, std::string::npos) << run.out;
    ASSERT_NE(lack, std::string::npos) << run.out;
    // Each container format must be named with its library, in either of the two lines.
    for (const char* format : {"E01 (libewf)", "VHD (libvhdi)", "VHDX (libvhdi)", "VMDK (libvmdk)", "QCOW2 (libqcow)"}) {
        EXPECT_NE(run.out.find(format), std::string::npos) << format;
    }
}

// The container libraries are loaded when an image needs them: not at start-up, and a
// library or function that cannot be found is a reason, not a crash.
TEST(ContainerLibraries, AreLoadedOnlyWhenAnImageNeedsThem) {
    // What the loader maps for the program before it runs (as ldd shows it) names none of them.
    FILE* pipe = popen(("LD_TRACE_LOADED_OBJECTS=1 " + test::ShellQuote(BREVINOR_CLI_PATH)).c_str(), "r");
    // LD_TRACE_LOADED_OBJECTS=1 makes the glibc loader print the libraries it would map and exit
    // without running the program. That listing is what ldd shows.
    ASSERT_NE(pipe, nullptr);
    std::string loaded;
    char chunk[4096];
    // The loop reads until fread returns zero at the end of the pipe.
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) loaded.append(chunk, n);
    // pclose returns zero only when the traced program exited with status 0.
    EXPECT_EQ(pclose(pipe), 0);
    // Finding libc shows the trace produced a listing, so the misses below mean something.
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
    for (const char* library : {"libewf", "libvhdi", "libvmdk", "libqcow"}) {
        EXPECT_EQ(loaded.find(library), std::string::npos) << loaded;
    }

    // A library that cannot be loaded leaves Bind's pointer null, and Error returns the loader's
    // reason instead of crashing.
    SharedLibrary missing("libbrevinor-none.so.9");
    int (*function)(int) = nullptr;
    missing.Bind(function, "abs");
    EXPECT_EQ(function, nullptr);
    EXPECT_EQ(missing.Error(),
              "libbrevinor-none.so.9 cannot be loaded: cannot open shared object file: No such file or directory");

    SharedLibrary c("libc.so.6");
    c.Bind(function, "abs");
    EXPECT_NE(function, nullptr);
    EXPECT_EQ(c.Error(), "");
    // Binding a missing symbol resets the pointer that the earlier Bind of abs had set, and Error
    // names the function.
    c.Bind(function, "brevinor_no_such_function");
    EXPECT_EQ(function, nullptr);
    EXPECT_EQ(c.Error(), "libc.so.6 has no function brevinor_no_such_function");
}

}  // namespace
}  // namespace brevinor
