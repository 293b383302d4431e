#include "scan/MftScanner.h"

#include <algorithm>
#include <cstdint>

#include "scan/IndexSlackScan.h"
#include "scan/ListingCompletion.h"
#include "scan/MftReadAhead.h"
#include "volume/MftRecordReader.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::int64_t kFirstScannedRecord = 16;
constexpr std::int64_t kProgressInterval = 512;
// Up to this many records past the last readable byte of the MFT are walked (and reported
// as damage) one by one; a longer tail (a damaged $DATA can claim billions of records) is
// left to the outcome, as one range.
constexpr std::int64_t kMaxUnreadableTailWarnings = 65536;

}  // namespace

std::string AnalyzingStatusText(std::int64_t recordNumber, std::int32_t recordCount) {
    return "Analyzing File Record " + std::to_string(recordNumber) + " out of " + std::to_string(recordCount);
}

std::string UnreadableRecordsText(std::uint64_t count) {
    return std::to_string(count) + " MFT record" + (count == 1 ? "" : "s") + " could not be read; files in them are not listed";
}

ScanOutcome ScanForDeletedFiles(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft,
                                Reporter& progress, const ScanOptions& options, const ScanCallbacks& callbacks) {
    ScanOutcome outcome;
    const std::int32_t recordCount = mft.recordCount;
    outcome.recordCount = recordCount;
    progress.SetStatus(AnalyzingStatusText(kFirstScannedRecord, recordCount));
    progress.Pump();
    if (callbacks.stop.stop_requested()) {
        outcome.stopped = true;
        return outcome;
    }
    if (callbacks.onResetRows) callbacks.onResetRows();
    DamageSink* const damage = callbacks.damage;

    const std::uint32_t recordSize = geometry.BytesPerFileRecord;
    const MftMap& map = mft.map;
    // Records past the last MFT byte that lies in an extent, on the volume, cannot be read
    // at all: a damaged $DATA can claim billions of them, so they are left to the outcome as
    // one range.
    std::uint64_t mappedBytes = 0;
    std::uint64_t readableBytes = 0;
    const std::uint64_t volumeSize = volume.Size();
    for (const MftExtent& e : map.Extents()) {
        mappedBytes = std::max(mappedBytes, e.streamOffset + e.length);
        if (e.sparse) continue;
        std::uint64_t onVolume = e.length;
        if (volumeSize != 0) onVolume = e.volumeOffset >= volumeSize ? 0 : std::min(e.length, volumeSize - e.volumeOffset);
        if (onVolume != 0) readableBytes = std::max(readableBytes, e.streamOffset + onVolume);
    }
    const std::int64_t readableRecords = static_cast<std::int64_t>(
        std::min<std::uint64_t>((readableBytes + recordSize - 1) / recordSize, std::uint64_t{INT32_MAX}));
    std::int64_t walkEnd = std::min<std::int64_t>(recordCount, std::max(readableRecords, kFirstScannedRecord));
    if (recordCount - walkEnd <= kMaxUnreadableTailWarnings) walkEnd = recordCount;  // each reported alone

    // Records per batch: at least one, at most what 64 MiB hold, no more than are walked.
    const std::int64_t perBatch = std::min<std::int64_t>(
        static_cast<std::int64_t>(std::clamp<std::size_t>(options.batchBytes, recordSize, std::size_t{64} << 20) /
                                  recordSize),
        std::max<std::int64_t>(walkEnd - kFirstScannedRecord, 1));
    const std::size_t batchSize = static_cast<std::size_t>(perBatch) * recordSize;
    BatchFeed feed(volume, map, recordSize, batchSize, kFirstScannedRecord, walkEnd, perBatch);
    const MftRecordReader extensions(volume, map, recordSize);
    // Folders and conditions: every record read is noted; a listed file is handed on once
    // its folder is known (ListingCompletion).
    ListingCompletion completion(volume, map, geometry, kFirstScannedRecord, damage, callbacks.onFound);
    // Files only their folders' indexes still name: every record's state is noted on the way.
    std::optional<IndexSlackScan> indexSlack;
    if (options.folderIndexSlack) {
        indexSlack.emplace(volume, geometry.BytesPerCluster, static_cast<std::uint64_t>(std::max(recordCount, 0)));
        TDynamicCharArray system;
        for (std::uint64_t n = 0; n < static_cast<std::uint64_t>(kFirstScannedRecord); ++n) {
            if (extensions.Read(n, system)) indexSlack->NoteRecord(n, system);
        }
    }
    FoundFile found;
    while (BatchSlot* const batch = feed.Next()) {
        BatchSlot& slot = *batch;
        const std::int64_t first = slot.first;
        for (std::size_t i = 0; i < slot.count; ++i) {
            const std::int64_t n = first + static_cast<std::int64_t>(i);
            if (n % kProgressInterval == 0) {
                progress.SetStatus(AnalyzingStatusText(n, recordCount));
                progress.SetProgress(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(recordCount));
                progress.Pump();
                if (callbacks.stop.stop_requested()) {
                    outcome.stopped = true;
                    return outcome;
                }
            }
            const auto recordNumber = static_cast<std::uint64_t>(n);
            if (slot.state[i] != RecordBytes::Readable) {
                ++outcome.unreadableRecords;
                if (damage != nullptr) {
                    damage->Damage(RecordDamage(recordNumber, slot.state[i] == RecordBytes::Unmapped ? kRecordUnmappedMessage
                                                                                                   : kRecordUnreadableMessage));
                }
                continue;
            }
            const MutableByteView record = slot.buffer.subspan(i * recordSize, recordSize);
            const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(record, "FILE");
            if (!fixup) {
                if (damage != nullptr) damage->Damage(RecordDamage(recordNumber, fixup.error().Message()));
                continue;
            }
            if (damage != nullptr && !fixup->tornBlocks.empty()) {
                for (const std::size_t block : fixup->tornBlocks) damage->Damage(TornSectorDamage(recordNumber, block));
                // A torn sector may be shown in a box that waits for the user: a repaint
                // point too.
                if (callbacks.stop.stop_requested()) {
                    outcome.stopped = true;
                    return outcome;
                }
            }
            completion.NoteRecord(static_cast<std::uint64_t>(n), record);
            if (indexSlack) indexSlack->NoteRecord(static_cast<std::uint64_t>(n), record);
            bool needsExtensions = false;
            if (!ExamineRecord(record, found, needsExtensions, options.listStreams) &&
                !(needsExtensions && ExamineWithExtensions(record, static_cast<std::uint64_t>(n), extensions, volume,
                                                           geometry.BytesPerCluster, found, options.listStreams))) {
                continue;
            }
            found.recordNumber = static_cast<std::uint64_t>(n);
            found.location = map.RecordLocation(found.recordNumber, recordSize).value_or(0);
            ++outcome.rowsListed;
            if (callbacks.onFound) completion.Keep(found, record);
        }
    }

    completion.Finish();
    if (indexSlack && callbacks.onFolderIndexes) {
        if (!outcome.stopped) callbacks.onFolderIndexes(std::move(*indexSlack));
    } else if (indexSlack) {
        const IndexSlackOutcome index = indexSlack->Finish(completion.Folders(), callbacks.onFound, callbacks.stop);
        outcome.indexRowsListed = index.rowsListed;
        outcome.rowsListed += index.rowsListed;
        outcome.unreadableIndexBlocks = index.blocksUnreadable;
        if (index.stopped) outcome.stopped = true;
    }
    if (callbacks.onFolders) callbacks.onFolders(completion.TakeFolders());

    outcome.unreadableRecords += static_cast<std::uint64_t>(recordCount - walkEnd);
    if (walkEnd < recordCount) {
        outcome.unreadableTailFrom = walkEnd;
        outcome.tailPastTheRuns = static_cast<std::uint64_t>(walkEnd) * recordSize >= mappedBytes;
    }
    return outcome;
}

Result<ScanOutcome> ScanOpenedVolume(OpenedVolume& opened, Reporter& progress, const ScanOptions& options,
                                     const ScanCallbacks& callbacks) {
    Result<MftInfo> mft = ReadMftOwnRecord(*opened.volume, opened.geometry);
    if (!mft) return mft.error();
    mft->ApplyTo(opened.geometry);
    return ScanForDeletedFiles(*opened.volume, opened.geometry, *mft, progress, options, callbacks);
}

}  // namespace brevinor
