// The deep scan: FILE records carved from the space outside the live MFT.
//
// It reads every cluster the cluster bitmap marks free (or, for DeepScope::WholeVolume,
// every cluster of the volume) in large sequential requests, the next request read on a
// second thread while the current one is parsed, and looks for a FILE record at every
// 512-byte boundary (scan/RecordCarver.h). A record found there is listed like a deleted
// file of the live MFT, its location being its byte offset on the volume, unless it is
// the same as a live record (the same number, sequence and bytes) or as one carved before.
// A base record whose name or data lies in its extension records (it has an attribute
// list) is listed once the pass is over, with the attributes of the carved extension
// records that name it as their base.
// Its folder is rebuilt from the directory records carved on the way, the folder entries
// of the index blocks met on the way, the live folders and the deleted folders their
// indexes still name (scan/CarvedFolders.h); its
// condition is read from today's cluster bitmap. Folder index
// ("INDX") blocks met on the way are handed on as they are read, for the folder index walk
// (scan/IndexSlackScan.h) to list the files only they still name; a block larger than
// 4 KiB that starts in a request's last few KiB is not seen.
//
// Memory grows with the records found, not with the volume: two read buffers, the bitmap's
// few chunks, and one compact entry per listed record and per carved folder. The rows are
// handed on when the pass ends (their folders may lie in records found later), in the
// order of their locations.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "scan/DeepScanState.h"
#include "scan/FoundFile.h"
#include "scan/IndexSlackScan.h"
#include "scan/PathTable.h"
#include "volume/BootSector.h"
#include "volume/ClusterBitmap.h"
#include "volume/ExtensionRecordMap.h"
#include "volume/MftOwnRecord.h"

namespace brevinor {

enum class DeepScope : std::uint8_t {
    FreeSpace,    // the clusters the bitmap marks free
    WholeVolume,  // every cluster, in use or not (files stored on the volume are read too)
};

struct DeepScanOptions {
    DeepScope scope = DeepScope::FreeSpace;
    // Bytes per read request (rounded to whole clusters; at least 64 KiB).
    std::size_t readBytes = std::size_t{16} << 20;
    bool listStreams = false;
    // Goes on from where a stopped pass stood (scan/DeepScanState.h), its records and index
    // blocks read again first; its request size replaces readBytes. May be null.
    const DeepScanState* resume = nullptr;
};

struct DeepScanCallbacks {
    // Each listed carved record (source Carved), once the pass has ended.
    std::function<void(const FoundFile&)> onFound;
    // A torn carved record (CarvedTornDamage) and a stretch that could not be read
    // (offset: its first byte on the volume). May be null.
    DamageSink* damage = nullptr;
    // Each folder index block ("INDX", its update sequence passing, as long as the
    // volume's index blocks) found in the space read, with its first byte on the volume,
    // as soon as it is read: the bytes are the block as it lies there, not fixed up. May
    // be null (the blocks' folder entries still name carved files' folders).
    std::function<void(ByteView block, std::uint64_t volumeOffset)> onIndexBlock;
    // The live folders' indexes (the MFT scan's; may be null): the deleted folders their
    // entries still name name carved files' folders too.
    const IndexSlackScan* liveIndexes = nullptr;
    // Asked before every read request; a stop ends the pass there, and the records found
    // until then are still listed.
    std::stop_token stop;
    // Where the pass stands, for a state file: after a request once checkpointEvery has
    // passed since the last, and when the pass ends or is stopped. Only the progress fields
    // are set; the caller adds what the scan is of. May be null.
    std::function<void(const DeepScanState&)> onCheckpoint;
    std::chrono::steady_clock::duration checkpointEvery = std::chrono::seconds(5);
    // When set, every extension record carved (outside the live MFT, or left from a former
    // MFT in a slot it marks free) is noted in it with its byte offset, for the recovery of
    // carved files (RecoverOptions::extensionsByBase). Finish is the caller's.
    ExtensionRecordMap* extensionRecords = nullptr;
};

struct DeepScanOutcome {
    bool stopped = false;
    std::uint64_t bytesToRead = 0;  // the free bytes (or the volume's bytes) to look through
    std::uint64_t bytesRead = 0;
    std::uint64_t unreadableBytes = 0;  // records in them are not listed
    std::uint64_t recordsCarved = 0;    // sane FILE records found, folders and duplicates included
    std::uint64_t duplicates = 0;       // the same as a live record, or as one carved before
    std::uint64_t damagedRecords = 0;   // torn, kept all the same
    std::uint64_t indexBlocks = 0;      // index blocks found (and handed to onIndexBlock)
    std::size_t rowsListed = 0;
    // Files listed from a former MFT (the volume was formatted over them): their folders,
    // and those of index blocks in the free space, are not the live volume's.
    std::size_t formerMftFiles = 0;
};

// The damage a torn carved record is reported as: offset is the record's byte offset on
// the volume, record its own number when its header has one.
inline constexpr const char* kCarvedTornMessage = "carved record: the update sequence number at the end of a sector does not match; part of the record may be from another write";

// "{n} bytes of free space could not be read; records in them are not listed"
std::string UnreadableFreeSpaceText(std::uint64_t bytes);
// "Deep scan: reading again what was skipped over bad areas, {n} MiB left"
std::string DeepScanComeBackText(std::uint64_t leftBytes);
// "Deep scan: {done} of {total} MiB read"
std::string DeepScanStatusText(std::uint64_t doneBytes, std::uint64_t totalBytes);

// The live MFT's own bitmap ($BITMAP of record 0): bit n set while record n is in use.
// Nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadMftRecordBitmap(VolumeReader& volume, const VolumeGeometry& geometry,
                                                             const MftInfo& mft);

