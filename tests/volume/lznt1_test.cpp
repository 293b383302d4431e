// LZNT1 decompression: real compression units from the `compressed` fixture image (the
// clusters ntfs-3g stored, against the plain text The Sleuth Kit's icat gave), then
// hand-made streams for the edge cases and every way a stream can be malformed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "volume/Lznt1.h"

namespace brevinor {
namespace {

constexpr std::size_t kUnitSize = 65536;  // 16 clusters of 4096 bytes
constexpr std::uint8_t kUntouched = 0xA5;

// A compression unit of the `compressed` fixture stored as LZNT1, as the fixture script
// listed it in compressed.units.tsv from istat's runs and icat's output.
struct RealUnit {
    std::string what;            // file and unit
    std::uint64_t firstCluster;  // where the unit's stored clusters start
    std::uint64_t clusters;      // how many clusters of the unit are stored
    std::size_t bytes;           // bytes of the file in the unit
    std::string sha256;          // of those bytes
};

std::vector<RealUnit> ReadRealUnits() {
    std::vector<RealUnit> units;
    // name, record, unit, first cluster, clusters stored, bytes, sha256
    for (const std::vector<std::string>& c : test::ReadFixtureTable("compressed.units.tsv")) {
        if (c.size() != 7) continue;
        units.push_back({c[0] + " unit " + c[2], std::stoull(c[3]), std::stoull(c[4]), std::stoul(c[5]), c[6]});
    }
    return units;
}

TDynamicCharArray ReadImageBytes(const std::string& image, std::uint64_t offset, std::size_t count) {
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    TDynamicCharArray bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(in.gcount()) != count) return {};
    return bytes;
}

TEST(Lznt1, RealUnitsFromTheCompressedFixture) {
    const std::string image = test::FixtureImage("compressed");
    if (!std::filesystem::exists(image)) FAIL() << test::MissingFixture("compressed");
    const std::vector<RealUnit> units = ReadRealUnits();
    // Among them: units that end inside a chunk (where their file ends), and a whole unit
    // of text and zeros in one cluster.
    ASSERT_GE(units.size(), 10u);
    const auto any = [&](auto predicate) { return std::any_of(units.begin(), units.end(), predicate); };
    EXPECT_TRUE(any([](const RealUnit& u) { return u.bytes % kLznt1ChunkSize != 0; }));
    EXPECT_TRUE(any([](const RealUnit& u) { return u.clusters == 1 && u.bytes == kUnitSize; }));
    for (const RealUnit& unit : units) {
        SCOPED_TRACE(unit.what);
        // Exactly the stored clusters: the decoder must find the stream's end inside them.
        const TDynamicCharArray stored = ReadImageBytes(image, unit.firstCluster * 4096, unit.clusters * 4096);
        ASSERT_FALSE(stored.empty());
        TDynamicCharArray out(kUnitSize, kUntouched);
        const Lznt1Result result = DecompressLznt1(stored, out);
        EXPECT_TRUE(result.ok()) << result.error;
        ASSERT_EQ(result.produced, unit.bytes);
        EXPECT_EQ(test::Sha256Hex(ByteView(out).first(result.produced)), unit.sha256);
        for (std::size_t i = result.produced; i < out.size(); ++i) ASSERT_EQ(out[i], kUntouched) << "byte " << i;
    }
}

// A hand-made stream: input bytes, the unit's size, and what decoding gives.
struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
    std::size_t unitSize;
    std::size_t produced;
    std::string output;  // the first bytes of out, when checked
    std::string error;
};

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> b) { return b; }

