// The aligning reader over a volume that refuses every read not aligned in offset, length
// and memory, as a raw Windows volume does: any read gives the volume's bytes, short reads
// stop where the volume stopped, and aligned reads go straight through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AligningVolume.h"
#include "platform/ReadAround.h"
#include "tests/support/FaultyVolume.h"

namespace brevinor {
namespace {

using test::FaultyVolume;
using test::PatternBytes;

constexpr std::uint32_t kSector = 512;

// Refuses (reads nothing, with a reason) any read that is not sector-aligned; otherwise
// reads through a FaultyVolume, so bad spots can be set.
class AlignedOnlyVolume final : public VolumeReader {
public:
    AlignedOnlyVolume(TDynamicCharArray bytes, std::vector<ByteRange> bad, std::uint32_t sector)
        : inner_(std::move(bytes), std::move(bad)), sector_(sector) {}

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        return ReadAtWithReason(offset, buffer).bytesRead;
    }
    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override {
        ++reads;
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
        if (offset % sector_ != 0 || buffer.size() % sector_ != 0 || address % sector_ != 0) {
            ++refused;
            return {0, 87, "The parameter is incorrect."};
        }
        return inner_.ReadAtWithReason(offset, buffer);
    }
    std::uint64_t Size() const override { return inner_.Size(); }

    int reads = 0;
    int refused = 0;

private:
    FaultyVolume inner_;
    std::uint32_t sector_;
};

struct AligningSetup {
    TDynamicCharArray bytes;
    AlignedOnlyVolume* raw = nullptr;  // owned by volume
    std::unique_ptr<AligningVolume> volume;
};

AligningSetup Make(std::size_t size, std::vector<ByteRange> bad = {}, std::uint32_t sector = kSector) {
    AligningSetup s;
    s.bytes = PatternBytes(size);
    auto raw = std::make_unique<AlignedOnlyVolume>(s.bytes, std::move(bad), sector);
    s.raw = raw.get();
    s.volume = std::make_unique<AligningVolume>(std::move(raw), sector);
    return s;
}

TEST(AligningVolume, GivesTheVolumesBytesForAnyOffsetAndLength) {
    const std::size_t size = 3 * kAligningChunk + 4 * kSector;
    AligningSetup s = Make(size);
    const struct {
        std::uint64_t offset;
        std::size_t length;
    } cases[] = {
        {0, 1},     {1, 1},       {511, 2},    {100, 1000},         {0, 1024},  {512, 1024 + 1},
        {4097, 13}, {size - 1, 1}, {size - 700, 700}, {7, 2 * kAligningChunk + 3000},  // spans chunks
    };
    for (const auto& c : cases) {
        // One byte into the vector, so the memory is never aligned either.
        TDynamicCharArray storage(c.length + 1, 0xEE);
        const MutableByteView buffer(storage.data() + 1, c.length);
        const ReadOutcome read = s.volume->ReadAtWithReason(c.offset, buffer);
        const std::string where = std::to_string(c.offset) + "+" + std::to_string(c.length);
        ASSERT_EQ(read.bytesRead, c.length) << where;
        EXPECT_EQ(read.errorCode, 0) << where;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), s.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)))
            << where;
        EXPECT_EQ(storage[0], 0xEE) << where << ": wrote before the buffer";
    }
    EXPECT_EQ(s.raw->refused, 0);
}

TEST(AligningVolume, AlignedReadsGoStraightThrough) {
    AligningSetup s = Make(64 * kSector);
    std::unique_ptr<std::uint8_t[], void (*)(std::uint8_t*)> memory(
        new (std::align_val_t{kSector}) std::uint8_t[8 * kSector],
        [](std::uint8_t* p) { ::operator delete[](p, std::align_val_t{kSector}); });
    const MutableByteView buffer(memory.get(), 8 * kSector);
    EXPECT_EQ(s.volume->ReadAt(16 * kSector, buffer), buffer.size());
    EXPECT_EQ(s.raw->reads, 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), s.bytes.begin() + 16 * kSector));
}

TEST(AligningVolume, ShortReadsStopWhereTheVolumeStopped) {
    const std::size_t size = 64 * kSector + 200;  // an image need not end on a sector
    const std::uint64_t badSector = 40 * kSector;
    AligningSetup s = Make(size, {{badSector, kSector}});
    TDynamicCharArray buffer(3000);

    // Up to the bad sector: the bytes before it, and the volume's reason.
    const ReadOutcome bad = s.volume->ReadAtWithReason(badSector - 1001, buffer);
    EXPECT_EQ(bad.bytesRead, 1001u);
    EXPECT_NE(bad.errorCode, 0);
    EXPECT_FALSE(bad.errorText.empty());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1001, s.bytes.begin() + (badSector - 1001)));

    // At the end: what there is, no error; past the end: nothing.
    const ReadOutcome tail = s.volume->ReadAtWithReason(size - 300, buffer);
    EXPECT_EQ(tail.bytesRead, 300u);
    EXPECT_EQ(tail.errorCode, 0);
    EXPECT_EQ(s.volume->ReadAt(size + 5, buffer), 0u);
    EXPECT_EQ(s.volume->ReadAt(UINT64_MAX - 10, buffer), 0u);

    // A bad sector just past the asked-for bytes costs nothing.
    TDynamicCharArray before(100);
    const ReadOutcome clean = s.volume->ReadAtWithReason(badSector - 100, before);
    EXPECT_EQ(clean.bytesRead, 100u);
    EXPECT_EQ(clean.errorCode, 0);
    EXPECT_EQ(s.raw->refused, 0);
}

TEST(AligningVolume, ReadAroundLosesOnlyTheBadSectorOfA4096ByteSectorVolume) {
    constexpr std::uint32_t kBig = 4096;
    const std::uint64_t badSector = 10 * kBig;
    AligningSetup s = Make(32 * kBig, {{badSector, kBig}}, kBig);
    TDynamicCharArray buffer(5 * kBig + 1234);
    std::vector<ByteRange> lost;
    const std::uint64_t offset = 7 * kBig + 99;
    ReadAround(*s.volume, offset, buffer, kBig, lost);
    EXPECT_EQ(lost, (std::vector<ByteRange>{{badSector, kBig}}));
    EXPECT_EQ(s.raw->refused, 0);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + (badSector - offset), s.bytes.begin() + offset));
}

TEST(AligningVolume, AnUnusableAlignmentIsTakenAs4096) {
    for (const std::uint32_t alignment : {0u, 3u, 1000u, 1u << 30}) {
        AligningVolume volume(std::make_unique<MemoryVolume>(TDynamicCharArray(16)), alignment);
        EXPECT_EQ(volume.Alignment(), 4096u) << alignment;
    }
}

}  // namespace
}  // namespace brevinor
