// Output files, drive texts and the output-on-volume check over Win32, under Wine in CI:
// names outside the ANSI code page, paths past MAX_PATH, what is never replaced, and the
// modification time set on the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DriveText_win32.h"
#include "platform/OutputFile.h"
#include "platform/Volume.h"
#include "platform/WideText_win32.h"
#include "tests/support/Fixtures.h"
#include "volume/VolumeName.h"

namespace brevinor {
namespace {

namespace fs = std::filesystem;

// Building the path from a u8string makes std::filesystem read the bytes as UTF-8; on Windows a
// path built from a plain std::string is read in the ANSI code page.
fs::path Utf8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Views the string's characters without the terminating null.
ByteView Bytes(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Contents(const std::string& utf8Path) {
    std::ifstream in(Utf8Path(utf8Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists a folder's entries as UTF-8 names, in the order the directory gives them.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Utf8Path(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

TEST(OutputFileWin32, WritesNamesOutsideTheCodePageWithTheirTime) {
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/\xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt";  // Été 日本 😀
    WriteFileOptions options;
    options.replaceExisting = false;
    options.modificationFileTime = 129'077'802'840'000'000ULL;  // 2010-01-13 16:04:44 UTC
    const WriteFileResult result = WriteFileAtomically(path, Bytes("recovered"), options);
    ASSERT_EQ(result.status, WriteStatus::Written) << result.error;
    // 9 is the length of "recovered".
    EXPECT_EQ(result.bytesWritten, 9u);
    EXPECT_EQ(Contents(path), "recovered");
    // The folder holds exactly one entry, spelled byte for byte as asked: no temporary file is
    // left and the name did not pass through the code page.
    EXPECT_EQ(Names(dir), std::vector<std::string>{"\xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt"});

    // Read-attribute access alone is enough to read the file's times.
    UniqueHandle file(::CreateFileW(Win32Path(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.Valid());
    FILETIME written{};
    ASSERT_TRUE(::GetFileTime(file.Get(), nullptr, nullptr, &written));
    // FILETIME keeps the 64-bit count in two 32-bit halves; joined again, it must equal the value
    // set, to the unit.
    EXPECT_EQ((std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime, *options.modificationFileTime);
}

TEST(OutputFileWin32, ReplacesOnlyARegularFileAndOnlyWhenAsked) {
    const std::string dir = test::MakeTempDir();
    const std::string file = dir + "\\existing.bin";
    // Default options replace an existing file, as the write of "new" with {} below shows.
    ASSERT_EQ(WriteFileAtomically(file, Bytes("old"), {}).status, WriteStatus::Written);

    WriteFileOptions keep;
    keep.replaceExisting = false;
    // With replaceExisting false the existing file is reported, with a reason, and keeps "old".
    const WriteFileResult kept = WriteFileAtomically(file, Bytes("new"), keep);
    EXPECT_EQ(kept.status, WriteStatus::AlreadyExists);
    EXPECT_FALSE(kept.error.empty());
    EXPECT_EQ(Contents(file), "old");

    EXPECT_EQ(WriteFileAtomically(file, Bytes("new"), {}).status, WriteStatus::Written);
    EXPECT_EQ(Contents(file), "new");

    const std::string folder = dir + "\\folder";
    fs::create_directory(Utf8Path(folder));
    // A reason text comes back for a target that is not a regular file; a regular file and a path
    // that does not exist both give an empty string.
    EXPECT_EQ(WhyNotReplaceable(folder), "it is a folder, not a regular file");
    const WriteFileResult refused = WriteFileAtomically(folder, Bytes("x"), {});
    // The refused write leaves the folder in place.
    EXPECT_EQ(refused.status, WriteStatus::Refused);
    EXPECT_TRUE(fs::is_directory(Utf8Path(folder)));
    // NUL names a device even inside a folder path.
    EXPECT_EQ(WhyNotReplaceable(dir + "\\NUL"), "it is a device, not a regular file");
    EXPECT_EQ(WhyNotReplaceable(file), "");
    EXPECT_EQ(WhyNotReplaceable(dir + "\\absent"), "");
    // Nothing but the two entries: no temporary file stays behind.
    EXPECT_EQ(Names(dir).size(), 2u);
}

TEST(OutputFileWin32, AFailedProducerLeavesNothing) {
    const std::string dir = test::MakeTempDir();
    // The producer hands four bytes to the sink, then reports failure through its error text and
    // by returning false.
    const ByteProducer failing = [](const ByteSink& sink, std::string& error) {
        sink(Bytes("part"));
        error = "the volume could not be read";
        return false;
    };
    // The write reports Failed with the producer's own text, and no out.bin remains in the folder.
    const WriteFileResult result = WriteFileAtomically(dir + "/out.bin", failing, {});
    EXPECT_EQ(result.status, WriteStatus::Failed);
    EXPECT_EQ(result.error, "the volume could not be read");
    EXPECT_TRUE(Names(dir).empty());
}

TEST(OutputFileWin32, PathsPastMaxPath) {
    std::string folder = test::MakeTempDir();
    // Six levels of 60 characters, each with its separator, add 366 characters to the temporary
    // folder; each level is made before the next, since CreateDirectoryW makes one folder at a
    // time.
    for (int i = 0; i < 6; ++i) {
        folder += "/" + std::string(60, static_cast<char>('a' + i));
        ASSERT_TRUE(::CreateDirectoryW(Win32Path(folder).c_str(), nullptr)) << folder;
    }
    const std::string path = folder + "/file.bin";
    // With "/file.bin" added the path is longer than MAX_PATH, 260 characters.
    ASSERT_GT(path.size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_EQ(WriteFileAtomically(path, Bytes("deep"), {}).status, WriteStatus::Written);
    EXPECT_TRUE(PathExists(path));
    // The deep file also opens as a volume, 4 bytes long from "deep".
    OpenVolumeResult open = OpenVolume(path);
    ASSERT_TRUE(open.volume);
    EXPECT_EQ(open.volume->Size(), 4u);
}

TEST(VolumeWin32, OpensImagesAndSaysWhyNot) {
    OpenVolumeResult image = OpenVolume(test::FixtureImage("sample"));
    ASSERT_TRUE(image.volume) << image.errorText;
    // 8388608 bytes is 8 MiB.
    EXPECT_EQ(image.volume->Size(), 8388608u);
    TDynamicCharArray boot(512);
    EXPECT_EQ(image.volume->ReadAt(0, boot), 512u);
    // Bytes 3 to 6 of an NTFS boot sector begin its OEM name, "NTFS".
    EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 7), "NTFS");
    EXPECT_EQ(GetVolumeLabel(test::FixtureImage("sample")), "BREVINOR");
    // A volume with no label gives an empty string.
    EXPECT_EQ(GetVolumeLabel(test::FixtureImage("nolabel")), "");

    const OpenVolumeResult missing = OpenVolume(test::MakeTempDir() + "\\absent.img");
    EXPECT_FALSE(missing.volume);
    EXPECT_EQ(missing.errorCode, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.errorText.empty());
}

TEST(DriveTextWin32, Table) {
    const struct {
        const char* text;
        const wchar_t* device;  // nullptr: a file
        const wchar_t* root;
    } cases[] = {
        {"C:", L"\\\\.\\C:", L"C:\\"},       {"d:\\", L"\\\\.\\D:", L"D:\\"},
        {"E:/", L"\\\\.\\E:", L"E:\\"},      {"\\\\.\\x:", L"\\\\.\\X:", L"X:\\"},
        {"//./F:", L"\\\\.\\F:", L"F:\\"},   {"\\\\.\\PhysicalDrive1", L"\\\\.\\PhysicalDrive1", L""},
        {"C:image.img", nullptr, nullptr}, {"C:\\disk.img", nullptr, nullptr},
        {"disk.img", nullptr, nullptr},    {"1:", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<RawDrive> drive = ParseRawDrive(c.text);
        // Whether a drive is found must agree with whether a device is expected.
        ASSERT_EQ(drive.has_value(), c.device != nullptr) << c.text;
        if (!drive) continue;
        EXPECT_EQ(drive->device, c.device) << c.text;
        EXPECT_EQ(drive->root, c.root) << c.text;
    }
}

TEST(OutputOnVolumeWin32, SameDriveAndSameImage) {
    const std::string dir = test::MakeTempDir();
    const std::string image = dir + "\\disk.img";
    ASSERT_EQ(WriteFileAtomically(image, Bytes("image"), {}).status, WriteStatus::Written);
    // The image counts as on itself, also when its path is spelled through "/./".
    EXPECT_TRUE(OutputIsOnVolume(image, image));
    EXPECT_TRUE(OutputIsOnVolume(dir + "/./disk.img", image));
    EXPECT_FALSE(OutputIsOnVolume(dir + "\\other.bin", image));

    // A path under drive C: clashes with the drive even though its folders do not exist yet.
    EXPECT_TRUE(OutputIsOnVolume("C:\\recovered\\not-yet-made\\file.bin", "C:"));
    // The root folder, the device path and the bare letter all name the same drive, in either
    // letter case.
    EXPECT_TRUE(OutputIsOnVolume("c:\\", "\\\\.\\C:"));
    EXPECT_TRUE(OutputIsOnVolume("\\\\.\\C:", "C:"));
    EXPECT_FALSE(OutputIsOnVolume("Z:\\tmp\\file.bin", "C:"));
}

}  // namespace
}  // namespace brevinor
