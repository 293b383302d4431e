// ddrescue map files: what they say was never read, the maps that are refused (each error
// naming its line), and an image read through its map failing exactly where the map says.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/MapFile.h"
#include "platform/OffsetVolume.h"
#include "platform/ReadAround.h"
#include "platform/UnreadMapVolume.h"

namespace brevinor {
namespace {

using namespace std::string_view_literals;

// Stands for the whole 64-bit byte space: a range {start, kAll - start} ends at UINT64_MAX, which
// is how everything past a map's end is given, and kAll passed as a length asks for every range.
constexpr std::uint64_t kAll = UINT64_MAX;

// As ddrescue 1.27 writes a map part way through a rescue, with a comment after a block.
constexpr const char* kRescueMap =
    "# Mapfile. Created by GNU ddrescue version 1.27\n"
    "# Command line: ddrescue -d /dev/sdb disk.img disk.map\n"
    "# current_pos  current_status  current_pass\n"
    "0x00120000     ?               1\n"
    "#      pos        size  status\n"
    "0x00000000  0x00117000  +\n"
    "0x00117000  0x00000200  -   # one bad sector\r\n"
    "0x00117200  0x00001000  /\n"
    "0x00118200  0x00007E00  *\n"
    "0x00120000  0x00048000  ?\n"
    "0x00168000  01000  +\n"
    "0x00168200  512  +\n";

TEST(MapFileTest, EveryByteOutsideFinishedBlocksIsUnread) {
    // The map is accepted with comment lines around its status line, a comment after a block and
    // one block line ending in CRLF.
    const Result<UnreadMap> map = ParseMapFile(kRescueMap, "disk.map");
    ASSERT_TRUE(map) << map.error().Message();
    // The blocks add up to this end; the last two give sizes with a leading 0, read as octal
    // (01000 is 512 bytes, 0x168000 to 0x168200), and in decimal (512, on to 0x168400).
    EXPECT_EQ(map->End(), 0x168400u);
    EXPECT_EQ(map->EndLine(), 12u);
    // The failed and untried blocks touch: one range, then everything past the end.
    EXPECT_EQ(map->Unread(), (std::vector<ByteRange>{{0x117000, 0x168000 - 0x117000}, {0x168400, kAll - 0x168400}}));
    // The finished run from 0x116000 stops where the failed block starts: 0x117000 - 0x116000 =
    // 0x1000, well short of the 0x10000 asked.
    EXPECT_EQ(map->ReadRun(0x116000, 0x10000), 0x1000u);
    EXPECT_EQ(map->ReadRun(0x117000, 0x10000), 0u);
    // The span 0x116E00 to 0x117200 holds 0x200 finished bytes, then the 0x200 bytes of the failed
    // block.
    EXPECT_EQ(map->UnreadBytes(0x116E00, 0x400), 0x200u);
    // The span 0x168300 to 0x168500 runs 0x100 bytes past the map's end at 0x168400, and those
    // bytes count as unread.
    EXPECT_EQ(map->UnreadBytes(0x168300, 0x200), 0x100u);  // past the map's end
}

TEST(MapFileTest, StatusLineOfOlderVersionsHasNoPass) {
    // A status line of position and status alone is enough; the single 4096-byte finished block
    // leaves nothing unread.
    const Result<UnreadMap> map = ParseMapFile("0 +\n0 4096 +\n", "old.map");
    ASSERT_TRUE(map) << map.error().Message();
    EXPECT_EQ(map->UnreadBytes(0, 4096), 0u);
}

TEST(MapFileTest, MapsThatCannotBeReadAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        std::string_view text;
        const char* error;
    };
    const Case cases[] = {
        {"empty", ""sv, "m: line 1: no status line: this is not a ddrescue map file"},
        {"only comments", "# nothing\n\n"sv, "m: line 2: no status line: this is not a ddrescue map file"},
        {"not a map", "hello world\n"sv, "m: line 1: expected the status line \"POSITION STATUS [PASS]\" of a ddrescue map file"},
        {"no blocks", "0 +\n"sv, "m: line 1: the map lists no blocks"},
        {"bad status", "0 + 1\n0 512 x\n"sv, "m: line 2: the status \"x\" is none of ? * / - +"},
        {"pass not decimal", "0 + 0x1\n"sv, "m: line 1: expected the status line \"POSITION STATUS [PASS]\" of a ddrescue map file"},
        {"two fields", "0 +\n0 512\n"sv, "m: line 2: expected a block \"POSITION SIZE STATUS\", found 2 fields"},
        {"bad position", "0 +\n0x 512 +\n"sv, "m: line 2: the position \"0x\" is not a number"},
        {"octal 8", "0 +\n0 0778 +\n"sv, "m: line 2: the size \"0778\" is not a number"},
        {"too large", "0 +\n0 99999999999999999999 +\n"sv, "m: line 2: the size \"99999999999999999999\" is not a number"},
        {"not from 0", "0 +\n512 512 +\n"sv, "m: line 2: the first block starts at byte 512, not at 0"},
        {"gap", "0 +\n0 512 +\n# gap\n1024 512 -\n"sv, "m: line 4: the block starts at byte 1024, but the one before ends at byte 512"},
        {"overlap", "0 +\n0 512 +\n256 512 -\n"sv, "m: line 3: the block starts at byte 256, but the one before ends at byte 512"},
        {"past 2^64", "0 +\n0 0xFFFFFFFFFFFFFFFF +\n0xFFFFFFFFFFFFFFFF 2 -\n"sv, "m: line 3: the block ends past 2^64 bytes"},
        {"binary", "0 +\n0 512 +\n\x7F" "ELF\0\0"sv, "m: line 3: not a text line: a map file is text"},
    };
    for (const Case& c : cases) {
        const Result<UnreadMap> map = ParseMapFile(c.text, "m");
        ASSERT_FALSE(map) << c.name;
        EXPECT_EQ(map.error().Message(), c.error) << c.name;
    }
}

TEST(MapFileTest, MapMustReachTheDisksEnd) {
    const Result<UnreadMap> map = ParseMapFile("0 +\n0 1024 +\n1024 1024 -\n", "m");
    ASSERT_TRUE(map);
    // A disk exactly as long as the map passes.
    EXPECT_TRUE(CheckMapCoversDisk(*map, 2048));
    EXPECT_TRUE(CheckMapCoversDisk(*map, 1500));  // ddrescue leaves an image short when its tail was not read
    // A disk running past the map's end is refused, and the error names the line of the map's last
    // block.
    const Result<void> short_ = CheckMapCoversDisk(*map, 4096);
    ASSERT_FALSE(short_);
    EXPECT_EQ(short_.error().Message(),
              "m: line 3: the map ends at byte 2048, but the disk holds 4096 bytes: it is not the map of this image");
}

// Byte i holds i * 7 + 1 cut to 8 bits, so neighbouring bytes differ and a byte read from the
// wrong offset shows; byte 2048 is 1.
TDynamicCharArray Pattern(std::size_t size) {
    TDynamicCharArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

TEST(UnreadMapVolumeTest, ReadsFailWhereTheMapSaysAndOnlyThere) {
    // Unread: one sector at 1536, and 4096..6144 (two blocks that touch).
    auto map = std::make_shared<const UnreadMap>(ParseMapFile("0 +\n0 1536 +\n1536 512 -\n2048 2048 +\n"
                                                              "4096 1024 ?\n5120 1024 *\n6144 2048 +\n",
                                                              "m")
                                                     .value());
    // The 8192-byte image matches the map's end at 8192, so wrapping it succeeds.
    Result<std::unique_ptr<VolumeReader>> opened = ApplyUnreadMap(std::make_unique<MemoryVolume>(Pattern(8192)), map);
    ASSERT_TRUE(opened);
    VolumeReader& volume = **opened;
    TDynamicCharArray buffer(4096);
    // A read from 0 into the 4096-byte buffer stops at 1536, where the first unread sector starts.
    EXPECT_EQ(volume.ReadAt(0, buffer), 1536u);
    EXPECT_EQ(volume.ReadAt(1536, buffer), 0u);
    // From 1000 the 536 bytes up to 1536 come back, and the stop at the unread sector is reported
    // as EIO with kUnreadOnImageText.
    const ReadOutcome failed = volume.ReadAtWithReason(1000, buffer);
    EXPECT_EQ(failed.bytesRead, 536u);
    EXPECT_EQ(failed.errorCode, EIO);
    EXPECT_EQ(failed.errorText, kUnreadOnImageText);
    // The disk's end is an end, not an error.
    const ReadOutcome atEnd = volume.ReadAtWithReason(6144, buffer);
    // From 6144 only 2048 of the 8192 bytes remain, fewer than the buffer holds, yet no error code
    // is set.
    EXPECT_EQ(atEnd.bytesRead, 2048u);
    EXPECT_EQ(atEnd.errorCode, 0);

    // Reading around the holes loses exactly the unread sectors; the rest is the image's.
    std::vector<ByteRange> lost;
    TDynamicCharArray whole(8192);
    // Of the 8192 bytes, the unread sector (512) and the two touching unread blocks (2048) are
    // lost, leaving 5632 read.
    EXPECT_EQ(ReadAround(volume, 0, whole, 512, lost), 8192u - 512 - 2048);
    EXPECT_EQ(lost, (std::vector<ByteRange>{{1536, 512}, {4096, 2048}}));
    const TDynamicCharArray image = Pattern(8192);
    EXPECT_EQ(whole[2048], image[2048]);
    // The image byte at 1600 would be 193 (1600 * 7 + 1 = 11201, which is 193 modulo 256), so 0
    // shows the lost sector holds no image data.
    EXPECT_EQ(whole[1600], 0);

    // Under a partition window the ranges come in the window's offsets, cut to it.
    auto window = OffsetVolume::Make(std::move(opened).value(), 1024, 4096);
    std::vector<ByteRange> known;
    window->AppendKnownUnreadable(0, kAll, known);
    EXPECT_EQ(known, (std::vector<ByteRange>{{512, 512}, {3072, 1024}}));
}

TEST(UnreadMapVolumeTest, MapShorterThanTheImageIsRefused) {
    auto map = std::make_shared<const UnreadMap>(ParseMapFile("0 +\n0 4096 +\n", "short.map").value());
    const Result<std::unique_ptr<VolumeReader>> opened =
        ApplyUnreadMap(std::make_unique<MemoryVolume>(Pattern(8192)), map);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().Message(),
              "short.map: line 2: the map ends at byte 4096, but the disk holds 8192 bytes: it is not the map of this image");
}

TEST(DomainMapFileTest, ListsTheRangesAsFinishedBlocksOverTheWholeDisk) {
    // The ranges at 4096 and 5120 touch, and the last runs to 14000, past the 10000-byte disk.
    const std::vector<ByteRange> ranges = {{0, 512}, {4096, 1024}, {5120, 512}, {9000, 5000}};
    const std::string text = DomainMapFileText(ranges, 10000, "files hit by unread areas");
    const Result<UnreadMap> back = ParseMapFile(text, "domain");
    ASSERT_TRUE(back) << back.error().Message() << "\n" << text;
    // The parsed map ends at the disk's 10000 bytes although the last range reaches 14000.
    EXPECT_EQ(back->End(), 10000u);
    // The domain's complement is what a parse calls unread.
    EXPECT_EQ(back->Unread(), (std::vector<ByteRange>{{512, 3584}, {5632, 9000 - 5632}, {10000, kAll - 10000}}));
    // The touching ranges stay two blocks in the text, each position and size written as eight hex
    // digits.
    EXPECT_NE(text.find("0x00001000  0x00000400  +\n0x00001400  0x00000200  +\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace brevinor
