#include "platform/SkipAheadReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/ReadAround.h"

namespace brevinor {
namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint64_t>::max();

std::uint64_t AlignDown(std::uint64_t value, std::uint64_t unit) { return value - value % unit; }

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kMaxOffset - b ? kMaxOffset : a + b; }

void Zero(MutableByteView buffer, std::uint64_t base, std::uint64_t from, std::uint64_t to) {
    std::memset(buffer.data() + (from - base), 0, static_cast<std::size_t>(to - from));
}

}  // namespace

SkipAheadReader::SkipAheadReader(VolumeReader& volume, SkipAheadOptions options) : volume_(volume), options_(options) {
    if (options_.sector == 0) options_.sector = kDefaultRetrySectorSize;
    options_.piece = std::max<std::uint64_t>(AlignDown(options_.piece, options_.sector), options_.sector);
    options_.maxStep = std::max(options_.maxStep, options_.piece);
}

std::size_t SkipAheadReader::Read(std::uint64_t offset, MutableByteView buffer) {
    const std::size_t got = std::min(volume_.ReadAt(offset, buffer), buffer.size());
    if (got < buffer.size()) ++failedReads_;
    return got;
}

std::uint64_t SkipAheadReader::NextStep(std::uint64_t step) const {
    return step == 0 ? options_.piece : std::min(step > kMaxOffset / 2 ? kMaxOffset : step * 2, options_.maxStep);
}

std::size_t SkipAheadReader::ReadForward(std::uint64_t offset, MutableByteView buffer, std::vector<ByteRange>& skipped) {
    if (buffer.empty()) return 0;
    const std::uint64_t end = SaturatingAdd(offset, buffer.size());
    // A pass that goes on forwards (the next request may overlap the last one's tail, or
    // begin after clusters it passes over) keeps its step; one that goes back starts afresh.
    if (offset < lastStart_) {
        step_ = 0;
        skipUntil_ = 0;
    }
    lastStart_ = offset;
    std::size_t read = 0;
    std::uint64_t pos = offset;
    // Once a read has failed, the rest is read in pieces: a long read that fails may have
    // failed anywhere in it.
    bool inPieces = step_ != 0;
    while (pos < end) {
        if (pos < skipUntil_) {
            const std::uint64_t to = std::min(skipUntil_, end);
            Zero(buffer, offset, pos, to);
            AppendByteRange(skipped, {pos, to - pos});
            pos = to;
            continue;
        }
        // Until a read fails the rest is asked for at once; after, a piece at a time.
        const std::uint64_t to =
            !inPieces ? end : std::min(end, SaturatingAdd(AlignDown(pos, options_.piece), options_.piece));
        const MutableByteView part = buffer.subspan(static_cast<std::size_t>(pos - offset), static_cast<std::size_t>(to - pos));
        const std::size_t got = Read(pos, part);
        read += got;
        pos += got;
        if (pos == to) {
            step_ = 0;
            continue;
        }
        if (!inPieces && to - (pos - got) > options_.piece) {
            inPieces = true;  // somewhere after pos: found by reading piece by piece
            continue;
        }
        inPieces = true;
        // A failure in the piece at pos: it and a step after it are skipped.
        step_ = NextStep(step_);
        skipUntil_ = SaturatingAdd(SaturatingAdd(AlignDown(pos, options_.piece), options_.piece), step_);
    }
    return read;
}

std::uint64_t SkipAheadReader::TrimForward(std::uint64_t from, std::uint64_t to, MutableByteView buffer,
                                           std::uint64_t base) {
    const std::uint64_t sector = options_.sector;
    std::uint64_t pos = from;
    std::uint64_t length = sector;
    while (pos < to) {
        std::uint64_t stop = std::min(to, AlignDown(SaturatingAdd(pos, length), sector));
        if (stop <= pos) stop = std::min(to, SaturatingAdd(AlignDown(pos, sector), sector));
        const std::uint64_t asked = stop - pos;
        const std::size_t got =
            Read(pos, buffer.subspan(static_cast<std::size_t>(pos - base), static_cast<std::size_t>(asked)));
        pos += got;
        if (got == asked) {
            length = std::min(length * 2, options_.maxStep);
        } else if (got != 0) {
            length = sector;  // the bad spot is right at pos: try its sector alone
        } else if (asked <= sector || stop - pos <= sector) {
            break;  // the sector at pos cannot be read
        } else {
            length = std::max<std::uint64_t>(sector, asked / 2);
        }
    }
    return pos;
}

