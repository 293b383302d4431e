#include "recovery/WofStreamReader.h"

#include <algorithm>
#include <optional>
#include <string>

namespace brevinor {
namespace {

// A batch's stored bytes are read in one go when they span at most this much; a table
// whose entries jump about is read chunk by chunk.
constexpr std::uint64_t kMaxBatchSpan = 2 * kStreamPieceBytes;

// True when some of the stored stream's bytes [from, to) are described by no run.
bool Undescribed(const StreamPlan& stored, std::uint64_t from, std::uint64_t to) {
    for (const ByteRange& r : stored.undescribed) {
        if (r.offset < to && r.offset + r.length > from) return true;
    }
    return false;
}

// The stored stream's bytes [from, from + out.size()); false when any of them could not
// be read or is described by no run.
bool ReadStored(VolumeReader& volume, const StreamPlan& stored, std::uint64_t from, MutableByteView out,
                std::uint32_t sectorSize) {
    if (Undescribed(stored, from, from + out.size())) return false;
    StreamLosses lost;
    ReadStreamRange(volume, stored, from, out, sectorSize, lost);
    return lost.unreadable.empty();
}

class WofStreamer {
public:
    WofStreamer(VolumeReader& volume, const WofSource& source, std::uint64_t size, std::uint32_t sectorSize,
                StreamLosses& losses)
        : volume_(volume),
          source_(source),
          table_(size, source.compression.chunkSize),
          sectorSize_(sectorSize),
          losses_(losses) {}

    // Decompresses chunks [first, first + count) into out (their uncompressed bytes).
    void Batch(std::uint64_t first, std::uint64_t count, MutableByteView out) {
        const std::uint64_t streamSize = source_.stored.size;
        // Table entries first - 1 .. first + count - 1 (those that exist) give the chunks' bounds.
        entriesFrom_ = first == 0 ? 0 : first - 1;
        const std::uint64_t entriesTo = std::min(first + count, table_.Chunks() - 1);  // exclusive
        entries_.clear();
        bool tableRead = true;
        if (entriesTo > entriesFrom_) {
            const std::uint32_t width = table_.EntryBytes();
            raw_.resize(static_cast<std::size_t>((entriesTo - entriesFrom_) * width));
            tableRead = ReadStored(volume_, source_.stored, table_.EntryOffset(entriesFrom_), raw_, sectorSize_);
            for (std::size_t at = 0; at < raw_.size(); at += width) {
                entries_.push_back(width == 8 ? ReadU64(raw_, at) : ReadU32(raw_, at));
            }
        }
        // Stored ranges of the batch's chunks.
        std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> ranges(static_cast<std::size_t>(count));
        std::uint64_t spanBegin = UINT64_MAX;
        std::uint64_t spanEnd = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t chunk = first + i;
            const std::uint64_t before = chunk == 0 ? 0 : Entry(chunk - 1);
            const std::uint64_t own = Entry(chunk);
            const MutableByteView piece = Piece(out, first, chunk);
            if (!tableRead) {
                Lose(chunk, piece, "its entry in the chunk table could not be read");
                continue;
            }
            auto range = table_.StoredRange(chunk, before, own, streamSize);
            if (!range) {
                Lose(chunk, piece, range.error().Message());
                continue;
            }
            if (Undescribed(source_.stored, range->first, range->second)) {
                Lose(chunk, piece, "its stored bytes are described by no data run");
                continue;
            }
            ranges[static_cast<std::size_t>(i)] = *range;
            spanBegin = std::min(spanBegin, range->first);
            spanEnd = std::max(spanEnd, range->second);
        }
        const bool together = spanBegin < spanEnd && spanEnd - spanBegin <= kMaxBatchSpan;
        bool spanRead = false;
        if (together) {
            span_.resize(static_cast<std::size_t>(spanEnd - spanBegin));
            spanRead = ReadStored(volume_, source_.stored, spanBegin, span_, sectorSize_);
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto& range = ranges[static_cast<std::size_t>(i)];
            if (!range) continue;
            const std::uint64_t chunk = first + i;
            const MutableByteView piece = Piece(out, first, chunk);
            const std::size_t length = static_cast<std::size_t>(range->second - range->first);
            ByteView stored;
            if (together && spanRead) {
                stored = ByteView(span_).subspan(static_cast<std::size_t>(range->first - spanBegin), length);
            } else {
                // Read alone: the batch spans too much, or its read lost sectors somewhere.
                one_.resize(length);
                if (!ReadStored(volume_, source_.stored, range->first, one_, sectorSize_)) {
                    LoseUnreadable(chunk, piece);
                    continue;
                }
                stored = one_;
            }
            const ChunkDecodeResult r = DecompressWofChunk(source_.compression.algorithm, stored, piece);
            if (!r.ok()) {
                Lose(chunk, piece, "stored at stream bytes " + std::to_string(range->first) + "-" +
                                       std::to_string(range->second) + ", " + r.error);
            }
        }
    }

private:
    // Table entry j of the batch's (0 where the table has none: the last chunk's end).
    std::uint64_t Entry(std::uint64_t j) const {
        const std::uint64_t index = j - entriesFrom_;
        return j >= entriesFrom_ && index < entries_.size() ? entries_[static_cast<std::size_t>(index)] : 0;
    }
    MutableByteView Piece(MutableByteView out, std::uint64_t first, std::uint64_t chunk) const {
        const std::uint64_t offset = table_.ChunkOffset(chunk) - table_.ChunkOffset(first);
        return out.subspan(static_cast<std::size_t>(offset), table_.ChunkLength(chunk));
    }
    void Lose(std::uint64_t chunk, MutableByteView piece, const std::string& why) {
        std::fill(piece.begin(), piece.end(), std::uint8_t{0});
        AppendByteRange(losses_.undecodable, {table_.ChunkOffset(chunk), piece.size()});
        if (losses_.firstDecodeError.empty()) {
            losses_.firstDecodeError = "chunk " + std::to_string(chunk) + " of " + std::string(kWofStreamName) +
                                       " (file bytes " + std::to_string(table_.ChunkOffset(chunk)) + "+" +
                                       std::to_string(piece.size()) + "): " + why;
        }
    }
    void LoseUnreadable(std::uint64_t chunk, MutableByteView piece) {
        std::fill(piece.begin(), piece.end(), std::uint8_t{0});
        AppendByteRange(losses_.unreadable, {table_.ChunkOffset(chunk), piece.size()});
    }