// Builds a stream chunk by chunk.
struct Stream {
    std::vector<std::uint8_t> bytes;
    Stream& Header(std::uint16_t h) {
        bytes.push_back(static_cast<std::uint8_t>(h));
        bytes.push_back(static_cast<std::uint8_t>(h >> 8));
        return *this;
    }
    // An uncompressed chunk holding text.
    Stream& Plain(const std::string& text) {
        Header(static_cast<std::uint16_t>(0x3000 | (text.size() - 1)));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A compressed chunk of raw data (flag bytes and tokens).
    Stream& Packed(std::initializer_list<std::uint8_t> data) {
        Header(static_cast<std::uint16_t>(0xB000 | (data.size() - 1)));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Stream& Raw(std::initializer_list<std::uint8_t> data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};

// The data of a compressed chunk, built token by token with its flag bytes.
struct PackedData {
    std::vector<std::uint8_t> bytes;
    std::size_t flagAt = 0;
    int tokens = 0;
    void Flag(bool backReference) {
        if (tokens % 8 == 0) {
            flagAt = bytes.size();
            bytes.push_back(0);
        }
        if (backReference) bytes[flagAt] = static_cast<std::uint8_t>(bytes[flagAt] | (1U << (tokens % 8)));
        ++tokens;
    }
    PackedData& Literals(const std::string& text) {
        for (const char c : text) {
            Flag(false);
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
        return *this;
    }
    PackedData& BackReference(std::uint16_t token) {
        Flag(true);
        bytes.push_back(static_cast<std::uint8_t>(token));
        bytes.push_back(static_cast<std::uint8_t>(token >> 8));
        return *this;
    }
};

std::vector<std::uint8_t> OneChunk(const PackedData& data) {
    Stream s;
    s.Header(static_cast<std::uint16_t>(0xB000 | (data.bytes.size() - 1)));
    s.bytes.insert(s.bytes.end(), data.bytes.begin(), data.bytes.end());
    return s.bytes;
}

TEST(Lznt1, HandMadeStreams) {
    const std::string text4096(4096, 'x');
    const std::vector<Case> cases = {
        {"empty input", {}, 64, 0, "", ""},
        {"a zero header ends the stream", Stream().Header(0).Plain("ignored").bytes, 64, 0, "", ""},
        {"an uncompressed chunk", Stream().Plain("hello").bytes, 64, 5, "hello", ""},
        // flags 0x08: three literals, then (offset 3, length 9) copies over itself.
        {"a back-reference overlapping its own output",
         Stream().Packed({0x08, 'a', 'b', 'c', 0x06, 0x20}).bytes, 64, 12, "abcabcabcabc", ""},
        // Token 0x1000 with 16 bytes out (4 offset bits): offset 2, length 3; with 17 bytes
        // out (5 offset bits): offset 3, length 3.
        {"4 offset bits up to 16 bytes out", OneChunk(PackedData().Literals("ABCDEFGHIJKLMNOP").BackReference(0x1000)),
         64, 19, "ABCDEFGHIJKLMNOPOPO", ""},
        {"5 offset bits from 17 bytes out", OneChunk(PackedData().Literals("ABCDEFGHIJKLMNOPQ").BackReference(0x1000)),
         64, 20, "ABCDEFGHIJKLMNOPQOPQ", ""},
        {"a short chunk leaves zeros up to the next chunk",
         Stream().Plain("hi").Plain("yo").bytes, 4098, 4098, std::string("hi") + std::string(4094, '\0') + "yo", ""},
        {"a full unit stops before further chunks",
         Stream().Plain(text4096).Plain("beyond").bytes, 4096, 4096, text4096, ""},
        {"a unit that ends inside a chunk", Stream().Plain("0123456789").bytes, 10, 10, "0123456789", ""},

        {"one byte cannot be a header", Bytes({0x05}), 64, 0, "",
         "chunk 0 at byte 0: chunk header cut off by the end of the input"},
        {"chunk data cut off", Stream().Plain("ok").Raw({0x09, 0xB0, 0x00, 'a'}).bytes, 8192, 2, "ok",
         "chunk 1 at byte 4: chunk data cut off by the end of the input"},
        {"back-reference as the first token", Stream().Packed({0x01, 0x00, 0x00}).bytes, 64, 0, "",
         "chunk 0 at byte 3: back-reference before the start of the chunk"},
        // Second chunk: 2 literals, then offset 3 (token 0x2000) reaches one byte too far.
        {"back-reference before the chunk's start", Stream().Plain("abc").Packed({0x04, 'd', 'e', 0x00, 0x20}).bytes,
         8192, 4098, "abc", "chunk 1 at byte 10: back-reference before the start of the chunk"},
        {"back-reference cut off by the chunk's end", Stream().Packed({0x02, 'a', 0x00}).bytes, 64, 1, "a",
         "chunk 0 at byte 4: back-reference cut off by the end of the chunk"},
        // 'a', then offset 1 with the longest length (4098) from 1 byte out: 4099 bytes.
        {"a chunk decoding to more than 4096 bytes", Stream().Packed({0x02, 'a', 0xFF, 0x0F}).bytes, 8192, 1, "a",
         "chunk 0 at byte 4: chunk decodes to more than 4096 bytes"},
        // 'z' and a run of 4095 (offset 1, length 4095) fill the chunk; one literal more.
        {"a literal past 4096 bytes", Stream().Packed({0x02, 'z', 0xFC, 0x0F, 'y'}).bytes, 8192, 4096, "zzz",
         "chunk 0 at byte 6: chunk decodes to more than 4096 bytes"},
        {"an uncompressed chunk beyond the unit", Stream().Plain("0123456789").bytes, 9, 0, "",
         "chunk 0 at byte 0: output beyond the end of the unit"},
        {"a back-reference beyond the unit", Stream().Packed({0x02, 'a', 0x05, 0x00}).bytes, 8, 1, "a",
         "chunk 0 at byte 4: output beyond the end of the unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guard bytes after the unit show any write past its end.
        std::vector<std::uint8_t> buffer(c.unitSize + 16, kUntouched);
        const std::vector<std::uint8_t> input = c.input;  // exactly sized for the sanitizers
        const Lznt1Result result = DecompressLznt1(input, MutableByteView(buffer).first(c.unitSize));
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.ok(), c.error.empty());
        EXPECT_EQ(result.produced, c.produced);
        ASSERT_GE(buffer.size(), c.output.size());
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.output.size())), c.output);
        for (std::size_t i = c.produced; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUntouched) << "byte " << i;
    }
}

}  // namespace
}  // namespace brevinor
