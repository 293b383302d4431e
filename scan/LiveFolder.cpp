/*
 * Reads a folder's live index entries and a small file's unnamed data directly from MFT records
 * and the volume. ReadLiveFolderEntries walks the folder's attributes. The resident $INDEX_ROOT
 * gives the index block size and the first entries, and each allocated block of $INDEX_ALLOCATION
 * is then read whole and parsed. TakeLive keeps only entries that are outside slack, have a known
 * reference and are not DOS names. ReadSmallFileData copies the first unnamed $DATA attribute,
 * either resident or read extent by extent into a zero-filled buffer; the record-number overload
 * reads the record and passes it on.
 */
#include "scan/LiveFolder.h"

#include <algorithm>

#include "volume/Attribute.h"
#include "volume/DataAttribute.h"
#include "volume/DataRuns.h"
#include "volume/FileRecord.h"
#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

constexpr std::uint32_t kTypeIndexRoot = 0x90;
constexpr std::uint32_t kTypeIndexAllocation = 0xA0;
constexpr std::uint8_t kDosNameSpace = 2;

void TakeLive(const IndexNode& node, std::vector<IndexEntry>& out) {
    for (const IndexEntry& entry : node.entries) {
        // Entries in slack or with an unknown reference are dropped, and so are DOS names, which
        // would list a file that has a long name a second time.
        if (!entry.inSlack && entry.referenceKnown && entry.nameSpace != kDosNameSpace) out.push_back(entry);
    }
}

}  // namespace

std::optional<std::vector<IndexEntry>> ReadLiveFolderEntries(VolumeReader& volume, const VolumeGeometry& geometry,
                                                             const MftRecordReader& records, std::uint64_t recordNumber,
                                                             std::uint64_t maxIndexBytes) {
    TDynamicCharArray bytes;
    if (!records.Read(recordNumber, bytes)) return std::nullopt;
    const std::optional<FileRecord> record = FileRecord::From(ByteView(bytes.data(), bytes.size()));
    // Only a base record of a folder in use is read; an extension record or a deleted folder gives
    // nothing.
    if (!record || !record->InUse() || !record->IsDirectory() || !record->IsBaseRecord()) return std::nullopt;
    IndexParseOptions options;
    options.parentRecord = recordNumber;
    // Slack is not searched, so only the entries the index holds now are returned.
    options.searchSlack = false;
    std::vector<IndexEntry> entries;
    std::uint32_t blockSize = 0;
    AttributeWalk walk = record->Attributes();
    while (const std::optional<Attribute> a = walk.Next()) {
        if (a->Type() == kTypeIndexRoot && a->NonResidentFlag() == 0) {
            // blockSize comes from $INDEX_ROOT, which comes before $INDEX_ALLOCATION because NTFS
            // stores attributes by ascending type; a root without it leaves 0, and the allocation
            // is then skipped.
            if (FieldFits(a->ResidentValue(), layout::kIndexRootBlockSize, 4)) {
                blockSize = ReadU32(a->ResidentValue(), layout::kIndexRootBlockSize);
            }
            if (const Result<IndexNode> root = ParseIndexRoot(a->ResidentValue(), options)) TakeLive(*root, entries);
        } else if (a->Type() == kTypeIndexAllocation && a->NonResidentFlag() == 1) {
            const std::optional<DataAttribute> data = DataAttribute::From(*a);
            // A block size outside 512..65536, a bad data attribute or a bad run list skips the
            // allocation and keeps the root's entries.
            if (!data || blockSize < 512 || blockSize > 65536) continue;
            const Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
            if (!runs) continue;
            const auto extents = RunsToExtents(*runs, static_cast<std::uint64_t>(data->StartingVcn()), geometry.BytesPerCluster);
            if (!extents) continue;
            TDynamicCharArray block(blockSize);
            std::uint64_t total = 0;
            for (const Extent& extent : *extents) {
                if (extent.sparse) continue;
                // total grows by one block before each read and is counted over all extents: with
                // maxIndexBytes at 16 MiB and 4096-byte blocks, 4096 blocks are read and the loop
                // stops at the next one.
                for (std::uint64_t at = 0; at + blockSize <= extent.length && (total += blockSize) <= maxIndexBytes;
                     at += blockSize) {
                    // A block that reads short or does not parse is passed over, but it still
                    // counts toward total.
                    if (ReadVolumeAt(volume, extent.volumeOffset + at, MutableByteView(block)) != blockSize) continue;
                    if (const Result<IndexNode> node = ParseIndexBlock(MutableByteView(block), options)) {
                        TakeLive(*node, entries);
                    }
                }
            }
        }
    }
    // Root entries come first and the blocks' entries follow in extent order; they are not sorted.
    return entries;
}

std::optional<TDynamicCharArray> ReadSmallFileData(VolumeReader& volume, const VolumeGeometry& geometry,
                                                   const MftRecordReader& records, std::uint64_t recordNumber,
                                                   std::size_t maxBytes) {
    TDynamicCharArray bytes;
    if (!records.Read(recordNumber, bytes)) return std::nullopt;
    return ReadSmallFileData(volume, geometry, ByteView(bytes.data(), bytes.size()), maxBytes);
}

std::optional<TDynamicCharArray> ReadSmallFileData(VolumeReader& volume, const VolumeGeometry& geometry,
                                                   ByteView fixedUpRecord, std::size_t maxBytes) {
    const std::optional<FileRecord> record = FileRecord::From(fixedUpRecord);
    if (!record) return std::nullopt;
    AttributeWalk walk = record->Attributes();
    while (const std::optional<Attribute> a = walk.Next()) {
        // Only the first unnamed $DATA attribute counts; named streams are passed over.
        if (a->Type() != layout::kTypeData || a->IsNamed()) continue;
        const std::optional<DataAttribute> data = DataAttribute::From(*a);
        // Compressed or encrypted data gives nothing, because its clusters do not hold the plain
        // bytes.
        if (!data || data->IsCompressed() || data->IsEncrypted()) return std::nullopt;
        if (data->IsResident()) {
            if (data->Value().size() > maxBytes) return std::nullopt;
            return TDynamicCharArray(data->Value().begin(), data->Value().end());
        }
        // StartingVcn 0 means this attribute's runs begin the stream; only those runs are read.
        if (data->StartingVcn() != 0 || data->RealSize() > maxBytes) return std::nullopt;
        const Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
        if (!runs) return std::nullopt;
        const auto extents = RunsToExtents(*runs, 0, geometry.BytesPerCluster);
        if (!extents) return std::nullopt;
        // The buffer starts zeroed, so sparse extents and bytes past the initialized size read as
        // zeros.
        TDynamicCharArray out(static_cast<std::size_t>(data->RealSize()), 0);
        const std::uint64_t initialized = std::min(data->RealSize(), data->InitializedSize());
        for (const Extent& e : *extents) {
            if (e.sparse || e.streamOffset >= initialized) continue;
            // Because initialized never exceeds RealSize, no read runs past out: with real size
            // 10000, initialized size 6000 and one 8192-byte extent, 6000 bytes are read and 4000
            // zeros follow.
            const std::uint64_t length = std::min(e.length, initialized - e.streamOffset);
            const MutableByteView into(out.data() + e.streamOffset, static_cast<std::size_t>(length));
            // One failed read gives nothing rather than partial data.
            if (ReadVolumeAt(volume, e.volumeOffset, into) != into.size()) return std::nullopt;
        }
        return out;
    }
    // A record without unnamed $DATA gives nothing.
    return std::nullopt;
}

}  // namespace brevinor