std::uint64_t SkipAheadReader::TrimBackward(std::uint64_t from, std::uint64_t to, MutableByteView buffer,
                                            std::uint64_t base) {
    const std::uint64_t sector = options_.sector;
    std::uint64_t pos = to;
    std::uint64_t length = sector;
    while (pos > from) {
        std::uint64_t start = pos - std::min(length, pos - from);
        if (start != from) start = std::max(from, AlignDown(start, sector));
        if (start == pos) start = std::max(from, pos - std::min<std::uint64_t>(sector, pos - from));
        const std::uint64_t asked = pos - start;
        const std::size_t got =
            Read(start, buffer.subspan(static_cast<std::size_t>(start - base), static_cast<std::size_t>(asked)));
        if (got == asked) {
            pos = start;
            length = std::min(length * 2, options_.maxStep);
        } else if (asked <= sector) {
            break;  // the sector before pos cannot be read
        } else {
            length = std::max<std::uint64_t>(sector, asked / 2);
        }
    }
    return pos;
}

std::size_t SkipAheadReader::ComeBack(std::uint64_t offset, MutableByteView buffer, std::vector<ByteRange>& lost) {
    if (buffer.empty()) return 0;
    const std::uint64_t begin = offset;
    const std::uint64_t end = SaturatingAdd(offset, buffer.size());
    // The backward pass: from the far end towards the start, skipping back with growing
    // steps where reads fail. Each bad stretch it meets is noted, its end found exactly.
    struct Bad {
        std::uint64_t from;
        std::uint64_t to;
        bool fromKnownBad;  // a read failed right at from
    };
    std::vector<Bad> bad;  // from the end backwards
    // A call that goes on backwards from where the last one began (overlapping it by a
    // little, or not) keeps its step, and what the last one's step reached below it is
    // skipped here too.
    if (!(begin < backBegin_ && backBegin_ <= end)) {
        backStep_ = 0;
        backSkipTo_ = end;
    }
    std::uint64_t pos = end;
    std::uint64_t length = options_.piece;
    std::uint64_t step = backStep_;
    if (backSkipTo_ < backBegin_ && backSkipTo_ < pos) {
        const std::uint64_t to = std::max(begin, backSkipTo_);
        bad.push_back({to, pos, false});
        pos = to;
    }
    while (pos > begin) {
        std::uint64_t start = pos - std::min(length, pos - begin);
        if (start != begin) start = std::max(begin, AlignDown(start, options_.piece));
        if (start == pos) start = std::max(begin, pos - std::min(options_.piece, pos - begin));
        const std::uint64_t asked = pos - start;
        const std::size_t got =
            Read(start, buffer.subspan(static_cast<std::size_t>(start - begin), static_cast<std::size_t>(asked)));
        if (got == asked) {
            pos = start;
            length = std::min(length * 2, options_.maxStep);
            step = 0;
            backSkipTo_ = pos;
            continue;
        }
        // [start, start + got) was read; the bad part after it ends where trimming
        // backwards from pos stops.
        // Inside a run of failures the stretch goes on from the last one untrimmed.
        const std::uint64_t badFrom = start + got;
        const std::uint64_t badTo = step != 0 ? pos : TrimBackward(badFrom, pos, buffer, begin);
        length = options_.piece;
        if (got != 0) {
            bad.push_back({badFrom, badTo, true});
            pos = start;
            step = 0;
            backSkipTo_ = pos;
            continue;
        }
        step = NextStep(step);
        backSkipTo_ = start - std::min(step, start);
        const std::uint64_t skipTo = std::max(begin, backSkipTo_);
        bad.push_back({skipTo, badTo, false});
        pos = skipTo;
    }
    backStep_ = step;
    backBegin_ = begin;
    // What stays: each bad stretch with its start trimmed forwards; the rest is lost.
    std::size_t read = static_cast<std::size_t>(end - begin);
    std::vector<ByteRange> lostHere;
    for (auto it = bad.rbegin(); it != bad.rend(); ++it) {
        if (it->to <= it->from) continue;
        const std::uint64_t first = it->fromKnownBad ? it->from : TrimForward(it->from, it->to, buffer, begin);
        if (first >= it->to) continue;
        Zero(buffer, begin, first, it->to);
        read -= static_cast<std::size_t>(it->to - first);
        AppendByteRange(lostHere, {first, it->to - first});
    }
    for (const ByteRange& r : lostHere) AppendByteRange(lost, r);
    return read;
}

std::size_t SkipAheadReader::ReadWhole(std::uint64_t offset, MutableByteView buffer, std::vector<ByteRange>& lost) {
    std::vector<ByteRange> skipped;
    std::size_t read = ReadForward(offset, buffer, skipped);
    for (const ByteRange& r : skipped) {
        read += ComeBack(r.offset,
                         buffer.subspan(static_cast<std::size_t>(r.offset - offset), static_cast<std::size_t>(r.length)),
                         lost);
    }
    return read;
}

}  // namespace brevinor
