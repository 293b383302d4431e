/*
 * Answers how many clusters of a range are in use, and which, from the volume's cluster bitmap
 * read in 64 KiB chunks. Open maps the bitmap's unnamed $DATA to volume extents and fixes the
 * cluster count. Count and InUseRuns cut a range at that count, and ForEachPiece splits it at
 * chunk boundaries. ChunkAt serves each chunk from a small cache ordered by last use, calling
 * ReadChunk on a miss.
 */
#include "volume/ClusterBitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/CheckedMath.h"
#include "volume/Attribute.h"
#include "volume/DataAttribute.h"
#include "volume/FileRecord.h"

namespace brevinor {
namespace {

constexpr std::uint64_t kBitsPerChunk = std::uint64_t{ClusterBitmap::kChunkBytes} * 8;

// Set bits among bits [from, from + count) of bytes (bit 0 is the lowest bit of byte 0).
std::uint64_t CountSetBits(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t count) {
    std::uint64_t total = 0;
    std::uint64_t bit = from;
    const std::uint64_t end = from + count;
    // Example with from 3 and count 100: bits 3..7 go singly, one 64-bit word reaches bit 72,
    // three whole bytes reach 96, then bits 96..102 go singly.
    while (bit < end && bit % 8 != 0) {
        total += (bytes[bit / 8] >> (bit % 8)) & 1u;
        ++bit;
    }
    while (end - bit >= 64) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + bit / 8, sizeof word);  // bit order within the word does not matter for a count
        total += static_cast<std::uint64_t>(std::popcount(word));
        bit += 64;
    }
    while (end - bit >= 8) {
        total += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(bytes[bit / 8])));
        bit += 8;
    }
    while (bit < end) {
        total += (bytes[bit / 8] >> (bit % 8)) & 1u;
        ++bit;
    }
    return total;
}

void AppendRun(std::vector<ClusterRun>& runs, std::uint64_t first, std::uint64_t count) {
    // Merges a run that starts right where the last one ends, so runs given in ascending order
    // stay maximal.
    if (!runs.empty() && runs.back().first + runs.back().count == first) {
        runs.back().count += count;
    } else {
        runs.push_back({first, count});
    }
}

}  // namespace

ClusterBitmap::ClusterBitmap(VolumeReader& volume, std::vector<Extent> extents, std::uint64_t bitmapBytes,
                             std::uint64_t clusterCount)
    : volume_(&volume), extents_(std::move(extents)), bitmapBytes_(bitmapBytes) {
    std::uint64_t bits = 0;
    // The bitmap describes no more clusters than it has bits. This cap also keeps every bit that
    // Count and InUseRuns read inside the bytes ReadChunk returns. An overflowing product means no
    // cap.
    if (!CheckedMul(bitmapBytes, std::uint64_t{8}, bits)) bits = UINT64_MAX;
    clusterCount_ = std::min(clusterCount, bits);
}

Result<ClusterBitmap> ClusterBitmap::Open(VolumeReader& volume, const MftRecordReader& records,
                                          std::uint32_t clusterSize) {
    TDynamicCharArray buffer;
    if (const Result<void> read = records.Read(kBitmapRecord, buffer); !read) {
        return Error::Plain("the cluster bitmap's record: " + read.error().Message());
    }
    const auto record = FileRecord::From(buffer);
    std::optional<DataAttribute> data;
    if (record) {
        AttributeWalk walk = record->Attributes();
        while (const auto a = walk.Next()) {
            if (a->Type() != layout::kTypeData || a->IsNamed()) continue;
            data = DataAttribute::From(*a);
            break;
        }
    }
    // Only a non-resident stream starting at VCN 0 maps the bitmap from its first byte, and a zero
    // cluster size would divide below.
    if (!data || data->IsResident() || data->StartingVcn() != 0 || clusterSize == 0) {
        return Error::Plain("the cluster bitmap's record holds no usable $DATA");
    }
    const Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
    auto extents = runs ? RunsToExtents(*runs, 0, clusterSize) : std::nullopt;
    if (!extents) {
        return Error::Plain("the cluster bitmap's data runs are damaged");
    }
    // The bytes really written: no more than the initialized size claims.
    const std::uint64_t bytes = std::min(data->RealSize(), data->InitializedSize());
    std::uint64_t clusters = UINT64_MAX;
    // A size of 0 means the volume's size is unknown, so only the bitmap's bits cut the count.
    if (volume.Size() != 0) clusters = volume.Size() / clusterSize;
    return ClusterBitmap(volume, std::move(*extents), bytes, clusters);
}

