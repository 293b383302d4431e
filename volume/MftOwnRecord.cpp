#include "volume/MftOwnRecord.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/CheckedMath.h"
#include "volume/DataAttribute.h"
#include "volume/DataRuns.h"
#include "volume/FileAttributes.h"
#include "volume/FileRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

// The record's first unnamed $DATA attribute.
std::optional<Attribute> FindMftData(ByteView record) {
    const auto view = FileRecord::From(record);
    if (!view) return std::nullopt;
    AttributeWalk walk = view->Attributes();
    while (const auto a = walk.Next()) {
        if (a->Type() == layout::kTypeData && !a->IsNamed()) return a;
    }
    return std::nullopt;
}

// Adds the extents of the MFT's $DATA that sit in the records record 0's attribute list
// names, ordered by starting VCN, and moves lastVcn to the last of them. False, with the
// reason, when a listed extent cannot be had.
bool AddListedExtents(VolumeReader& volume, const VolumeGeometry& geometry, MftInfo& info, std::string& problem) {
    // Each round may map records that the next round needs; a list is a few rounds at most.
    const MftRecordReader reader(volume, info.map, geometry.BytesPerFileRecord);
    FileAttributes attributes = GatherFileAttributes(info.record, 0, &reader, volume, geometry.BytesPerCluster);
    if (!attributes.hasAttributeList) return true;
    if (!attributes.problems.empty()) {
        problem = attributes.problems.front();
        return false;
    }
    std::vector<DataAttribute> parts;
    for (const Attribute& a : attributes.attributes) {
        if (a.Type() != layout::kTypeData || a.IsNamed()) continue;
        const auto part = DataAttribute::From(a);
        if (!part || part->IsResident()) {
            problem = "an extent of $DATA is damaged";
            return false;
        }
        parts.push_back(*part);
    }
    std::sort(parts.begin(), parts.end(),
              [](const DataAttribute& a, const DataAttribute& b) { return a.StartingVcn() < b.StartingVcn(); });
    std::vector<MftExtent> extents;
    std::int64_t nextVcn = 0;
    for (const DataAttribute& part : parts) {
        if (part.StartingVcn() != nextVcn) {
            problem = "the extent starting at VCN " + std::to_string(part.StartingVcn()) + " does not follow VCN " +
                      std::to_string(nextVcn - 1);
            return false;
        }
        const Result<std::vector<DataRun>> runs = DecodeDataRuns(part.RunList());
        const auto more = runs ? RunsToExtents(*runs, static_cast<std::uint64_t>(part.StartingVcn()), geometry.BytesPerCluster)
                               : std::nullopt;
        if (!more || part.LastVcn() < part.StartingVcn()) {
            problem = "the runs of the extent starting at VCN " + std::to_string(part.StartingVcn()) + " are damaged";
            return false;
        }
        extents.insert(extents.end(), more->begin(), more->end());
        nextVcn = part.LastVcn() + 1;
    }
    if (extents.empty()) return true;
    info.map = MftMap(std::move(extents));
    info.lastVcn = nextVcn - 1;
    return true;
}

// Why the MFT's map cannot be that of a real volume, or an empty text: an MFT larger than
// the volume, runs outside it, or runs that cover the same clusters twice.
std::string ImpossibleGeometry(const MftMap& map, std::uint64_t mftBytes, const VolumeGeometry& geometry) {
    const std::uint64_t volumeBytes = geometry.VolumeBytes;
    if (volumeBytes != 0 && mftBytes > volumeBytes) {
        return "The MFT's $DATA attribute claims " + std::to_string(mftBytes) + " bytes, more than the volume's " +
               std::to_string(volumeBytes) + ".";
    }
    std::vector<MftExtent> stored;
    for (const MftExtent& e : map.Extents()) {
        if (e.sparse) continue;
        if (volumeBytes != 0 && (e.volumeOffset >= volumeBytes || e.length > volumeBytes - e.volumeOffset)) {
            return "The MFT's data runs reach beyond the volume : clusters " +
                   std::to_string(e.volumeOffset / geometry.BytesPerCluster) + " to " +
                   std::to_string((e.volumeOffset + e.length) / geometry.BytesPerCluster - 1) + ", the volume has " +
                   std::to_string(volumeBytes / geometry.BytesPerCluster) + ".";
        }
        stored.push_back(e);
    }
    std::sort(stored.begin(), stored.end(), [](const MftExtent& a, const MftExtent& b) { return a.volumeOffset < b.volumeOffset; });
    for (std::size_t i = 1; i < stored.size(); ++i) {
        if (stored[i].volumeOffset < stored[i - 1].volumeOffset + stored[i - 1].length) {
            return "The MFT's data runs overlap at cluster " + std::to_string(stored[i].volumeOffset / geometry.BytesPerCluster) + ".";
        }
    }
    return {};
}

}  // namespace

