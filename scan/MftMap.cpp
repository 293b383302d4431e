/*
 * Reads the MFT's own record at the boot sector's offset and applies the fixup to it. It then
 * takes the record's $DATA attribute, checks that attribute's flags and fields, and decodes its
 * run list into byte extents for MftMap. From the VCN range it sets the MFT's cluster and record
 * counts in geometry. MftMap answers where a record's first byte lies on the volume by binary
 * search over those extents, so ReadMftOwnRecord must succeed before any record is located.
 */
#include "scan/MftMap.h"

#include <algorithm>
#include <limits>

#include "recovery/DataRuns.h"
#include "volume/Attribute.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

// Logs the message first, then shows it in an error box.
void StopWithError(Reporter& reporter, const std::string& message) {
    reporter.Log("Error : " + message, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", message + "\r\nUnable to continue.");
}

// Turns decoded runs into byte extents. Nothing when a run's bytes leave 64 bits.
std::optional<std::vector<MftExtent>> ExtentsFromRuns(const std::vector<DataRun>& runs, std::uint32_t bytesPerCluster) {
    std::vector<MftExtent> extents;
    // Running byte position within the MFT. Each run starts where the one before ended, so the
    // extents come out sorted by mftOffset, which ExtentAt depends on.
    std::uint64_t mftOffset = 0;
    for (const DataRun& run : runs) {
        MftExtent e;
        e.mftOffset = mftOffset;
        e.sparse = run.sparse;
        if (__builtin_mul_overflow(run.clusterCount, std::uint64_t{bytesPerCluster}, &e.length)) return std::nullopt;
        // A sparse run keeps volumeOffset at 0 and only takes up MFT positions.
        if (!run.sparse &&
            __builtin_mul_overflow(static_cast<std::uint64_t>(run.firstCluster), std::uint64_t{bytesPerCluster},
                                   &e.volumeOffset)) {
            return std::nullopt;
        }
        if (__builtin_add_overflow(mftOffset, e.length, &mftOffset)) return std::nullopt;
        // Empty runs are not kept, though their (zero) length is still added to the running
        // position. With 4096-byte clusters, runs of 10 and 5 clusters give extents at MFT bytes 0
        // (40960 long) and 40960 (20480 long).
        if (e.length != 0) extents.push_back(e);
    }
    return extents;
}

}  // namespace

const MftExtent* MftMap::ExtentAt(std::uint64_t mftOffset) const {
    // First extent starting after mftOffset; the one before it is the only one that can hold it.
    auto it = std::upper_bound(extents_.begin(), extents_.end(), mftOffset,
                               [](std::uint64_t p, const MftExtent& e) { return p < e.mftOffset; });
    if (it == extents_.begin()) return nullptr;
    --it;
    // A position in a gap between extents, or past the last one, gives null.
    return mftOffset - it->mftOffset < it->length ? &*it : nullptr;
}

std::optional<std::uint64_t> MftMap::RecordLocation(std::uint64_t recordNumber, std::uint32_t bytesPerRecord) const {
    std::uint64_t position = 0;
    // With 1024-byte records, record 12 lies at MFT byte 12288. In the first extent above, that is
    // volumeOffset + 12288.
    if (__builtin_mul_overflow(recordNumber, std::uint64_t{bytesPerRecord}, &position)) return std::nullopt;
    const MftExtent* e = ExtentAt(position);
    if (e == nullptr || e->sparse) return std::nullopt;
    // Only the first byte is checked; the rest of the record may cross into the next extent.
    return e->volumeOffset + (position - e->mftOffset);
}

