// Copies of the sample image patched the way a hostile or broken disk would be: an MFT
// whose runs claim 2^32 clusters, reach past the volume or cover the same clusters twice,
// an image cut off inside the MFT, and free records whose attributes point back at
// themselves. Each run ends at once with its clear message and exit status; the image is
// left as it was and nothing but the chosen output folder is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/CliRunner.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordBuilder.h"

namespace brevinor {
namespace {

using test::CliRun;
using test::RunCli;

// The sample image: 4096-byte clusters, 2047 of them; the MFT's 31 clusters start at
// cluster 4; 1024-byte records, record 0's $DATA at byte 256 with its run list 64 bytes in.
constexpr std::size_t kMft = 0x4000;
constexpr std::size_t kMftData = kMft + 256;
constexpr std::size_t kMftRuns = kMftData + 64;
constexpr std::size_t kRunSpace = 8;

std::string WriteImage(const std::string& dir, const TDynamicCharArray& bytes) {
    const std::string path = dir + "/hostile.img";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

bool IsEmptyFolder(const std::string& path) {
    std::error_code error;
    return !std::filesystem::exists(path, error) || std::filesystem::is_empty(path, error);
}

class HostileImageCli : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string sample = test::FixtureImage("sample");
        if (!std::filesystem::exists(sample)) FAIL() << test::MissingFixture("sample");
        image_ = test::ReadWholeFile(sample);
        dir_ = test::MakeTempDir();
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Replaces record 0's run list (the record's update sequence is not touched).
    void SetMftRuns(std::initializer_list<std::uint8_t> runs) {
        ASSERT_LE(runs.size(), kRunSpace);
        std::fill_n(image_.begin() + kMftRuns, kRunSpace, std::uint8_t{0});
        std::copy(runs.begin(), runs.end(), image_.begin() + kMftRuns);
    }
    TDynamicCharArray image_;
    std::string dir_;
};

TEST_F(HostileImageCli, AnImpossibleMftIsRefusedAtOnceNamingTheFieldAndValue) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint8_t> runs;
        std::uint64_t claimedBytes;  // the $DATA's allocated and real size; 0 leaves them
        const char* message;
    };
    const Case cases[] = {
        {"2^32 clusters", {0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0x04}, 0xFFFFFFFFull * 4096,
         "The MFT's $DATA attribute claims 17592186040320 bytes, more than the volume's 8388096."},
        {"runs past the volume", {0x21, 0x1F, 0x00, 0xF0}, 0,
         "The MFT's data runs reach beyond the volume : clusters 61440 to 61470, the volume has 2047."},
        {"runs over the same clusters twice", {0x11, 0x10, 0x04, 0x11, 0x0F, 0x08}, 0,
         "The MFT's data runs overlap at cluster 12."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image_ = test::ReadWholeFile(test::FixtureImage("sample"));
        SetMftRuns(c.runs);
        if (c.claimedBytes != 0) {
            test::PutU64(image_, kMftData + 0x18, c.claimedBytes / 4096 - 1);  // last VCN
            test::PutU64(image_, kMftData + 0x28, c.claimedBytes);
            test::PutU64(image_, kMftData + 0x30, c.claimedBytes);
            test::PutU64(image_, kMftData + 0x38, c.claimedBytes);
        }
        const std::string path = WriteImage(dir_, image_);
        const std::string before = test::Sha256Hex(image_);

        const CliRun scan = RunCli({"scan", path});
        EXPECT_EQ(scan.status, 1);
        EXPECT_NE(scan.err.find(c.message), std::string::npos) << scan.err;
        EXPECT_EQ(scan.out, "");

        const std::string out = dir_ + "/out";
        const CliRun all = RunCli({"recover", path, "--all", "-o", out});
        EXPECT_EQ(all.status, 1);
        EXPECT_NE(all.err.find(c.message), std::string::npos) << all.err;
        EXPECT_TRUE(IsEmptyFolder(out));
        EXPECT_EQ(test::Sha256Hex(test::ReadWholeFile(path)), before);
        std::filesystem::remove_all(out);
    }
}

TEST_F(HostileImageCli, AnImageCutInsideTheMftSaysHowManyRecordsAreLost) {
    // Cut after record 80: the MFT has room for 124 records, so 43 are gone.
    image_.resize(kMft + 81 * 1024);
    const std::string path = WriteImage(dir_, image_);
    const CliRun scan = RunCli({"scan", path, "--format", "csv"});
    EXPECT_EQ(scan.status, 3);
    EXPECT_NE(scan.err.find("43 MFT records could not be read; files in them are not listed"), std::string::npos)
        << scan.err;

    const std::string out = dir_ + "/out";
    const CliRun all = RunCli({"recover", path, "--all", "-o", out});
    EXPECT_EQ(all.status, 3);
    EXPECT_NE(all.err.find("43 MFT records could not be read"), std::string::npos) << all.err;
}

TEST_F(HostileImageCli, RecordsWhoseAttributesPointBackAreSkipped) {
    const CliRun clean = RunCli({"scan", test::FixtureImage("sample"), "--format", "csv"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    // Every record no file uses becomes a deleted file record whose first attribute has a
    // length of 0 (it would point at itself for ever), or one that leads back to the first.
    std::set<std::uint64_t> files;
    for (const test::ManifestEntry& e : test::ReadManifest("sample")) files.insert(e.record);
    std::size_t patched = 0;
    for (std::size_t n = 24; n < 113; ++n) {
        const std::size_t at = kMft + n * 1024;
        if (files.count(n) != 0 || (image_[at] == 'F' && (image_[at + 0x16] & 1) != 0)) continue;  // in use
        const TDynamicCharArray record = test::RecordBuilder{}.Build();
        std::copy(record.begin(), record.end(), image_.begin() + at);
        test::PutU32(image_, at + 0x38, 0x10);
        test::PutU32(image_, at + 0x3C, patched % 2 == 0 ? 0 : 0xFFFFFFC8);  // 0, or back to the header
        ++patched;
    }
    ASSERT_GT(patched, 10u);
    const std::string path = WriteImage(dir_, image_);
    const CliRun scan = RunCli({"scan", path, "--format", "csv"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.out, clean.out);
}

}  // namespace
}  // namespace brevinor
