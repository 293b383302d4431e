#include "scan/AffectedBytes.h"

#include <algorithm>

#include "platform/ReadAround.h"
#include "scan/DeepScan.h"
#include "scan/RecordCarver.h"

namespace brevinor {
namespace {

constexpr std::size_t kReadPieceBytes = std::size_t{1} << 20;

}  // namespace

AffectedBytesFinder::AffectedBytesFinder(VolumeReader& volume, const VolumeGeometry& geometry, const MftMap& mft,
                                         bool readToFind)
    : volume_(volume), geometry_(geometry), records_(volume, mft, geometry.BytesPerFileRecord), readToFind_(readToFind) {}

bool AffectedBytesFinder::Find(const FoundFile& file, StreamUnreadBytes& out) {
    out.counted = 0;
    out.unread.clear();
    const std::uint32_t clusterSize = geometry_.BytesPerCluster;
    switch (file.source) {
        case RowSource::Mft:
            if (!records_.Read(file.recordNumber, record_)) return false;
            ReadStreamClusters(record_, file.recordNumber, &records_, volume_, clusterSize, stream_);
            break;
        case RowSource::Carved: {
            // As the deep scan read it: the record alone, its extension records' numbers
            // now naming other records.
            record_.assign(CarvedRecordSizeAt(volume_, file.location, geometry_.BytesPerFileRecord), 0);
            if (ReadVolumeAt(volume_, file.location, record_) != record_.size()) return false;
            if (!CarveRecord(record_)) return false;
            ReadStreamClusters(record_, file.recordNumber, nullptr, volume_, clusterSize, stream_);
            break;
        }
        // Metadata only, or read from a snapshot (not from this volume's clusters).
        case RowSource::Index:
        case RowSource::Journal:
        case RowSource::Snapshot: return false;
    }
    if (stream_.kind != StreamClusters::Kind::NonResident) return false;
    FindUnreadStreamBytes(stream_, volume_, clusterSize, out);
    if (readToFind_ && out.unread.empty()) ReadToFind(out);
    return true;
}

void AffectedBytesFinder::ReadToFind(StreamUnreadBytes& out) {
    const std::uint32_t clusterSize = geometry_.BytesPerCluster;
    const std::uint64_t limit = std::min(stream_.size, stream_.initializedSize);
    const std::uint64_t end = (limit + clusterSize - 1) / clusterSize * clusterSize;
    scratch_.resize(kReadPieceBytes);
    for (const Extent& e : stream_.extents) {
        if (e.sparse || e.streamOffset >= end) continue;
        const std::uint64_t length = std::min(e.length, end - e.streamOffset);
        for (std::uint64_t done = 0; done < length;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPieceBytes, length - done));
            ReadAround(volume_, e.volumeOffset + done, MutableByteView(scratch_).first(n), geometry_.BytesPerSector,
                       out.unread);
            done += n;
        }
    }
}

std::vector<ByteRange> MergedByteRanges(std::vector<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    std::vector<ByteRange> merged;
    for (const ByteRange& r : ranges) {
        if (r.length == 0) continue;
        if (!merged.empty() && r.offset <= merged.back().offset + merged.back().length) {
            const std::uint64_t end = std::max(merged.back().offset + merged.back().length, r.offset + r.length);
            merged.back().length = end - merged.back().offset;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

}  // namespace brevinor