Result<MftInfo> ReadMftOwnRecord(VolumeReader& volume, const VolumeGeometry& geometry, MftRecordTrace* trace) {
    MftRecordTrace local;
    MftRecordTrace& t = trace != nullptr ? *trace : local;
    t = MftRecordTrace{};
    const auto mftOffset = static_cast<std::uint64_t>(geometry.MftByteOffset);
    MftInfo info;
    info.record.assign(geometry.BytesPerFileRecord, 0);
    t.bytesRead = ReadVolumeAt(volume, mftOffset, info.record);
    if (trace != nullptr) t.raw = info.record;

    Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(info.record, "FILE");
    if (!fixup) return fixup.error();
    t.fixedUp = true;
    t.tornBlocks = std::move(fixup->tornBlocks);
    if (trace != nullptr) t.record = info.record;

    const std::optional<Attribute> found = FindMftData(info.record);
    if (found) info.dataAttribute.assign(found->Bytes().begin(), found->Bytes().end());
    t.dataFound = found.has_value();
    if (trace != nullptr) t.dataAttribute = info.dataAttribute;
    if (!found) return Error::Plain("The MFT has no $DATA attribute.");

    info.attributeFlags = found->Flags();
    if (info.attributeFlags == layout::kAttrFlagCompressed || info.attributeFlags == layout::kAttrFlagEncrypted ||
        info.attributeFlags == layout::kAttrFlagSparse) {
        t.refusedForFlags = true;
        return Error::Plain("The MFT is sparse, encrypted or compressed.");
    }

    // The MFT's records are read through its own runs, so a non-resident $DATA with a
    // sound run list is required.
    const std::optional<DataAttribute> data = DataAttribute::From(*found);
    if (!data || data->IsResident() || data->RunList().empty()) return Error::Plain("The MFT's $DATA attribute is damaged.");
    info.startingVcn = data->StartingVcn();
    info.lastVcn = data->LastVcn();
    const Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
    const auto extents = runs ? RunsToExtents(*runs, 0, geometry.BytesPerCluster) : std::nullopt;
    if (!extents) return Error::Plain("The MFT's data runs are damaged" + (runs ? "" : " : " + runs.error().Message()) + ".");
    info.map = MftMap(*extents);

    // On a large, fragmented volume the MFT's runs continue in other records, named by
    // record 0's attribute list: map every extent.
    std::string listProblem;
    if (!AddListedExtents(volume, geometry, info, listProblem)) {
        return Error::Plain("The MFT's attribute list is damaged : " + listProblem + ".");
    }

    // The last VCN is inclusive: VCNs 0 to 9 are 10 clusters.
    std::int64_t clusters = 0;
    std::int64_t bytes = 0;
    if (!CheckedSub(info.lastVcn, info.startingVcn, clusters) || clusters < 0 || !CheckedAdd(clusters, std::int64_t{1}, clusters) ||
        !CheckedMul(clusters, static_cast<std::int64_t>(geometry.BytesPerCluster), bytes)) {
        return Error::Plain("The MFT's $DATA attribute is damaged.");
    }
    // A damaged or hostile $DATA can claim more than the volume holds: refuse it at once
    // rather than read terabytes of nothing.
    if (std::string why = ImpossibleGeometry(info.map, static_cast<std::uint64_t>(bytes), geometry); !why.empty()) {
        return Error::Plain(std::move(why));
    }
    info.sizeClusters = clusters;
    info.sizeBytes = bytes;
    const std::int64_t records = bytes / geometry.BytesPerFileRecord;
    info.recordCount = static_cast<std::int32_t>(std::min<std::int64_t>(records, std::numeric_limits<std::int32_t>::max()));
    return info;
}

}  // namespace brevinor
