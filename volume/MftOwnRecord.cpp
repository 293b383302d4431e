#include "volume/MftOwnRecord.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/CheckedMath.h"
#include "volume/DataAttribute.h"
#include "volume/DataRuns.h"
#include "volume/FileRecord.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

void StopWithError(Reporter& reporter, const std::string& message) {
    reporter.Log("Error : " + message, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", message + "\r\nUnable to continue.");
}

void Dump(Reporter& reporter, const char* file, ByteView bytes, const std::string& what) {
    const std::size_t written = reporter.WriteDump(file, bytes);
    reporter.Log(what + " Written : " + file + " (" + std::to_string(written) + " Bytes)", LogColour::Blue);
}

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

}  // namespace

std::optional<MftInfo> ReadMftOwnRecord(VolumeReader& volume, VolumeGeometry& geometry, Reporter& reporter) {
    const auto mftOffset = static_cast<std::uint64_t>(geometry.MftByteOffset);
    MftInfo info;
    if (reporter.DebugMode()) {
        TDynamicCharArray dump(geometry.BytesPerFileRecord);
        ReadVolumeAt(volume, mftOffset, dump);
        Dump(reporter, "mft_mainrecord.txt", dump, "MFT File");
    }
    info.record.assign(geometry.BytesPerFileRecord, 0);
    const std::size_t got = ReadVolumeAt(volume, mftOffset, info.record);
    reporter.Log("MFT Data Read : " + std::to_string(got) + " Bytes", LogColour::Blue);

    try {
        FixupUpdateSequence(info.record, reporter);
    } catch (const RecordError& e) {
        StopWithError(reporter, e.what());
        return std::nullopt;
    }
    reporter.Log("MFT Data FixedUp", LogColour::Black);
    if (reporter.DebugMode()) Dump(reporter, "mft_fixedup.txt", info.record, "FixedUp MFT File");

    const std::optional<Attribute> found = FindMftData(info.record);
    if (found) info.dataAttribute.assign(found->Bytes().begin(), found->Bytes().end());
    if (reporter.DebugMode()) Dump(reporter, "mft_attrdata.txt", info.dataAttribute, "MFT $ATTRIBUTE_DATA File");
    if (!found) {
        StopWithError(reporter, "The MFT has no $DATA attribute.");
        return std::nullopt;
    }

    info.attributeFlags = found->Flags();
    if (info.attributeFlags == layout::kAttrFlagCompressed || info.attributeFlags == layout::kAttrFlagEncrypted ||
        info.attributeFlags == layout::kAttrFlagSparse) {
        reporter.ShowBox(BoxKind::Error, "Error", "The MFT is sparse, encrypted or compressed.\r\nUnable to continue.");
        reporter.Log("Error : The MFT is fragmented : Unable to continue.", LogColour::Red);
        return std::nullopt;
    }

    // The MFT's records are read through its own runs, so a non-resident $DATA with a
    // sound run list is required.
    const std::optional<DataAttribute> data = DataAttribute::From(*found);
    if (!data || data->IsResident() || data->RunList().empty()) {
        StopWithError(reporter, "The MFT's $DATA attribute is damaged.");
        return std::nullopt;
    }
    info.startingVcn = data->StartingVcn();
    info.lastVcn = data->LastVcn();
    const DecodedRuns runs = DecodeDataRuns(data->RunList());
    const auto extents = runs.ok() ? RunsToExtents(runs.runs, 0, geometry.BytesPerCluster) : std::nullopt;
    if (!extents) {
        StopWithError(reporter, "The MFT's data runs are damaged" + (runs.ok() ? "" : " : " + runs.error) + ".");
        return std::nullopt;
    }
    info.map = MftMap(*extents);

    // The last VCN is inclusive: VCNs 0 to 9 are 10 clusters.
    std::int64_t clusters = 0;
    std::int64_t bytes = 0;
    if (!CheckedSub(info.lastVcn, info.startingVcn, clusters) || clusters < 0 || !CheckedAdd(clusters, std::int64_t{1}, clusters) ||
        !CheckedMul(clusters, static_cast<std::int64_t>(geometry.BytesPerCluster), bytes)) {
        StopWithError(reporter, "The MFT's $DATA attribute is damaged.");
        return std::nullopt;
    }
    geometry.MftSizeClusters = clusters;
    const std::int64_t records = bytes / geometry.BytesPerFileRecord;
    geometry.RecordCount = static_cast<std::int32_t>(std::min<std::int64_t>(records, std::numeric_limits<std::int32_t>::max()));

    reporter.Log("MFT Size : " + std::to_string(geometry.MftSizeClusters) + " Clusters", LogColour::Black);
    reporter.Log("Number Of Records : " + std::to_string(geometry.RecordCount), LogColour::Black);
    reporter.SetDriveLabel(DriveLabel::MftSize, "MFT Size : " + std::to_string(bytes) + " bytes");
    reporter.SetDriveLabel(DriveLabel::RecordsCount, "Number of Records : " + std::to_string(geometry.RecordCount));
    return info;
}

}  // namespace brevinor
