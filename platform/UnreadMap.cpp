/*
 * Answers which bytes of a span are unread by searching the sorted unread ranges, whose last range
 * the constructor makes run from the map's end to 2^64 - 1. AppendUnread clips each overlapping
 * range to the span. UnreadBytes sums those pieces, and ReadRun measures the read bytes before the
 * next unread one.
 */
#include "platform/UnreadMap.h"

#include <algorithm>
#include <limits>

namespace brevinor {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t EndOf(const ByteRange& r) { return r.offset + r.length; }

}  // namespace

UnreadMap::UnreadMap(std::vector<ByteRange> unread, std::uint64_t end, std::string origin, unsigned endLine)
    : unread_(std::move(unread)), end_(end), origin_(std::move(origin)), endLine_(endLine) {
    // Past the end nothing is known to have been read: one last range up to 2^64 - 1.
    if (end_ < kMax) {
        // A last unread range that already reaches end is stretched rather than followed by a
        // touching range, so ranges stay apart: {100, 50} with end 150 becomes {100, 2^64 - 101}.
        if (!unread_.empty() && EndOf(unread_.back()) == end_) {
            unread_.back().length = kMax - unread_.back().offset;
        } else {
            unread_.push_back({end_, kMax - end_});
        }
    }
}

void UnreadMap::AppendUnread(std::uint64_t offset, std::uint64_t length, std::vector<ByteRange>& out) const {
    if (length == 0) return;
    // stop is clamped to 2^64 - 1 so a span past the top cannot wrap: offset 2^64 - 10 with length
    // 20 stops at 2^64 - 1.
    const std::uint64_t stop = offset > kMax - length ? kMax : offset + length;
    // The first range that ends after offset.
    auto it = std::upper_bound(unread_.begin(), unread_.end(), offset,
                               [](std::uint64_t at, const ByteRange& r) { return at < EndOf(r); });
    for (; it != unread_.end() && it->offset < stop; ++it) {
        const std::uint64_t from = std::max(offset, it->offset);
        const std::uint64_t to = std::min(stop, EndOf(*it));
        if (from < to) out.push_back({from, to - from});
    }
}

std::uint64_t UnreadMap::UnreadBytes(std::uint64_t offset, std::uint64_t length) const {
    std::vector<ByteRange> parts;
    AppendUnread(offset, length, parts);
    std::uint64_t total = 0;
    for (const ByteRange& r : parts) total += r.length;
    return total;
}

std::uint64_t UnreadMap::ReadRun(std::uint64_t offset, std::uint64_t most) const {
    auto it = std::upper_bound(unread_.begin(), unread_.end(), offset,
                               [](std::uint64_t at, const ByteRange& r) { return at < EndOf(r); });
    if (it == unread_.end()) return std::min(most, kMax - offset);
    // A range that starts at or before offset and ends after it means offset itself is unread, so
    // no bytes can be read from there.
    if (it->offset <= offset) return 0;
    return std::min(most, it->offset - offset);
}

}  // namespace brevinor
