#include "platform/ReadAround.h"

#include <algorithm>
#include <limits>

namespace brevinor {
namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint64_t>::max();

// Re-reads the part of a range that a first read left out. Each attempt reads [pos, stop);
// a whole success doubles the next piece, a failure halves it, and a failure within one
// sector loses that sector.
class Retry {
public:
    Retry(VolumeReader& volume, std::uint64_t offset, MutableByteView buffer, std::uint64_t sector,
          std::vector<ByteRange>& lost)
        : volume_(volume), offset_(offset), buffer_(buffer), sector_(sector), lost_(lost) {}

    // Continues after a first read that got `got` bytes; returns the bytes read in all.
    std::size_t Run(std::size_t got) {
        const std::uint64_t end = offset_ + buffer_.size();
        // Bytes past the volume's end cannot be read: they are not tried.
        std::uint64_t readableEnd = end;
        const std::uint64_t volumeSize = volume_.Size();
        if (volumeSize != 0 && volumeSize < end) readableEnd = std::max(volumeSize, offset_ + got);

        std::size_t read = got;
        std::uint64_t pos = offset_ + got;
        std::uint64_t piece = AfterShortRead(pos, end, got);
        while (pos < readableEnd) {
            const std::uint64_t stop = PieceEnd(pos, piece, readableEnd);
            const MutableByteView part = buffer_.subspan(pos - offset_, stop - pos);
            const std::size_t n = std::min(volume_.ReadAt(pos, part), part.size());
            pos += n;
            read += n;
            if (pos == stop) {
                piece = piece > kMaxOffset / 2 ? kMaxOffset : piece * 2;
                continue;
            }
            const std::uint64_t sectorEnd = std::min(NextBoundary(pos), readableEnd);
            if (n == 0 && stop <= sectorEnd) {  // nothing of this sector can be read
                Lose(pos, sectorEnd);
                pos = sectorEnd;
                piece = sector_;
                continue;
            }
            piece = AfterShortRead(pos, stop, n);
        }
        if (pos < end) Lose(pos, end);
        return read;
    }

private:
    // The next piece after a read of [.., stop) stopped at pos having got n bytes: one that
    // got somewhere stopped near the bad spot, so the sector at pos is tried alone; one that
    // got nothing is tried again at half its length.
    std::uint64_t AfterShortRead(std::uint64_t pos, std::uint64_t stop, std::size_t n) const {
        if (n != 0) return sector_;
        return std::max(sector_, (stop - pos) / 2);
    }

    // The end of the piece read at pos: at most piece bytes, on a sector boundary unless
    // that is the readable end.
    std::uint64_t PieceEnd(std::uint64_t pos, std::uint64_t piece, std::uint64_t readableEnd) const {
        const std::uint64_t stop = pos + std::min(piece, readableEnd - pos);
        if (stop == readableEnd) return stop;
        const std::uint64_t aligned = stop - stop % sector_;
        return aligned > pos ? aligned : std::min(NextBoundary(pos), readableEnd);
    }

    std::uint64_t NextBoundary(std::uint64_t pos) const {
        const std::uint64_t start = pos - pos % sector_;
        return start > kMaxOffset - sector_ ? kMaxOffset : start + sector_;
    }

    void Lose(std::uint64_t from, std::uint64_t to) {
        const MutableByteView part = buffer_.subspan(from - offset_, to - from);
        std::fill(part.begin(), part.end(), std::uint8_t{0});
        AppendByteRange(lost_, {from, to - from});
    }

    VolumeReader& volume_;
    std::uint64_t offset_;
    MutableByteView buffer_;
    std::uint64_t sector_;
    std::vector<ByteRange>& lost_;
};

}  // namespace

void AppendByteRange(std::vector<ByteRange>& ranges, ByteRange range) {
    if (range.length == 0) return;
    if (!ranges.empty()) {
        ByteRange& last = ranges.back();
        const bool adjacent = last.offset <= kMaxOffset - last.length && last.offset + last.length == range.offset;
        if (adjacent && range.length <= kMaxOffset - last.length) {
            last.length += range.length;
            return;
        }
    }
    ranges.push_back(range);
}

std::size_t ReadAround(VolumeReader& volume, std::uint64_t offset, MutableByteView buffer, std::uint32_t sectorSize,
                       std::vector<ByteRange>& lost) {
    if (buffer.empty()) return 0;
    if (offset > kMaxOffset - buffer.size()) {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        AppendByteRange(lost, {offset, buffer.size()});
        return 0;
    }
    const std::size_t got = std::min(volume.ReadAt(offset, buffer), buffer.size());
    if (got == buffer.size()) return got;
    const std::uint64_t sector = sectorSize == 0 ? kDefaultRetrySectorSize : sectorSize;
    return Retry(volume, offset, buffer, sector, lost).Run(got);
}

}  // namespace brevinor