// Whether the record at location is one the deep scan carves rather than a record of the
// live MFT: it lies outside the live MFT, or in a slot the MFT's own bitmap marks free
// while the record there is still marked in use (left from a former MFT).
bool IsCarvedLocation(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft, std::uint64_t location);

// Whether [at, at + size) lies in clusters the bitmap marks in use (or it cannot tell):
// a record found there outside the live MFT is inside a live file (a disk image, a backup
// of records), its runs counting clusters of whatever volume it came from, so its
// non-resident data has no condition here. bitmap may be null: nothing is known, false.
bool LiesInLiveData(ClusterBitmap* bitmap, std::uint32_t clusterSize, std::uint64_t at, std::uint64_t size);

// Whether the carved record at location (outside the live MFT, of size bytes) lies inside
// a live file, as a whole-volume deep scan found it: then only a resident stream's
// condition is known (see LiesInLiveData).
bool CarvedInsideLiveData(const VolumeGeometry& geometry, const MftInfo& mft, ClusterBitmap* bitmap,
                          std::uint64_t location, std::uint32_t size);

// The size of the carved record at location (1024 or 4096 bytes, as its header says);
// fallback when its header cannot be read or is not sane.
std::uint32_t CarvedRecordSizeAt(VolumeReader& volume, std::uint64_t location, std::uint32_t fallback);

// The extension records a free-space pass carves (as DeepScanCallbacks::extensionRecords
// notes them, finished), for recovering one carved file whose attribute list leads to them
// as `recover --all --deep` would. The error says why the pass could not start.
Result<ExtensionRecordMap> FindCarvedExtensionRecords(VolumeReader& volume, const VolumeGeometry& geometry,
                                                      const MftInfo& mft, Reporter& progress);

// The size of the volume's folder index blocks: the root folder's $INDEX_ROOT says it;
// 4096, the size every NTFS formatter uses, when that cannot be read.
std::uint32_t VolumeIndexBlockSize(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft);

// Runs the pass on an opened volume whose MFT's own record has been read (mft). liveFolders
// (the MFT scan's folders; may be null) resolve carved files' parents that no carved
// folder holds. The error says why the pass could not start: the cluster bitmap cannot be
// read for a FreeSpace scan.
Result<DeepScanOutcome> DeepScan(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft,
                                 const PathTable* liveFolders, Reporter& progress, const DeepScanOptions& options,
                                 const DeepScanCallbacks& callbacks);

}  // namespace brevinor
