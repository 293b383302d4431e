// XPRESS (Huffman) and LZX chunks as wimlib's compressors make them (tools/wof_chunks.py
// vectors), decoded against their inputs; then hand-made chunks for the ways one can be
// malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "volume/Lzx.h"
#include "volume/XpressHuffman.h"

namespace brevinor {
namespace {

std::string VectorPath(const std::string& file) {
    return std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/wof-chunks/" + file;
}

struct Algorithm {
    std::string name;
    std::size_t chunk;
    ChunkDecodeResult (*decode)(ByteView, MutableByteView);
};

const std::vector<Algorithm>& Algorithms() {
    static const std::vector<Algorithm> all = {{"xpress4k", 4096, DecompressXpressHuffman},
                                               {"xpress8k", 8192, DecompressXpressHuffman},
                                               {"xpress16k", 16384, DecompressXpressHuffman},
                                               {"lzx", 32768, DecompressLzx}};
    return all;
}

// text: literals and short matches; code: 0xE8 calls (LZX's translation); runs: matches
// of thousands of bytes (XPRESS's 16-bit lengths). Each as a whole chunk and as a short
// last chunk of 1000 bytes.
TEST(WofCodecs, ChunksFromWimlibDecodeToTheirInput) {
    for (const std::string input : {"text", "code", "runs"}) {
        const TDynamicCharArray original = test::ReadWholeFile(VectorPath(input));
        ASSERT_EQ(original.size(), 32768u) << input;
        for (const Algorithm& a : Algorithms()) {
            for (const bool tail : {false, true}) {
                const std::string file = input + (tail ? ".tail." : ".") + a.name;
                const TDynamicCharArray packed = test::ReadWholeFile(VectorPath(file));
                ASSERT_FALSE(packed.empty()) << file;
                const TDynamicCharArray expected = tail ? TDynamicCharArray(original.end() - 1000, original.end())
                                                        : TDynamicCharArray(original.begin(), original.begin() + a.chunk);
                TDynamicCharArray out(expected.size(), 0xA5);
                const ChunkDecodeResult r = a.decode(packed, out);
                EXPECT_TRUE(r.ok()) << file << ": " << r.error;
                EXPECT_EQ(r.produced, out.size()) << file;
                EXPECT_TRUE(out == expected) << file;

                // The same chunk cut short is an error, never a success with made-up bytes.
                TDynamicCharArray cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
                const ChunkDecodeResult c = a.decode(cut, out);
                EXPECT_FALSE(c.ok()) << file << " cut in half";
                EXPECT_LT(c.produced, out.size()) << file << " cut in half";
            }
        }
    }
}

// An XPRESS code table giving 'A' the code 0 and the match symbol 256 (offset 1, length
// 3) the code 1, followed by the bit stream in words.
TDynamicCharArray XpressChunk(std::vector<std::uint16_t> words) {
    TDynamicCharArray bytes(256, 0);
    bytes['A' / 2] = 0x10;  // 'A' is odd: high nibble
    bytes[256 / 2] = 0x01;  // 256 is even: low nibble
    for (std::uint16_t w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

TEST(WofCodecs, HandMadeXpressChunks) {
    struct Case {
        std::string what;
        TDynamicCharArray chunk;
        std::size_t size;
        bool ok;
        std::string error;  // part of the message
    };
    TDynamicCharArray oversubscribed(256, 0x11);
    const std::vector<Case> cases = {
        // A, A, then a match of 3 at offset 1: "AAAAA", then A A A.
        {"literals and a run", XpressChunk({0x2000, 0}), 8, true, ""},
        {"match first", XpressChunk({0x8000, 0}), 4, false, "before the start of the chunk"},
        {"match past the end", XpressChunk({0x2000, 0}), 4, false, "past the end of the chunk"},
        {"table cut off", TDynamicCharArray(100, 0), 4, false, "code table is cut off"},
        {"every symbol 1 bit long", oversubscribed, 4, false, "not a Huffman code"},
        {"no bits at all", XpressChunk({}), 40, false, "ends early"},
        {"more than one table's worth", XpressChunk({0, 0}), 65537, false, "more than 65536"},
    };
    for (const Case& c : cases) {
        TDynamicCharArray out(c.size, 0);
        const ChunkDecodeResult r = DecompressXpressHuffman(c.chunk, out);
        EXPECT_EQ(r.ok(), c.ok) << c.what << ": " << r.error;
        if (!c.error.empty()) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
        }
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), "AAAAAAAA") << c.what;
        }
    }
}

TEST(WofCodecs, HandMadeLzxChunks) {
    struct Case {
        std::string what;
        TDynamicCharArray chunk;
        std::size_t size;
        std::string error;
    };
    const std::vector<Case> cases = {
        // Block type 0 is none of verbatim, aligned or uncompressed.
        {"unknown block type", {0x00, 0x10, 0, 0}, 16, "unknown block type"},
        {"block of no bytes", {0x00, 0x20, 0, 0, 0, 0}, 16, "a block of no bytes"},
        {"nothing at all", {}, 16, "ends early"},
        // An uncompressed block of 16 bytes whose bytes are missing.
        {"uncompressed block cut off", {0x10, 0x60, 0x00, 0x00, 1, 0, 0, 0}, 16, "ends early"},
        {"chunk too large", {0x10, 0x60}, 32769, "more than 32768"},
    };
    for (const Case& c : cases) {
        TDynamicCharArray out(c.size, 0);
        const ChunkDecodeResult r = DecompressLzx(c.chunk, out);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
    }
}

}  // namespace
}  // namespace brevinor
