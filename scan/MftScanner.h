// The deleted-file scan: once the MFT's own record is read (ReadMftOwnRecord), walk the
// file records from 16 on and hand every deleted file to a callback.
//
// The MFT is read in large batches through its own data runs (MftMap), so a fragmented
// MFT is read where it really lies and every record's location is its real byte offset
// on the volume. Records are parsed in place in the batch buffer. A record whose bytes
// cannot be read (a short read, an I/O error, a sparse or unmapped part of the MFT) is
// handed to the damage sink and never parsed from stale bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "scan/FoundFile.h"
#include "scan/IndexSlackScan.h"
#include "scan/PathTable.h"
#include "scan/RecordExamination.h"
#include "scan/ScanDamage.h"
#include "volume/BootSector.h"
#include "volume/MftOwnRecord.h"
#include "volume/VolumeOpening.h"

namespace brevinor {

struct ScanOptions {
    // Bytes read per batch (rounded down to whole records; at least one record, at most
    // 64 MiB).
    std::size_t batchBytes = 1u << 20;
    // Fill FoundFile::streams with each listed file's named data streams.
    bool listStreams = false;
    // After the walk, read the live folders' index blocks and list, as index rows, the
    // files only their entries still name (scan/IndexSlackScan.h).
    bool folderIndexSlack = false;
    // List every file, in use or not, instead of the deleted ones only (the files a shadow
    // copy holds).
    bool everyFile = false;
};

struct ScanCallbacks {
    // Called once the walk begins, before any file is handed on: the previous results are
    // to be emptied (and the sort order reset to "by Location").
    std::function<void()> onResetRows;
    // Called once per listed record, in ascending record order, with folder and condition
    // set: as soon as the records of the file's folders have been read (a folder in a later
    // record holds the file, and those after it, back until then; at the latest until the
    // walk ends). The reference is valid only during the call. Deleted files that kept no
    // name, and those whose attribute list does not lead to their name, come after the walk
    // (their extension records are looked for by base record among all those walked).
    std::function<void(const FoundFile&)> onFound;
    // Damage met on the way, and the walk goes on (see ScanDamage.h); only damaged records
    // and a cluster bitmap that cannot be read reach it. May be null.
    DamageSink* damage = nullptr;
    // Asked at every repaint point (every 512 records); a stop ends the walk there.
    std::stop_token stop;
    // When set, given the live folders once a walk that was not stopped has ended (a deep
    // scan resolves its carved records' folders against them).
    std::function<void(PathTable&&)> onFolders;
    // With ScanOptions::folderIndexSlack: when set, given the folder indexes noted on the
    // way once a walk that was not stopped has ended, for the caller to read when it
    // chooses (a deep scan reads them after its carved records, so that the merged list
    // knows those first). When not set, their rows go to onFound right after the walk.
    std::function<void(IndexSlackScan&&)> onFolderIndexes;
};

struct ScanOutcome {
    // The walk ended at a stop request: files after the stop point are not listed.
    bool stopped = false;
    std::int32_t recordCount = 0;
    std::size_t rowsListed = 0;
    // Records whose bytes could not be read (an I/O error, the volume's end) or that lie
    // outside the MFT's runs: files in them are not listed.
    std::uint64_t unreadableRecords = 0;
    // The records from unreadableTailFrom to the last, past the last readable byte of the
    // MFT, were not walked one by one (a damaged $DATA can claim billions of them); -1 when
    // every record was walked. tailPastTheRuns: they lie past the MFT's runs, rather than
    // past the volume's end.
    std::int64_t unreadableTailFrom = -1;
    bool tailPastTheRuns = false;
    // With ScanOptions::folderIndexSlack read right after the walk: the rows listed from
    // folder indexes (also in rowsListed) and the index blocks that could not be read.
    std::size_t indexRowsListed = 0;
    std::uint64_t unreadableIndexBlocks = 0;
};

// "{n} MFT records could not be read; files in them are not listed"
std::string UnreadableRecordsText(std::uint64_t count);

// The walk of a scan: the file records from 16 on, through the MFT's own runs as mft
// (read by ReadMftOwnRecord) maps them. Sets the status text and progress and lets the
// window repaint through progress (every 512 records), hands the listed files to the
// callbacks and damage to callbacks.damage; writes no log line.
ScanOutcome ScanForDeletedFiles(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft,
                                Reporter& progress, const ScanOptions& options, const ScanCallbacks& callbacks);

// Reads the MFT's own record of an opened volume (geometry gets the MFT's size and record
// count) and walks it, for callers that want the files only: no line is written, damage
// goes to callbacks.damage. The error says why record 0 cannot be used.
Result<ScanOutcome> ScanOpenedVolume(OpenedVolume& opened, Reporter& progress, const ScanOptions& options,
                                     const ScanCallbacks& callbacks);

// "Analyzing File Record {n} out of {count}": the status text while the walk goes on.
std::string AnalyzingStatusText(std::int64_t recordNumber, std::int32_t recordCount);

}  // namespace brevinor
