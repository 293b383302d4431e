#include "recovery/StreamReader.h"

#include <algorithm>
#include <cstring>

#include "recovery/WofStreamReader.h"
#include "volume/Lznt1.h"

namespace brevinor {
namespace {

std::uint64_t Total(const std::vector<ByteRange>& ranges) {
    std::uint64_t total = 0;
    for (const ByteRange& r : ranges) total += r.length;
    return total;
}

// Fills out with the stream's bytes [from, from + out.size()) as the extents hold them:
// sparse or undescribed bytes are zeros; readLimit cuts what is read from the volume (the
// initialized size). Lost sectors are recorded in stream offsets.
void ReadRange(VolumeReader& volume, const StreamPlan& plan, std::uint64_t from, MutableByteView out,
               std::uint64_t readLimit, std::uint32_t sectorSize, StreamLosses& losses) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    const std::uint64_t to = from + out.size();
    auto it = std::upper_bound(plan.extents.begin(), plan.extents.end(), from,
                               [](std::uint64_t p, const Extent& e) { return p < e.streamOffset; });
    if (it != plan.extents.begin()) --it;
    std::vector<ByteRange> lost;
    for (; it != plan.extents.end() && it->streamOffset < to; ++it) {
        const std::uint64_t begin = std::max(from, it->streamOffset);
        const std::uint64_t end = std::min({to, it->streamOffset + it->length, std::max(readLimit, begin)});
        if (it->sparse || begin >= end) continue;
        const std::uint64_t volumeOffset = it->volumeOffset + (begin - it->streamOffset);
        lost.clear();
        ReadAround(volume, volumeOffset, out.subspan(static_cast<std::size_t>(begin - from), static_cast<std::size_t>(end - begin)),
                   sectorSize, lost);
        for (const ByteRange& r : lost) AppendByteRange(losses.unreadable, {begin + (r.offset - volumeOffset), r.length});
    }
}

// True when every byte of the stream's [from, to) lies in non-sparse extents.
bool AllStored(const StreamPlan& plan, std::uint64_t from, std::uint64_t to, bool& anyStored) {
    std::uint64_t covered = from;
    bool all = true;
    anyStored = false;
    for (const Extent& e : plan.extents) {
        if (e.streamOffset + e.length <= from || e.streamOffset >= to) continue;
        if (e.streamOffset > covered) all = false;
        if (e.sparse) {
            all = false;
        } else {
            anyStored = true;
        }
        covered = std::max(covered, std::min(to, e.streamOffset + e.length));
    }
    return all && covered >= to;
}

bool StreamCompressed(VolumeReader& volume, const StreamPlan& plan, std::uint32_t sectorSize, const ByteSink& sink,
                      StreamLosses& losses) {
    const std::uint64_t unit = plan.compressionUnitBytes;
    TDynamicCharArray stored(static_cast<std::size_t>(unit));
    TDynamicCharArray expanded(static_cast<std::size_t>(unit));
    for (std::uint64_t at = 0; at < plan.size; at += unit) {
        const std::uint64_t end = at + unit;
        const std::size_t keep = static_cast<std::size_t>(std::min(unit, plan.size - at));
        bool anyStored = false;
        if (AllStored(plan, at, end, anyStored)) {
            // A unit that did not shrink is stored as it is.
            ReadRange(volume, plan, at, expanded, UINT64_MAX, sectorSize, losses);
        } else if (!anyStored) {
            std::fill(expanded.begin(), expanded.end(), std::uint8_t{0});
        } else {
            // The unit's stored clusters come first, then sparse ones: they hold the
            // compressed form.
            ReadRange(volume, plan, at, stored, UINT64_MAX, sectorSize, losses);
            std::fill(expanded.begin(), expanded.end(), std::uint8_t{0});
            const Lznt1Result result = DecompressLznt1(stored, expanded);
            if (!result.ok()) {
                const std::uint64_t bad = std::min<std::uint64_t>(result.produced, keep);
                if (keep > bad) AppendByteRange(losses.undecodable, {at + bad, keep - bad});
                if (losses.firstDecodeError.empty()) {
                    losses.firstDecodeError = "unit at byte " + std::to_string(at) + ": " + result.error;
                }
                std::fill(expanded.begin() + static_cast<std::ptrdiff_t>(bad), expanded.end(), std::uint8_t{0});
            }
        }
        if (!sink(ByteView(expanded).first(keep))) return false;
    }
    return true;
}

}  // namespace

std::uint64_t StreamLosses::UnreadableBytes() const { return Total(unreadable); }
std::uint64_t StreamLosses::UndecodableBytes() const { return Total(undecodable); }

void ReadStreamRange(VolumeReader& volume, const StreamPlan& plan, std::uint64_t from, MutableByteView out,
                     std::uint32_t sectorSize, StreamLosses& losses) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (plan.resident) {
        const ByteView value(plan.residentValue);
        if (from < value.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), value.size() - from));
            std::memcpy(out.data(), value.data() + from, n);
        }
        return;
    }
    if (from >= plan.size) return;
    const std::uint64_t n = std::min<std::uint64_t>(out.size(), plan.size - from);
    ReadRange(volume, plan, from, out.first(static_cast<std::size_t>(n)), plan.initializedSize, sectorSize, losses);
}

bool StreamData(VolumeReader& volume, const StreamPlan& plan, std::uint32_t sectorSize, const ByteSink& sink,
                StreamLosses& losses) {
    if (plan.wof) return StreamWofData(volume, *plan.wof, plan.size, sectorSize, sink, losses);
    if (plan.resident) return plan.residentValue.empty() || sink(plan.residentValue);
    if (plan.compressionUnitBytes != 0) return StreamCompressed(volume, plan, sectorSize, sink, losses);
    TDynamicCharArray buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kStreamPieceBytes, plan.size)));
    for (std::uint64_t at = 0; at < plan.size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), plan.size - at));
        const MutableByteView piece = MutableByteView(buffer).first(n);
        ReadRange(volume, plan, at, piece, plan.initializedSize, sectorSize, losses);
        if (!sink(piece)) return false;
        at += n;
    }
    return true;
}

TDynamicCharArray ReadStream(VolumeReader& volume, const StreamPlan& plan, std::uint32_t sectorSize,
                             StreamLosses& losses) {
    TDynamicCharArray out;
    StreamData(volume, plan, sectorSize, [&](ByteView piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    }, losses);
    return out;
}

}  // namespace brevinor
