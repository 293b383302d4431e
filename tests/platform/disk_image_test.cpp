// Disk images opened whole: each container gives back its disk's bytes; a damaged or
// incomplete one is refused with a line that says which file and why; a chunk whose
// checksum fails is never handed out as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <tuple>

#include "platform/DiskImage.h"
#include "platform/ImageReaders.h"
#include "tests/support/ContainerFixtures.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

using test::ContainerFixture;

void WriteFile(const std::string& path, ByteView bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Whether this build reads the format: the tests of a container whose library the build
// lacks (a Windows build has none) are skipped.
bool BuiltWith(ImageFormat format) {
    for (const ContainerSupport& c : SupportedContainers()) {
        if (c.format == format) return c.available;
    }
    return false;
}

// Every byte of disk, read in pieces of an awkward size.
TDynamicCharArray ReadAll(VolumeReader& disk) {
    TDynamicCharArray all(disk.Size());
    constexpr std::size_t kPiece = (1u << 20) + 4093;
    for (std::uint64_t at = 0; at < all.size(); at += kPiece) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, all.size() - at));
        EXPECT_EQ(disk.ReadAt(at, MutableByteView(all).subspan(at, n)), n) << "at " << at;
    }
    return all;
}

// Windows removes no file that is still open: the disks are closed first.
void RemoveOnceClosed(const std::string& dir, std::initializer_list<OpenDiskResult*> opened) {
    for (OpenDiskResult* result : opened) result->disk.reset();
    std::error_code ignored;  // a cached handle may keep a file a little longer there
    std::filesystem::remove_all(dir, ignored);
}

TEST(DiskImage, FormatsAreToldByTheirSignatures) {
    struct Case {
        std::string head;
        std::string tail;
        ImageFormat format;
    };
    const std::string vhdFooter = "conectix" + std::string(504, '\0');
    const Case cases[] = {
        {std::string("EVF\x09\x0d\x0a\xff\x00", 8), "", ImageFormat::Ewf},
        {std::string("EVF2\x0d\x0a\x81\x00", 8), "", ImageFormat::Ewf2},
        {"vhdxfile", "", ImageFormat::Vhdx},
        {vhdFooter, "", ImageFormat::Vhd},                              // dynamic: a copy of the footer first
        {std::string(512, '\0'), std::string(512, 'x') + vhdFooter, ImageFormat::Vhd},  // fixed: only the footer
        {"KDMV", "", ImageFormat::Vmdk},
        {"# Disk DescriptorFile\nversion=1\n", "", ImageFormat::Vmdk},
        {"QFI\xfb", "", ImageFormat::Qcow},
        {"\xeb\x52\x90NTFS    ", "", ImageFormat::Raw},
        {"EVF", "", ImageFormat::Raw},  // too short to be a signature
        {"", "", ImageFormat::Raw},
    };
    for (const Case& c : cases) {
        const TDynamicCharArray head(c.head.begin(), c.head.end()), tail(c.tail.begin(), c.tail.end());
        EXPECT_EQ(DetectImageFormat(head, tail), c.format) << c.head.substr(0, 8);
    }
}

TEST(DiskImage, EveryContainerGivesBackItsDisk) {
    const std::tuple<std::string, std::string, ImageFormat> cases[] = {
        {"mbr.E01", "mbr.img", ImageFormat::Ewf},    {"gpt.vhd", "gpt.img", ImageFormat::Vhd},
        {"mbr.vhdx", "mbr.img", ImageFormat::Vhdx},  {"gpt.vmdk", "gpt.img", ImageFormat::Vmdk},
        {"gpt4k.qcow2", "gpt4k.img", ImageFormat::Qcow},
    };
    for (const auto& [container, raw, format] : cases) {
        SCOPED_TRACE(container);
        if (!BuiltWith(format)) continue;
        OpenDiskResult opened = OpenDisk(ContainerFixture(container));
        ASSERT_TRUE(opened.disk) << opened.errorText;
        // The libraries get the system's own separators (Windows: "Z:\\a").
        ASSERT_EQ(opened.files.size(), 1u);
        EXPECT_EQ(std::filesystem::path(opened.files[0]).make_preferred(),
                  std::filesystem::path(ContainerFixture(container)).make_preferred());
        EXPECT_TRUE(ReadAll(*opened.disk) == test::ReadWholeFile(ContainerFixture(raw)));
        TDynamicCharArray past(16, 0xEE);
        EXPECT_EQ(opened.disk->ReadAt(opened.disk->Size(), past), 0u);
    }
}

