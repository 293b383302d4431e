// The recycle bin's own records: $I files of both versions, XP's INFO2, and the original
// path split into the folder and the name a recovered file is written under.
#include <gtest/gtest.h>

#include <string>

#include "volume/RecycleBinInfo.h"

namespace brevinor {
namespace {

// Writes `value` little-endian into `width` bytes starting at `at`, zero-growing the buffer first
// when it is too short; e.g. 0x0102 with width 2 at 4 puts 0x02 at byte 4 and 0x01 at byte 5.
void PutLE(TDynamicCharArray& out, std::size_t at, std::uint64_t value, std::size_t width) {
    if (out.size() < at + width) out.resize(at + width, 0);
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each character becomes one 2-byte unit whose high byte is zero; no terminating zero unit is
// written, so callers rely on zero fill or add one themselves.
void PutUtf16(TDynamicCharArray& out, std::size_t at, const std::string& ascii) {
    for (std::size_t i = 0; i < ascii.size(); ++i) PutLE(out, at + 2 * i, static_cast<std::uint8_t>(ascii[i]), 2);
}

// Version 1 layout in a fixed, zero-filled 544 bytes: version at 0, size at 8, deletion time at
// 16, and the path from 24, which leaves 520 bytes (260 units) whose unused tail supplies the
// terminating zero.
TDynamicCharArray InfoV1(const std::string& path) {
    TDynamicCharArray out(544, 0);
    PutLE(out, 0, 1, 8);
    PutLE(out, 8, 12345, 8);
    PutLE(out, 16, 0x01DA9F0000000000ull, 8);
    PutUtf16(out, 24, path);
    return out;
}

// Version 2 layout: the same three 8-byte fields, a 4-byte unit count at 24, the path from 28 and
// one zero unit, so the buffer ends exactly at 28 + 2 * (length + 1) bytes.
TDynamicCharArray InfoV2(const std::string& path, std::uint32_t units) {
    TDynamicCharArray out;
    PutLE(out, 0, 2, 8);
    PutLE(out, 8, 777, 8);
    PutLE(out, 16, 0x01DA9F0000000001ull, 8);
    PutLE(out, 24, units, 4);
    PutUtf16(out, 28, path);
    PutLE(out, 28 + 2 * path.size(), 0, 2);
    return out;
}

TEST(RecycleBinInfo, ReadsBothVersions) {
    const TDynamicCharArray v1 = InfoV1("C:\\Users\\ann\\notes.txt");
    const Result<RecycledFileInfo> one = ParseRecycleBinInfo(ByteView(v1.data(), v1.size()));
    ASSERT_TRUE(one) << one.error().Message();
    EXPECT_EQ(one->version, 1u);
    EXPECT_EQ(one->size, 12345u);
    EXPECT_EQ(one->deletionTime, 0x01DA9F0000000000ull);
    EXPECT_EQ(one->originalPath, "C:\\Users\\ann\\notes.txt");

    const std::string path = "D:\\a folder\\report 2024.docx";
    // The count includes the terminating zero: this 28-character path gives 29 units, which end at
    // byte 28 + 58 = 86, the buffer's last byte.
    const TDynamicCharArray v2 = InfoV2(path, static_cast<std::uint32_t>(path.size() + 1));
    const Result<RecycledFileInfo> two = ParseRecycleBinInfo(ByteView(v2.data(), v2.size()));
    ASSERT_TRUE(two) << two.error().Message();
    EXPECT_EQ(two->version, 2u);
    EXPECT_EQ(two->size, 777u);
    EXPECT_EQ(two->originalPath, path);
}

TEST(RecycleBinInfo, ImpossibleLengthsAndVersionsAreErrors) {
    const std::string path = "C:\\x.txt";
    struct Case {
        const char* what;
        TDynamicCharArray bytes;
        const char* expectedWhat;
    };
    // An empty version 1 path whose 260 units are all overwritten with 'x' leaves no zero unit
    // anywhere in the file.
    TDynamicCharArray noZero = InfoV1("");
    for (std::size_t at = 24; at < noZero.size(); at += 2) PutLE(noZero, at, 'x', 2);
    // Cutting to 26 bytes leaves only two of the four bytes of the unit count at 24.
    TDynamicCharArray cut = InfoV2(path, 9);
    cut.resize(26);
    TDynamicCharArray badVersion = InfoV1(path);
    PutLE(badVersion, 0, 3, 8);
    const Case cases[] = {
        {"shorter than the header", TDynamicCharArray(23, 1), "recycle bin $I file: length"},
        {"unknown version", badVersion, "recycle bin $I file: version"},
        {"version 1 path without its zero", noZero, "recycle bin $I file: path"},
        {"version 1 empty path", InfoV1(""), "recycle bin $I file: path"},
        {"version 2 length past the end", InfoV2(path, 100), "recycle bin $I file: path length"},
        {"version 2 length of zero", InfoV2(path, 0), "recycle bin $I file: path length"},
        {"version 2 length beyond any path", InfoV2(path, 0x80000000u), "recycle bin $I file: path length"},
        {"version 2 cut in its length field", cut, "recycle bin $I file: path length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<RecycledFileInfo> info = ParseRecycleBinInfo(ByteView(c.bytes.data(), c.bytes.size()));
        // ASSERT_FALSE stops this case before error() is reached on a successful result.
        ASSERT_FALSE(info);
        EXPECT_EQ(info.error().what, c.expectedWhat);
    }
}

// INFO2 here is a 20-byte header (5 at byte 0, entry size 800 at byte 12) followed by 800-byte
// entries: ANSI path at 0, index at 260, a 4-byte 2 at 264, time at 268, size at 276 and the
// UTF-16 path at 280, which fills the remaining 520 bytes.
TEST(RecycleBinInfo, Info2EntriesAndDamagedOnesCounted) {
    TDynamicCharArray info2;
    PutLE(info2, 0, 5, 4);
    PutLE(info2, 12, 800, 4);
    const auto entry = [&](std::size_t n, const std::string& path, bool unicode) {
        const std::size_t at = 20 + n * 800;
        // Writing the entry's last byte first grows the buffer to hold the whole entry before any
        // field is placed.
        PutLE(info2, at + 799, 0, 1);
        for (std::size_t i = 0; i < path.size(); ++i) info2[at + i] = static_cast<std::uint8_t>(path[i]);
        PutLE(info2, at + 260, n + 1, 4);
        PutLE(info2, at + 264, 2, 4);
        PutLE(info2, at + 268, 0x01C0000000000000ull + n, 8);
        PutLE(info2, at + 276, 4096 * (n + 1), 4);
        // Without this the UTF-16 area stays zero, and the expected result shows the parser then
        // takes the ANSI path.
        if (unicode) PutUtf16(info2, at + 280, path);
    };
    entry(0, "C:\\Documents and Settings\\bob\\a.txt", true);
    entry(1, "C:\\old.txt", false);  // Windows 98 wrote only the ANSI path
    entry(2, "", false);
    // Entry 2 has an empty ANSI path and a UTF-16 path of 260 nonzero units, so it is the one
    // entry counted as damaged.
    for (std::size_t i = 0; i < 260; ++i) info2[20 + 2 * 800 + 280 + 2 * i] = 'x';  // no zero anywhere
    info2.resize(info2.size() + 100, 0);  // a cut entry at the end is not read
    const Result<Info2Contents> contents = ParseInfo2(ByteView(info2.data(), info2.size()));
    ASSERT_TRUE(contents) << contents.error().Message();
    ASSERT_EQ(contents->entries.size(), 2u);
    EXPECT_EQ(contents->damagedEntries, 1u);
    EXPECT_EQ(contents->entries[0].originalPath, "C:\\Documents and Settings\\bob\\a.txt");
    EXPECT_EQ(contents->entries[0].index, 1u);
    EXPECT_EQ(contents->entries[0].size, 4096u);
    EXPECT_EQ(contents->entries[0].deletionTime, 0x01C0000000000000ull);
    EXPECT_EQ(contents->entries[1].originalPath, "C:\\old.txt");
    EXPECT_EQ(contents->entries[1].index, 2u);

    // An entry size of 900 in the header is rejected outright rather than read entry by entry.
    TDynamicCharArray wrongSize = info2;
    PutLE(wrongSize, 12, 900, 4);
    EXPECT_FALSE(ParseInfo2(ByteView(wrongSize.data(), wrongSize.size())));
    // Nineteen bytes is one short of the 20-byte header.
    EXPECT_FALSE(ParseInfo2(ByteView(info2.data(), 19)));
}

TEST(RecycleBinInfo, OriginalPathSplitsIntoFolderAndName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\Users\\ann\\notes.txt", "\\Users\\ann", "notes.txt"},
        {"C:\\top.txt", "\\", "top.txt"},
        {"\\\\?\\C:\\long\\path.txt", "\\long", "path.txt"},
        {"bare.txt", "\\", "bare.txt"},
        {"relative\\b.txt", "\\relative", "b.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string folder, name;
        SplitOriginalPath(c.path, folder, name);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
    }
}

}  // namespace
}  // namespace brevinor
