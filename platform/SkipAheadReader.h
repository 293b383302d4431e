// Reading a large area of a failing disk in order without grinding through its bad parts.
//
// A failing disk can take seconds for every bad sector it is asked for; reading a large
// bad area sector by sector in order can take hours, all spent on bytes that will not
// come back, before the good bytes after it are reached. So, as GNU ddrescue does, a read
// that fails makes the reader skip ahead: the failed piece and a step after it are passed
// over (zeros, noted as skipped), the step doubling with every failure in a row (from
// 64 KiB to 64 MiB) and starting afresh after a read that succeeds. The skipped areas
// are come back to at the end: each is read backwards from its far end (a bad area is
// entered from its good side) with the same growing steps, and the edges of what stays
// bad are trimmed down to the sector. What is still not read then is lost and said.
//
// A bad area of N bytes costs about 2·log2(N / 64 KiB) + 25 failed reads instead of
// N / 512; good islands inside a bad area that the steps jumped over are lost with it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"

namespace brevinor {

struct SkipAheadOptions {
    std::uint64_t piece = 64 << 10;       // bytes per read after a failure, and the first step
    std::uint64_t maxStep = 64ull << 20;  // the longest step
    std::uint32_t sector = 512;           // the edges of a bad area are found to this
};

class SkipAheadReader {
public:
    explicit SkipAheadReader(VolumeReader& volume, SkipAheadOptions options = {});

    // The forward pass over [offset, offset + buffer.size()): the bytes it could not read
    // or skipped are zeros in buffer and are appended to skipped (merged when they touch).
    // The step carries over to the next call that does not begin before this one, so an
    // area read in several calls costs what one call would. Returns the bytes read.
    std::size_t ReadForward(std::uint64_t offset, MutableByteView buffer, std::vector<ByteRange>& skipped);

    // Comes back to a skipped area: buffer holds its buffer.size() bytes from offset; what
    // still cannot be read is zeros there and is appended to lost. A large area may be come
    // back to in pieces from its end down: a call that ends where the last one began goes
    // on with its step. Returns the bytes read.
    std::size_t ComeBack(std::uint64_t offset, MutableByteView buffer, std::vector<ByteRange>& lost);

    // Both at once, for a piece that must be whole before it is used (an MFT batch): the
    // forward pass, then its skipped areas come back to.
    std::size_t ReadWhole(std::uint64_t offset, MutableByteView buffer, std::vector<ByteRange>& lost);

    // Reads that failed (came back short) so far.
    std::uint64_t FailedReads() const { return failedReads_; }

private:
    std::size_t Read(std::uint64_t offset, MutableByteView buffer);
    std::uint64_t NextStep(std::uint64_t step) const;
    // The first bad byte of [from, to) read forwards from `from` (to when all of it reads),
    // found to the sector with as few failed reads as the halving allows.
    std::uint64_t TrimForward(std::uint64_t from, std::uint64_t to, MutableByteView buffer, std::uint64_t base);
    // The end of the last bad sector of [from, to), trimmed backwards from `to`.
    std::uint64_t TrimBackward(std::uint64_t from, std::uint64_t to, MutableByteView buffer, std::uint64_t base);

    VolumeReader& volume_;
    SkipAheadOptions options_;
    std::uint64_t step_ = 0;       // the last step taken in the current run of failures; 0 outside one
    std::uint64_t skipUntil_ = 0;  // the forward pass skips what lies before this
    std::uint64_t lastStart_ = 0;  // where the last forward pass began
    std::uint64_t backStep_ = 0;               // the backward pass's step at its last call's end
    std::uint64_t backSkipTo_ = 0;             // where that step reached (below backBegin_: to skip on)
    std::uint64_t backBegin_ = UINT64_MAX;     // where the last backward call began
    std::uint64_t failedReads_ = 0;
};

}  // namespace brevinor