TEST(DiskImage, AContainerOpenedAgainIsSharedUntilItsFileChanges) {
    if (!BuiltWith(ImageFormat::Vhdx)) GTEST_SKIP() << "built without libvhdi";
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/disk";
    WriteFile(path, test::ReadWholeFile(ContainerFixture("mbr.vhdx")));
    OpenDiskResult first = OpenDisk(path);
    OpenDiskResult again = OpenDisk(path);
    ASSERT_TRUE(first.disk && again.disk);
    EXPECT_EQ(again.disk->Size(), 16u << 20);
    first.disk.reset();  // the other stays usable
    TDynamicCharArray sector(512);
    EXPECT_EQ(again.disk->ReadAt(0, sector), sector.size());
    // Another image written under the same name is opened afresh.
    WriteFile(path, test::ReadWholeFile(ContainerFixture("gpt.vhd")));
    OpenDiskResult replaced = OpenDisk(path);
    ASSERT_TRUE(replaced.disk) << replaced.errorText;
    EXPECT_EQ(replaced.format, ImageFormat::Vhd);
    EXPECT_EQ(replaced.disk->Size(), 12u << 20);
    RemoveOnceClosed(dir, {&again, &replaced});
}

TEST(DiskImage, ASplitImageIsItsSegmentsInOrder) {
    OpenDiskResult opened = OpenDisk(ContainerFixture("split.001"));
    ASSERT_TRUE(opened.disk) << opened.errorText;
    EXPECT_EQ(opened.format, ImageFormat::SplitRaw);
    ASSERT_EQ(opened.files.size(), 9u);
    EXPECT_EQ(opened.files.back(), ContainerFixture("split.009"));
    EXPECT_TRUE(ReadAll(*opened.disk) == test::ReadWholeFile(test::FixtureImage("sample")));

    // A later segment named alone is just a file.
    OpenDiskResult second = OpenDisk(ContainerFixture("split.002"));
    ASSERT_TRUE(second.disk);
    EXPECT_EQ(second.format, ImageFormat::Raw);
    EXPECT_EQ(second.disk->Size(), 1000000u);
}

TEST(DiskImage, ASplitImageWithAMissingSegmentIsRefused) {
    const std::string dir = test::MakeTempDir();
    for (const char* name : {"split.001", "split.002", "split.004"}) {
        std::filesystem::copy_file(ContainerFixture(name), dir + "/" + name);
    }
    const OpenDiskResult opened = OpenDisk(dir + "/split.001");
    EXPECT_FALSE(opened.disk);
    EXPECT_EQ(opened.errorText, dir + "/split.001: split raw image: segment " + dir + "/split.003 is missing, but " +
                                    dir + "/split.004 follows it");
    std::filesystem::remove_all(dir);
}

