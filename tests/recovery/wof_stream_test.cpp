// The WOF reparse point and chunk table, and the streaming of a WofCompressedData stream,
// on small hand-made sources (the wimlib-made chunks of tools/wof_chunks.py vectors).
#include <gtest/gtest.h>

#include "recovery/WofStreamReader.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordBuilder.h"

namespace brevinor {
namespace {

// The value is always built at the full 24 bytes and only then resized, so a smaller size cuts
// fields off the end: 20 bytes drops the algorithm at offset 20 and leaves the tag, provider and
// the other fields intact.
TDynamicCharArray Reparse(std::uint32_t provider, std::uint32_t algorithm, std::size_t size = 24) {
    TDynamicCharArray v(24, 0);
    test::PutU32(v, 0, kWofReparseTag);
    test::PutU16(v, 4, 16);
    test::PutU32(v, 8, 1);
    test::PutU32(v, 12, provider);
    test::PutU32(v, 16, 1);
    test::PutU32(v, 20, algorithm);
    v.resize(size);
    return v;
}

// The chunk column also decides the outcome: a nonzero chunk size means the parse must succeed
// with exactly that size, and zero means it must fail with a message containing the error text.
TEST(WofStream, ReparsePoints) {
    struct Case {
        std::string what;
        TDynamicCharArray value;
        std::uint32_t chunk;  // 0: an error
        std::string error;
    };
    const std::vector<Case> cases = {
        {"XPRESS 4 KiB", Reparse(2, 0), 4096, ""},
        {"LZX", Reparse(2, 1), 32768, ""},
        {"XPRESS 8 KiB", Reparse(2, 2), 8192, ""},
        {"XPRESS 16 KiB", Reparse(2, 3), 16384, ""},
        {"unknown algorithm", Reparse(2, 4), 0, "algorithm 4"},
        {"backed by a WIM image", Reparse(1, 0), 0, "WIM"},
        {"cut short", Reparse(2, 0, 20), 0, "20 bytes"},
    };
    for (const Case& c : cases) {
        const Result<WofCompression> r = ReadWofReparsePoint(c.value);
        ASSERT_EQ(r.ok(), c.chunk != 0) << c.what;
        if (r) {
            EXPECT_EQ(r->chunkSize, c.chunk) << c.what;
        } else {
            EXPECT_NE(r.error().Message().find(c.error), std::string::npos) << c.what << ": " << r.error().Message();
        }
    }
    // IsWofReparsePoint must reject a value whose leading tag is another reparse type, even with
    // no further bytes after it.
    EXPECT_FALSE(IsWofReparsePoint(TDynamicCharArray{0x0C, 0, 0, 0xA0}));  // a symbolic link
}

TEST(WofStream, ChunkTable) {
    // 12289 bytes in 4096-byte chunks round up to 4 chunks. Chunk 0 needs no entry because it
    // starts right after the table, so there are 3 four-byte entries (12 bytes), and the last
    // chunk holds 12289 - 3*4096 = 1 byte.
    const WofChunkTable small(3 * 4096 + 1, 4096);  // 4 chunks: 3 entries of 4 bytes
    EXPECT_EQ(small.Chunks(), 4u);
    EXPECT_EQ(small.TableBytes(), 12u);
    EXPECT_EQ(small.ChunkLength(3), 1u);
    EXPECT_EQ(WofChunkTable(0, 4096).TableBytes(), 0u);
    // Entries widen to 8 bytes only when the size no longer fits in 32 bits: 0xFFFFFFFF still
    // takes 4-byte entries.
    EXPECT_EQ(WofChunkTable(0x100000000ull, 32768).EntryBytes(), 8u);  // above 4 GiB
    EXPECT_EQ(WofChunkTable(0xFFFFFFFFull, 32768).EntryBytes(), 4u);

    // StoredRange takes offsets that count from the end of the table. The range is returned as
    // absolute start-end within the stream, and an error is turned into its message so each case
    // can be compared as one string.
    const auto range = [&](std::uint64_t chunk, std::uint64_t before, std::uint64_t own, std::uint64_t stream) {
        const auto r = small.StoredRange(chunk, before, own, stream);
        return r ? std::to_string(r->first) + "-" + std::to_string(r->second) : r.error().Message();
    };
    // The start offset is ignored for chunk 0, so it starts at the table's end (12), and the end
    // is 12 + 100 = 112.
    EXPECT_EQ(range(0, 999, 100, 500), "12-112");  // chunk 0 starts after the table
    // The end offset is ignored for the last chunk, which ends with the stream: 12 + 400 = 412 up
    // to 413.
    EXPECT_EQ(range(3, 400, 999, 413), "412-413");  // the last ends with the stream
    // The error quotes the offsets as given, not shifted by the table, when a start lies after an
    // end.
    EXPECT_NE(range(1, 300, 200, 500).find("puts it at bytes 300-200"), std::string::npos);
    // 12 + 600 runs past the stream, and the size quoted is the stream minus its table: 500 - 12 =
    // 488.
    EXPECT_NE(range(2, 100, 600, 500).find("of a 488-byte stream"), std::string::npos);
    // The last chunk would be stored in 500 - 12 - 10 = 478 bytes, more than the 1 byte it decodes
    // to.
    EXPECT_NE(range(3, 10, 0, 500).find("more than its 1"), std::string::npos);
    EXPECT_NE(range(0, 0, 0, 8).find("shorter than its chunk table"), std::string::npos);
}

// A file of two XPRESS 4 KiB chunks: the text vector's first 4096 bytes and its last 1000.
struct TwoChunks {
    TDynamicCharArray expected;
    WofSource source;