    VolumeReader& volume_;
    const WofSource& source_;
    WofChunkTable table_;
    std::uint32_t sectorSize_;
    StreamLosses& losses_;
    std::uint64_t entriesFrom_ = 0;
    std::vector<std::uint64_t> entries_;
    TDynamicCharArray raw_;
    TDynamicCharArray span_;
    TDynamicCharArray one_;
};

}  // namespace

bool StreamWofData(VolumeReader& volume, const WofSource& source, std::uint64_t size, std::uint32_t sectorSize,
                   const ByteSink& sink, StreamLosses& losses) {
    const std::uint64_t chunkSize = source.compression.chunkSize;
    const std::uint64_t chunksPerPiece = std::max<std::uint64_t>(1, kStreamPieceBytes / chunkSize);
    TDynamicCharArray buffer(static_cast<std::size_t>(std::min<std::uint64_t>(chunksPerPiece * chunkSize, size)));
    if (!source.problem.empty()) {
        if (size != 0) {
            AppendByteRange(losses.undecodable, {0, size});
            if (losses.firstDecodeError.empty()) losses.firstDecodeError = source.problem;
        }
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        for (std::uint64_t at = 0; at < size; at += buffer.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
            if (!sink(ByteView(buffer).first(n))) return false;
        }
        return true;
    }
    WofStreamer streamer(volume, source, size, sectorSize, losses);
    const WofChunkTable table(size, source.compression.chunkSize);
    for (std::uint64_t first = 0; first < table.Chunks(); first += chunksPerPiece) {
        const std::uint64_t count = std::min(chunksPerPiece, table.Chunks() - first);
        const std::uint64_t begin = table.ChunkOffset(first);
        const std::uint64_t end = std::min(size, table.ChunkOffset(first + count));
        const MutableByteView piece = MutableByteView(buffer).first(static_cast<std::size_t>(end - begin));
        streamer.Batch(first, count, piece);
        if (!sink(piece)) return false;
    }
    return true;
}

}  // namespace brevinor