// A middle segment of another size would shift every byte after it; the last may be short.
TEST(DiskImage, ASplitImageWithAMiddleSegmentOfAnotherSizeIsRefused) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"split.004", 1000000 - 512}, {"split.004", 1000000 + 512}, {"split.002", 1},
        {"split.008", 0}, {"split.009", 1000000 + 4096},
    };
    for (const auto& [patched, size] : cases) {
        SCOPED_TRACE(patched + " of " + std::to_string(size));
        const std::string dir = test::MakeTempDir();
        for (int i = 1; i <= 9; ++i) {
            const std::string name = "split.00" + std::to_string(i);
            TDynamicCharArray bytes = test::ReadWholeFile(ContainerFixture(name));
            if (name == patched) bytes.resize(size, 0x5A);
            WriteFile(dir + "/" + name, bytes);
        }
        {  // closed before its folder goes (Windows keeps open files from being removed)
            const OpenDiskResult opened = OpenDisk(dir + "/split.001");
            if (patched == "split.009") {  // the last segment: its size is the image's end
                EXPECT_TRUE(opened.disk) << opened.errorText;
                if (opened.disk) EXPECT_EQ(opened.disk->Size(), 8 * 1000000u + size);
            } else {
                EXPECT_FALSE(opened.disk);
                EXPECT_EQ(opened.errorText, dir + "/split.001: split raw image: segment " + patched + " is " +
                                                std::to_string(size) +
                                                " bytes; every segment but the last must be 1000000 bytes like split.001");
            }
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(DiskImage, SegmentNames) {
    const std::pair<std::string, std::string> next[] = {
        {"disk.001", "disk.002"}, {"disk.009", "disk.010"}, {"a/disk.099", "a/disk.100"},
        {"disk.999", "disk.1000"}, {"disk.01", ""},        {"disk.0a1", ""},
        {"dir.001/disk", ""},     {"disk001", ""},
    };
    for (const auto& [name, expected] : next) EXPECT_EQ(NextSegmentName(name), expected) << name;
    EXPECT_TRUE(IsFirstSplitSegment("disk.001"));
    EXPECT_TRUE(IsFirstSplitSegment("disk.000"));
    EXPECT_FALSE(IsFirstSplitSegment("disk.002"));
    EXPECT_FALSE(IsFirstSplitSegment("disk.011"));
    EXPECT_FALSE(IsFirstSplitSegment("disk.img"));
}

TEST(DiskImage, ATruncatedE01IsRefused) {
    if (!BuiltWith(ImageFormat::Ewf)) GTEST_SKIP() << "built without libewf";
    const std::string dir = test::MakeTempDir();
    const TDynamicCharArray whole = test::ReadWholeFile(ContainerFixture("mbr.E01"));
    // Cut in its chunks: libewf opens it and flags it, and it is refused for that.
    const std::string path = dir + "/cut.E01";
    WriteFile(path, ByteView(whole).first(whole.size() / 2));
    const OpenDiskResult opened = OpenDisk(path);
    EXPECT_FALSE(opened.disk);
    EXPECT_EQ(opened.errorText,
              path + ": E01 image: the image is incomplete: a segment file is truncated, damaged or missing");
    // Cut in its closing sections, or in its header: libewf's own reason, after the file and format.
    for (const std::size_t keep : {whole.size() - 100, std::size_t{64}}) {
        WriteFile(path, ByteView(whole).first(keep));
        const OpenDiskResult cut = OpenDisk(path);
        EXPECT_FALSE(cut.disk) << keep;
        EXPECT_EQ(cut.errorText.rfind(path + ": E01 image: ", 0), 0u) << cut.errorText;
        EXPECT_GT(cut.errorText.size(), (path + ": E01 image: ").size()) << keep;
    }
    std::filesystem::remove_all(dir);
}

TEST(DiskImage, AVhdxWithADamagedHeaderIsRefused) {
    if (!BuiltWith(ImageFormat::Vhdx)) GTEST_SKIP() << "built without libvhdi";
    const std::string dir = test::MakeTempDir();
    TDynamicCharArray bytes = test::ReadWholeFile(ContainerFixture("mbr.vhdx"));
    // The two copies of the image header, at 64 KiB and 128 KiB, lose their signature.
    for (const std::size_t header : {std::size_t{64} << 10, std::size_t{128} << 10}) {
        ASSERT_EQ(std::string(bytes.begin() + header, bytes.begin() + header + 4), "head");
        bytes[header] = 'X';
    }
    const std::string path = dir + "/damaged.vhdx";
    WriteFile(path, bytes);
    const OpenDiskResult opened = OpenDisk(path);
    EXPECT_FALSE(opened.disk);
    EXPECT_EQ(opened.errorText, path + ": VHDX image: unable to read image header: unsupported signature");
    std::filesystem::remove_all(dir);
}

// Containers that their library opens but cannot read through, or that need a file that is
// not there, are refused at opening with what is wrong in the container's own terms.
TEST(DiskImage, AContainerWhoseTablesOrFilesAreWrongIsRefusedWithItsReason) {
    const std::string dir = test::MakeTempDir();
    auto patched = [&](const std::string& fixture, const std::string& name, std::size_t offset,
                       const std::string& expected, const std::string& bytes) {
        TDynamicCharArray image = test::ReadWholeFile(ContainerFixture(fixture));
        EXPECT_EQ(std::string(image.begin() + offset, image.begin() + offset + expected.size()), expected) << name;
        std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
        WriteFile(dir + "/" + name, image);
        return dir + "/" + name;
    };
    using std::string_literals::operator""s;
    struct Case {
        ImageFormat format;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        // The L1 table (at 0x30000) gets an L2 table at 256 MiB; the file is 6.4 MiB.
        {ImageFormat::Qcow, patched("gpt4k.qcow2", "l1.qcow2", 0x30000, "\x80\0\0\0\0\x04\0\0"s, "\x80\0\0\0\x10\0\0\0"s),
         "QCOW2 image: L1 table entry 0 points past the end of the file (offset 268435456, file size 6750208)"},
        // The block table (at 2 MiB) puts block 1 at 1 GiB.
        {ImageFormat::Vhdx, patched("mbr.vhdx", "bat.vhdx", (2 << 20) + 8, "\x06\0\0\x01"s, "\x06\0\0\x40"s),
         "VHDX image: block table entry 1 points past the end of the file (offset 1073741824, file size 25165824)"},
        // The block table (at 0x600) puts block 3 at sector 0x100000.
        {ImageFormat::Vhd, patched("gpt.vhd", "bat.vhd", 0x600 + 12, "\0\0\x30\x07"s, "\0\x10\0\0"s),
         "VHD image: block table entry 3 points past the end of the file (offset 536870912, file size 12588544)"},
        // A sparse image in one file, renamed: its descriptor names the old name.
        {ImageFormat::Vmdk, patched("gpt.vmdk", "renamed.vmdk", 0, "KDMV", "KDMV"),
         "VMDK image: its descriptor names the extent file " + dir + "/gpt.vmdk, which does not exist; an image "
         "in one file must keep the name it was made with: rename it gpt.vmdk"},
    };
    for (const Case& c : cases) {
        if (!BuiltWith(c.format)) continue;
        const OpenDiskResult opened = OpenDisk(c.path);
        EXPECT_FALSE(opened.disk) << c.path;
        EXPECT_EQ(opened.errorText, c.path + ": " + c.reason);
    }

    // The L2 table (at 0x40000) puts the disk's first cluster at 256 MiB: the library's
    // reason (its own words, which differ between its versions) for the first sector.
    if (BuiltWith(ImageFormat::Qcow)) {
        const std::string l2 = patched("gpt4k.qcow2", "l2.qcow2", 0x40000, "\x80\0\0\0\0\x05\0\0"s,
                                       "\x80\0\0\0\x10\0\0\0"s);
        const std::string lead = l2 + ": QCOW2 image: its first sector cannot be read: ";
        const OpenDiskResult opened = OpenDisk(l2);
        EXPECT_FALSE(opened.disk);
        EXPECT_EQ(opened.errorText.rfind(lead, 0), 0u) << opened.errorText;
        EXPECT_GT(opened.errorText.size(), lead.size() + 10) << opened.errorText;
    }

    // A descriptor whose extent file is missing.
    const std::string descriptor = dir + "/flat.vmdk";
    std::ofstream(descriptor) << "# Disk DescriptorFile\nversion=1\nCID=58455695\nparentCID=ffffffff\n"
                                 "createType=\"monolithicFlat\"\n\n# Extent description\nRW 24576 FLAT \"gpt-flat.vmdk\" 0\n\n"
                                 "# The Disk Data Base\n#DDB\n\nddb.virtualHWVersion = \"4\"\n";
    if (BuiltWith(ImageFormat::Vmdk)) {
        EXPECT_EQ(OpenDisk(descriptor).errorText, descriptor + ": VMDK image: its descriptor names the extent file " +
                                                      dir + "/gpt-flat.vmdk, which does not exist");
        // With the extent there, it reads.
        std::filesystem::copy_file(ContainerFixture("gpt.img"), dir + "/gpt-flat.vmdk");
        const OpenDiskResult flat = OpenDisk(descriptor);
        ASSERT_TRUE(flat.disk) << flat.errorText;
        EXPECT_EQ(flat.files, (std::vector<std::string>{descriptor, dir + "/gpt-flat.vmdk"}));
    }

    // An overlay made by qemu-img on a copy of the QCOW2 fixture names its backing file
    // (qemu-img is a Linux program: the Windows build under Wine cannot start it).
#ifndef _WIN32
    if (BuiltWith(ImageFormat::Qcow)) {
        std::filesystem::copy_file(ContainerFixture("gpt4k.qcow2"), dir + "/base.qcow2");
        const std::string overlay = dir + "/overlay.qcow2";
        ASSERT_EQ(std::system(("cd " + dir + " && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 overlay.qcow2").c_str()), 0);
        EXPECT_EQ(OpenDisk(overlay).errorText,
                  overlay + ": QCOW2 image: the image holds only the changes to its backing file base.qcow2, which "
                            "Brevinor does not read; open them merged (qemu-img convert) instead");
    }
#endif
    RemoveOnceClosed(dir, {});
}

TEST(DiskImage, AnE01ChunkThatFailsItsChecksumIsNotHandedOut) {
    if (!BuiltWith(ImageFormat::Ewf)) GTEST_SKIP() << "built without libewf";
    const std::string dir = test::MakeTempDir();
    TDynamicCharArray e01 = test::ReadWholeFile(ContainerFixture("mbr.E01"));
    const TDynamicCharArray raw = test::ReadWholeFile(ContainerFixture("mbr.img"));
    // A piece of big.bin's data (which starts 0x31c000 into the disk), found where the
    // uncompressed chunk stores it: unique, as every 512 bytes of it carry their own stamp.
    const std::size_t damagedAt = 0x31c000 + 1000 * 512;
    const auto pattern = ByteView(raw).subspan(damagedAt, 64);
    ASSERT_EQ(std::string(pattern.begin(), pattern.begin() + 7), "big.bin");
    const auto found = std::search(e01.begin(), e01.end(), pattern.begin(), pattern.end());
    ASSERT_NE(found, e01.end());
    ASSERT_EQ(std::search(found + 1, e01.end(), pattern.begin(), pattern.end()), e01.end());
    *found ^= 0xFF;
    const std::string path = dir + "/bad-chunk.E01";
    WriteFile(path, e01);

    OpenDiskResult opened = OpenDisk(path);
    ASSERT_TRUE(opened.disk) << opened.errorText;
    TDynamicCharArray all(opened.disk->Size());
    const std::size_t got = opened.disk->ReadAt(0, all);
    constexpr std::size_t kChunk = 64 * 512;  // ewfacquire's default chunk
    EXPECT_EQ(got, damagedAt / kChunk * kChunk);
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(got), raw.begin()));
    // The chunk after it reads again.
    const std::size_t next = (damagedAt / kChunk + 1) * kChunk;
    TDynamicCharArray after(4096);
    ASSERT_EQ(opened.disk->ReadAt(next, after), after.size());
    EXPECT_TRUE(std::equal(after.begin(), after.end(), raw.begin() + static_cast<std::ptrdiff_t>(next)));
    RemoveOnceClosed(dir, {&opened});
}

}  // namespace
}  // namespace brevinor