    // The stream is a one-entry table giving chunk 1's offset past the table (the first chunk's
    // compressed size), then both compressed chunks. It is kept resident so that reading it never
    // touches a volume, and expected is the 4096 + 1000 = 5096 bytes it must decode to.
    TwoChunks() {
        const std::string dir = std::string(BREVINOR_FIXTURE_SOURCE_DIR) + "/wof-chunks/";
        const TDynamicCharArray text = test::ReadWholeFile(dir + "text");
        const TDynamicCharArray first = test::ReadWholeFile(dir + "text.xpress4k");
        const TDynamicCharArray last = test::ReadWholeFile(dir + "text.tail.xpress4k");
        expected.assign(text.begin(), text.begin() + 4096);
        expected.insert(expected.end(), text.end() - 1000, text.end());
        TDynamicCharArray stream(4, 0);
        test::PutU32(stream, 0, static_cast<std::uint32_t>(first.size()));
        stream.insert(stream.end(), first.begin(), first.end());
        stream.insert(stream.end(), last.begin(), last.end());
        source.compression = {WofAlgorithm::Xpress4K, 4096};
        source.stored.resident = true;
        source.stored.residentValue = stream;
        source.stored.size = source.stored.initializedSize = stream.size();
    }

    // The empty MemoryVolume is enough because the stored stream is resident. Each piece is
    // appended, and returning true lets the streaming go on to the next piece.
    TDynamicCharArray Read(StreamLosses& losses) const {
        MemoryVolume none(TDynamicCharArray{});
        TDynamicCharArray out;
        StreamWofData(none, source, expected.size(), 512, [&](ByteView piece) {
            out.insert(out.end(), piece.begin(), piece.end());
            return true;
        }, losses);
        return out;
    }
};

TEST(WofStream, ChunksDecodedOrReportedByRange) {
    {
        const TwoChunks file;
        StreamLosses losses;
        EXPECT_TRUE(file.Read(losses) == file.expected);
        EXPECT_TRUE(losses.undecodable.empty());
    }
    {
        // The last chunk's first byte of its code table damaged: that chunk alone is lost.
        TwoChunks file;
        // Chunk 1's stored bytes begin after the 4-byte table and the first chunk's compressed
        // bytes.
        const std::size_t lastStart = 4 + ReadU32(file.source.stored.residentValue, 0);
        file.source.stored.residentValue[lastStart] = 0xFF;
        file.source.stored.residentValue[lastStart + 1] = 0xFF;
        StreamLosses losses;
        const TDynamicCharArray out = file.Read(losses);
        ASSERT_EQ(out.size(), file.expected.size());
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4096, file.expected.begin()));
        EXPECT_EQ(losses.undecodable, (std::vector<ByteRange>{{4096, 1000}}));
        EXPECT_NE(losses.firstDecodeError.find("chunk 1 of WofCompressedData (file bytes 4096+1000)"), std::string::npos)
            << losses.firstDecodeError;
    }
    {
        // A table entry past the stream: both chunks it bounds are lost, as zeros.
        TwoChunks file;
        // The only entry both ends chunk 0 and starts chunk 1, so putting it past the stream loses
        // all 5096 bytes in one range.
        test::PutU32(file.source.stored.residentValue, 0, 0x7FFFFFFF);
        StreamLosses losses;
        const TDynamicCharArray out = file.Read(losses);
        EXPECT_TRUE(out == TDynamicCharArray(file.expected.size(), 0));
        EXPECT_EQ(losses.undecodable, (std::vector<ByteRange>{{0, 5096}}));
    }
    {
        // The last chunk's stored bytes described by no run (a lost extension record).
        TwoChunks file;
        // A single undescribed byte 10 bytes into chunk 1's stored data is enough to lose that
        // chunk, while chunk 0 still decodes.
        file.source.stored.undescribed = {{4 + ReadU32(file.source.stored.residentValue, 0) + 10, 1}};
        StreamLosses losses;
        EXPECT_EQ(file.Read(losses).size(), file.expected.size());
        EXPECT_EQ(losses.undecodable, (std::vector<ByteRange>{{4096, 1000}}));
        EXPECT_NE(losses.firstDecodeError.find("described by no data run"), std::string::npos) << losses.firstDecodeError;
    }
    {
        // A source that cannot be read at all loses the whole file, with the reason.
        TwoChunks file;
        // A set problem replaces decoding: the whole size is reported lost, with the problem text
        // as the first error, unchanged.
        file.source.problem = "WOF file backed by a WIM image: its bytes are not on this volume";
        StreamLosses losses;
        EXPECT_EQ(file.Read(losses).size(), file.expected.size());
        EXPECT_EQ(losses.undecodable, (std::vector<ByteRange>{{0, 5096}}));
        EXPECT_EQ(losses.firstDecodeError, file.source.problem);
    }
}

}  // namespace
}  // namespace brevinor