std::optional<MftInfo> ReadMftOwnRecord(VolumeReader& volume, VolumeGeometry& geometry, Reporter& reporter) {
    using namespace layout;
    const auto mftOffset = static_cast<std::uint64_t>(geometry.MftByteOffset);
    MftInfo info;
    if (reporter.DebugMode()) {
        TDynamicCharArray dump(geometry.BytesPerFileRecord);
        // The debug dump holds the record's bytes before the fixup.
        ReadVolumeAt(volume, mftOffset, dump);
        const std::size_t written = reporter.WriteDump("mft_mainrecord.txt", dump);
        reporter.Log("MFT File Written : mft_mainrecord.txt (" + std::to_string(written) + " Bytes)", LogColour::Blue);
    }
    // The buffer is zeroed first, so a short read leaves zeros past the bytes got, which are
    // logged.
    info.record.assign(geometry.BytesPerFileRecord, 0);
    const std::size_t got = ReadVolumeAt(volume, mftOffset, info.record);
    reporter.Log("MFT Data Read : " + std::to_string(got) + " Bytes", LogColour::Blue);

    try {
        // A failed fixup arrives as a RecordError; its text is logged and shown, and the scan
        // stops.
        FixupUpdateSequence(info.record, reporter);
    } catch (const RecordError& e) {
        reporter.Log(std::string("Error : ") + e.what(), LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", std::string(e.what()) + "\r\nUnable to continue.");
        return std::nullopt;
    }
    reporter.Log("MFT Data FixedUp", LogColour::Black);
    if (reporter.DebugMode()) {
        const std::size_t written = reporter.WriteDump("mft_fixedup.txt", info.record);
        reporter.Log("FixedUp MFT File Written : mft_fixedup.txt (" + std::to_string(written) + " Bytes)",
                     LogColour::Blue);
    }

    info.dataAttribute = FindAttributeByType(info.record, kTypeData, false);
    if (reporter.DebugMode()) {
        const std::size_t written = reporter.WriteDump("mft_attrdata.txt", info.dataAttribute);
        reporter.Log("MFT $ATTRIBUTE_DATA File Written : mft_attrdata.txt (" + std::to_string(written) + " Bytes)",
                     LogColour::Blue);
    }
    const ByteView data(info.dataAttribute);
    // An empty view means the record had no $DATA attribute.
    if (data.empty()) {
        StopWithError(reporter, "The MFT has no $DATA attribute.");
        return std::nullopt;
    }

    info.attributeFlags = ReadU16(data, kAttrFlags);
    if (info.attributeFlags == kAttrFlagCompressed || info.attributeFlags == kAttrFlagEncrypted ||
        info.attributeFlags == kAttrFlagSparse) {
        reporter.ShowBox(BoxKind::Error, "Error", "The MFT is sparse, encrypted or compressed.\r\nUnable to continue.");
        reporter.Log("Error : The MFT is fragmented : Unable to continue.", LogColour::Red);
        return std::nullopt;
    }

    // The MFT's records are read through its own runs, so a non-resident $DATA with a
    // sound run list is required.
    const std::size_t runListOffset = ReadU16(data, kAttrRunListOffset);
    // Requires the non-resident byte to be exactly 1, room for the 8-byte real size, and a run
    // list that starts inside the attribute.
    if (ReadU8(data, kAttrNonResident) != 1 || !FieldFits(data, kAttrRealSize, 8) || runListOffset >= data.size()) {
        StopWithError(reporter, "The MFT's $DATA attribute is damaged.");
        return std::nullopt;
    }
    const DecodedRuns runs = DecodeDataRuns(data.subspan(runListOffset));
    const auto extents = ExtentsFromRuns(runs.runs, geometry.BytesPerCluster);
    if (!runs.ok() || !extents) {
        // The decoder's error text is appended only when decoding itself failed; an overflow in
        // ExtentsFromRuns gives the bare message.
        StopWithError(reporter, "The MFT's data runs are damaged" + (runs.ok() ? "" : " : " + runs.error) + ".");
        return std::nullopt;
    }
    info.map = MftMap(*extents);

    info.startingVcn = ReadI64(data, kAttrStartingVcn);
    info.lastVcn = ReadI64(data, kAttrLastVcn);
    // The last VCN is inclusive: VCNs 0 to 9 are 10 clusters.
    std::int64_t clusters = 0;
    std::int64_t bytes = 0;
    // Fails on a last VCN below the starting one, or on overflow. Starting VCN 0 and last VCN 9
    // give 10 clusters; at 4096 bytes each that is 40960 bytes, which is 40 records of 1024 bytes.
    if (__builtin_sub_overflow(info.lastVcn, info.startingVcn, &clusters) || clusters < 0 ||
        __builtin_add_overflow(clusters, 1, &clusters) ||
        __builtin_mul_overflow(clusters, static_cast<std::int64_t>(geometry.BytesPerCluster), &bytes)) {
        StopWithError(reporter, "The MFT's $DATA attribute is damaged.");
        return std::nullopt;
    }
    geometry.MftSizeClusters = clusters;
    const std::int64_t records = bytes / geometry.BytesPerFileRecord;
    // The record count is capped at the largest int32, as RecordCount holds 32 bits.
    geometry.RecordCount = static_cast<std::int32_t>(std::min<std::int64_t>(records, std::numeric_limits<std::int32_t>::max()));

    reporter.Log("MFT Size : " + std::to_string(geometry.MftSizeClusters) + " Clusters", LogColour::Black);
    reporter.Log("Number Of Records : " + std::to_string(geometry.RecordCount), LogColour::Black);
    reporter.SetDriveLabel(DriveLabel::MftSize, "MFT Size : " + std::to_string(bytes) + " bytes");
    reporter.SetDriveLabel(DriveLabel::RecordsCount, "Number of Records : " + std::to_string(geometry.RecordCount));
    return info;
}

}  // namespace brevinor
