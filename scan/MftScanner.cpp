#include "scan/MftScanner.h"

#include <algorithm>
#include <cstdint>

#include "scan/Condition.h"
#include "scan/IndexSlackScan.h"
#include "scan/ListingCompletion.h"
#include "scan/MergedList.h"
#include "scan/MftReadAhead.h"
#include "volume/ExtensionRecordMap.h"
#include "volume/FileAttributes.h"
#include "volume/FileRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::int64_t kFirstScannedRecord = 16;
constexpr std::int64_t kProgressInterval = 512;
// Up to this many records past the last readable byte of the MFT are walked (and reported
// as damage) one by one; a longer tail (a damaged $DATA can claim billions of records) is
// left to the outcome, as one range.
constexpr std::int64_t kMaxUnreadableTailWarnings = 65536;

// Whether the extents of the unnamed stream among attributes describe it from its start to
// its initialized size without a gap.
bool DescribesWholeStream(const std::vector<Attribute>& attributes, std::uint32_t clusterSize) {
    StreamClusters stream;
    StreamClustersOf(attributes, clusterSize, stream);
    if (stream.kind == StreamClusters::Kind::Resident) return true;
    if (stream.kind != StreamClusters::Kind::NonResident) return false;
    std::uint64_t reached = 0;
    for (const Extent& e : stream.extents) {
        if (e.streamOffset > reached) return false;
        reached = std::max(reached, e.streamOffset + e.length);
    }
    return reached >= std::min(stream.size, stream.initializedSize);
}

// The deleted base records the walk could not list alone (an attribute list that does not
// lead to a name, or no name at all), examined with every extension record that names them
// as their base. Those still nameless are listed when they hold data (ExamineNamelessRecord)
// and not noted for the folder indexes, so that an entry naming them is read as theirs.
// Returns how many were listed.
std::size_t ListExaminedLater(const std::vector<std::uint64_t>& records, const ExtensionRecordMap& extensionRecords,
                              const MftRecordReader& reader, VolumeReader& volume, const VolumeGeometry& geometry,
                              const MftMap& map, bool listStreams, ListingCompletion& completion,
                              IndexSlackScan* indexSlack) {
    std::size_t listed = 0;
    TDynamicCharArray record;
    FoundFile found;
    for (const std::uint64_t n : records) {
        if (!reader.Read(n, record)) continue;
        const auto view = FileRecord::From(record);
        if (!view) continue;
        FileAttributes attributes = GatherFileAttributes(record, n, &reader, volume, geometry.BytesPerCluster);
        AddExtensionRecordsByBase(attributes, n, view->SequenceNumber(), extensionRecords, volume);
        bool nameless = false;
        const bool listable = ExamineGatheredAttributes(attributes.attributes, n, found, listStreams, nameless);
        if (indexSlack != nullptr && !nameless) indexSlack->NoteRecord(n, record);
        if (!listable) continue;
        found.sequence = view->SequenceNumber();
        found.recordNumber = n;
        found.location = map.RecordLocation(n, geometry.BytesPerFileRecord).value_or(0);
        // The condition from every extent found, unless the list met damage or a record it
        // names is gone and what was found still leaves part of the stream undescribed (then
        // it is unknown, as for any such file).
        const bool trusted = attributes.problems.empty() || DescribesWholeStream(attributes.attributes, geometry.BytesPerCluster);
        completion.Keep(found, record, trusted ? &attributes.attributes : nullptr);
        ++listed;
    }
    return listed;
}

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
    // Files whose names are gone wait for the folder indexes that may still name them, when
    // those are read here.
    std::optional<MergedList> named;
    if (options.folderIndexSlack && !callbacks.onFolderIndexes && callbacks.onFound) named.emplace(callbacks.onFound);
    const auto onFound = [&](const FoundFile& f) {
        if (named) {
            named->Add(f);
        } else if (callbacks.onFound) {
            callbacks.onFound(f);
        }
    };
    // Folders and conditions: every record read is noted; a listed file is handed on once
    // its folder is known (ListingCompletion).
    ListingCompletion completion(volume, map, geometry, kFirstScannedRecord, damage,
                                 callbacks.onFound ? ListingCompletion::OnFound(onFound) : ListingCompletion::OnFound());
    // Extension records by the base record they name: a deleted file whose attribute list
    // was cut short is completed from them once the walk has seen them all. Such files, and
    // those whose names are gone, are examined after the walk.
    ExtensionRecordMap extensionRecords;
    std::vector<std::uint64_t> examinedLater;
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
            found.location = map.RecordLocation(recordNumber, recordSize).value_or(0);
            // Only a deleted file's extension records are freed with it: those in use are not kept.
            if ((ReadU16(record, layout::kRecordFlags) & 0x0001) == 0) extensionRecords.Note(record, found.location);
            completion.NoteRecord(recordNumber, record);
            bool needsExtensions = false;
            const bool examined = options.everyFile
                                      ? ExamineAnyFileRecord(record, found, needsExtensions, options.listStreams)
                                      : ExamineRecord(record, found, needsExtensions, options.listStreams);
            if (!examined &&
                !(needsExtensions && ExamineWithExtensions(record, recordNumber, extensions, volume,
                                                           geometry.BytesPerCluster, found, options.listStreams))) {
                if (needsExtensions || ExamineNamelessRecord(record, recordNumber, found, false)) {
                    // A folder index entry naming it is not to be taken for one of a listed file.
                    examinedLater.push_back(recordNumber);
                } else if (indexSlack) {
                    indexSlack->NoteRecord(recordNumber, record);
                }
                continue;
            }
            if (indexSlack) indexSlack->NoteRecord(recordNumber, record);
            found.recordNumber = recordNumber;
            ++outcome.rowsListed;
            if (callbacks.onFound) completion.Keep(found, record);
        }
    }

    completion.Finish();
    extensionRecords.Finish();
    outcome.rowsListed += ListExaminedLater(examinedLater, extensionRecords, extensions, volume, geometry, map,
                                            options.listStreams, completion, indexSlack ? &*indexSlack : nullptr);
    if (indexSlack && callbacks.onFolderIndexes) {
        if (!outcome.stopped) callbacks.onFolderIndexes(std::move(*indexSlack));
    } else if (indexSlack) {
        const IndexSlackOutcome index = indexSlack->Finish(completion.Folders(), onFound, callbacks.stop);
        outcome.indexRowsListed = index.rowsListed;
        outcome.rowsListed += index.rowsListed;
        outcome.unreadableIndexBlocks = index.blocksUnreadable;
        if (index.stopped) outcome.stopped = true;
    }
    if (named) named->Finish();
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