bool ClusterBitmap::ReadChunk(std::uint64_t chunkIndex, TDynamicCharArray& out) {
    ++chunkReads_;
    const std::uint64_t begin = chunkIndex * kChunkBytes;
    // The last chunk is shorter when the bitmap does not end on a chunk boundary.
    const std::uint64_t end = std::min(begin + kChunkBytes, bitmapBytes_);
    out.assign(static_cast<std::size_t>(end - begin), 0);
    std::uint64_t pos = begin;
    for (const Extent& e : extents_) {
        if (pos >= end) break;
        // An extent that ends at or before pos lies wholly before the part still to read.
        if (e.streamOffset + e.length <= pos) continue;
        if (e.streamOffset > pos || e.sparse) return false;  // a hole in the bitmap's runs
        const std::uint64_t pieceEnd = std::min(end, e.streamOffset + e.length);
        std::uint64_t at = 0;
        if (!CheckedAdd(e.volumeOffset, pos - e.streamOffset, at)) return false;
        const MutableByteView target(out.data() + (pos - begin), static_cast<std::size_t>(pieceEnd - pos));
        if (ReadVolumeAt(*volume_, at, target) != target.size()) return false;
        pos = pieceEnd;
    }
    // False when the extents run out before the chunk's end.
    return pos >= end;
}

const ClusterBitmap::Chunk* ClusterBitmap::ChunkAt(std::uint64_t chunkIndex) {
    // useCounter_ only grows, so the smallest lastUse marks the chunk used longest ago.
    ++useCounter_;
    for (Chunk& c : chunks_) {
        if (c.index == chunkIndex) {
            c.lastUse = useCounter_;
            // A chunk that failed to read stays cached as unreadable, so it is not read again
            // until evicted.
            return c.readable ? &c : nullptr;
        }
    }
    Chunk* slot = nullptr;
    if (chunks_.size() < kChunksKept) {
        // emplace_back can move the held chunks, so a pointer from ChunkAt holds only until the
        // next call.
        slot = &chunks_.emplace_back();
    } else {
        slot = &*std::min_element(chunks_.begin(), chunks_.end(),
                                  [](const Chunk& a, const Chunk& b) { return a.lastUse < b.lastUse; });
    }
    slot->index = chunkIndex;
    slot->lastUse = useCounter_;
    slot->readable = ReadChunk(chunkIndex, slot->bytes);
    return slot->readable ? slot : nullptr;
}

template <typename Visit>
bool ClusterBitmap::ForEachPiece(std::uint64_t first, std::uint64_t count, Visit visit) {
    std::uint64_t lcn = first;
    std::uint64_t left = count;
    while (left != 0) {
        const std::uint64_t chunkIndex = lcn / kBitsPerChunk;
        const std::uint64_t bitInChunk = lcn % kBitsPerChunk;
        // Example: first 524000 and count 1000 give 288 bits at the end of chunk 0, then 712 bits
        // from the start of chunk 1.
        const std::uint64_t piece = std::min(left, kBitsPerChunk - bitInChunk);
        const Chunk* chunk = ChunkAt(chunkIndex);
        if (chunk == nullptr) return false;
        visit(lcn, piece, bitInChunk, chunk->bytes.data());
        lcn += piece;
        left -= piece;
    }
    return true;
}

std::optional<ClusterBitmap::Tally> ClusterBitmap::Count(std::uint64_t first, std::uint64_t count) {
    Tally tally;
    // With 1000 clusters, first 990 and count 20 give 10 inside and 10 outside. A range starting
    // past the end is all outside.
    const std::uint64_t inside = first >= clusterCount_ ? 0 : std::min(count, clusterCount_ - first);
    tally.outside = count - inside;
    const bool ok = ForEachPiece(first, inside, [&](std::uint64_t, std::uint64_t n, std::uint64_t bit, const std::uint8_t* bytes) {
        tally.inUse += CountSetBits(bytes, bit, n);
    });
    if (!ok) return std::nullopt;
    return tally;
}

std::optional<std::vector<ClusterRun>> ClusterBitmap::InUseRuns(std::uint64_t first, std::uint64_t count) {
    std::vector<ClusterRun> runs;
    const std::uint64_t inside = first >= clusterCount_ ? 0 : std::min(count, clusterCount_ - first);
    const bool ok = ForEachPiece(first, inside, [&](std::uint64_t lcn, std::uint64_t n, std::uint64_t bit, const std::uint8_t* bytes) {
        for (std::uint64_t i = 0; i < n;) {
            const std::uint64_t b = bit + i;
            const std::uint8_t byte = bytes[b / 8];
            // An aligned byte of all zeros or all ones, with at least 8 bits left, is taken whole.
            // Other bits go one at a time, merged into runs by AppendRun.
            if (b % 8 == 0 && n - i >= 8 && (byte == 0 || byte == 0xFF)) {  // a whole byte at once
                if (byte == 0xFF) AppendRun(runs, lcn + i, 8);
                i += 8;
                continue;
            }
            if ((byte >> (b % 8)) & 1u) AppendRun(runs, lcn + i, 1);
            ++i;
        }
    });
    if (!ok) return std::nullopt;
    return runs;
}

}  // namespace brevinor
