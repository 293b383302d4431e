// A volume in memory with bad spots, for tests of reading around them.
//
// Chosen byte ranges fail the way an I/O error does on a real disk. With partial reads
// (the default) a read that reaches a bad range returns the bytes before it, as pread does
// when an error stops it part way; without, such a read returns nothing at all, as pread
// does when the error hits its first block. ReadAtWithReason then gives EIO. Every ReadAt
// is counted and kept, so a test can say how much a read cost.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ReadAround.h"
#include "platform/Volume.h"

namespace brevinor::test {

class FaultyVolume final : public VolumeReader {
public:
    explicit FaultyVolume(TDynamicCharArray bytes, std::vector<ByteRange> bad = {}, bool partialReads = true)
        : bytes_(std::move(bytes)), bad_(std::move(bad)), partialReads_(partialReads) {}

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        return ReadAtWithReason(offset, buffer).bytesRead;
    }
    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override;
    std::uint64_t Size() const override { return bytes_.size(); }

    void SetBad(std::vector<ByteRange> bad) { bad_ = std::move(bad); }

    // The reads made so far: where each started and how many bytes it asked for.
    const std::vector<ByteRange>& Reads() const { return reads_; }

private:
    TDynamicCharArray bytes_;
    std::vector<ByteRange> bad_;
    bool partialReads_;
    std::vector<ByteRange> reads_;
};

// bytes filled with a pattern that differs from one 512-byte sector to the next, so a byte
// out of place shows.
TDynamicCharArray PatternBytes(std::size_t size);

}  // namespace brevinor::test
