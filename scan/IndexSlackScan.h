// Files that only their folder's index still names: entries of live folders' $I30 index
// blocks (in the slack past a block's used size, or in blocks the index no longer uses)
// whose record is gone or now holds another file.
//
// The MFT walk hands every record it reads to NoteRecord: each record's sequence number
// and whether it is in use are kept (three bytes a record), and for each live folder where
// its index blocks lie. Finish then reads those blocks, parses them (volume/IndexRecord.h)
// and hands on, once per file, every entry whose reference and sequence match no record
// that still holds the file: a record in use under the same sequence, or a deleted record
// freed once since (the MFT scan lists that one itself). Such a row has a name, size,
// times and folder, but no record of its data: it is metadata only.
//
// An old entry whose header was overwritten (the last-entry mark lands on an entry's head
// when the entry is removed) has lost its reference: it is listed, with record 0, when no
// live entry of the folder and no deleted record in the folder carries its name.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
#include "platform/Volume.h"
#include "scan/FoundFile.h"
#include "scan/PathTable.h"
#include "volume/DataRuns.h"
#include "volume/IndexRecord.h"

namespace brevinor {

// What Finish found, for the scan's outcome.
struct IndexSlackOutcome {
    std::uint64_t foldersRead = 0;
    std::uint64_t blocksRead = 0;
    // Blocks whose bytes the volume did not give: entries in them are not listed. (A block
    // that is no index block is not counted: an index's unused blocks may never have
    // been written.)
    std::uint64_t blocksUnreadable = 0;
    std::uint64_t rowsListed = 0;
    bool stopped = false;
};

// "{n} folder index blocks could not be read; files only they name are not listed"
std::string UnreadableIndexBlocksText(std::uint64_t count);

// Whether an index entry still names the file its record holds, given the record's state.
enum class RecordState : std::uint8_t { Unknown, Free, InUse };
bool EntryMatchesRecord(const IndexEntry& entry, RecordState state, std::uint16_t sequence);

class IndexSlackScan {
public:
    // recordCount bounds the records noted.
    IndexSlackScan(VolumeReader& volume, std::uint32_t clusterSize, std::uint64_t recordCount);

    // Every fixed-up record read, with its number (any order, each at most once).
    void NoteRecord(std::uint64_t recordNumber, ByteView record);

    // An INDX block found outside every live folder's index (a deep scan's free space),
    // starting at volumeOffset: its entries that kept their reference are kept for Finish,
    // which lists those whose records are gone or reused like the live folders' (a file
    // both name is listed once). A block that does not parse is passed over.
    void NoteFreeSpaceBlock(ByteView block, std::uint64_t volumeOffset);

    // Reads the noted folders' index blocks and hands on each of their entries that names
    // a folder (with its reference) whose record is gone or now holds another file: the
    // name of a deleted folder, kept in its parent's index (most often in the slack). The
    // deep scan names carved files' folders with them. Stops early at a stop request.
    void ReadGoneFolderEntries(const std::function<void(const IndexEntry&)>& onEntry, std::stop_token stop = {}) const;

    // Reads the noted folders' index blocks and hands on each file only they name (source
    // Index), with its folder from folders. Stops early at a stop request.
    // freeSpaceFromFormerVolume: the volume was formatted over an older one (a deep scan
    // found a former MFT's records), so a block found in the free space is taken as the
    // older volume's: its entries' folders are not the live ones, even where numbers and
    // sequence numbers agree, and only the root is named.
    IndexSlackOutcome Finish(const PathTable& folders, const std::function<void(const FoundFile&)>& onFound,
                             std::stop_token stop = {}, bool freeSpaceFromFormerVolume = false);

private:
    struct Folder {
        std::uint64_t record = 0;
        std::uint32_t blockSize = 0;
        std::vector<Extent> extents;
        std::vector<std::uint64_t> rootNames;  // NameKey of each entry of its $INDEX_ROOT
    };
    // A file's name in a folder, hashed: (folder record, UTF-8 name).
    static std::uint64_t NameKey(std::uint64_t folder, const std::string& name);
    // The folder's index blocks, when it is an in-use folder with an $I30 allocation.
    void NoteFolder(std::uint64_t recordNumber, ByteView record);
    // Reads [offset, offset + out.size()) of the folder's index stream; false when any of
    // it is not on the volume or cannot be read.
    bool ReadIndexBytes(const Folder& folder, std::uint64_t offset, MutableByteView out) const;
    // The extent that holds a stream offset, or null.
    static const Extent* ExtentAt(const Folder& folder, std::uint64_t offset);
    // The volume byte offset of a stream offset, or UINT64_MAX.
    static std::uint64_t VolumeOffset(const Folder& folder, std::uint64_t offset);

    VolumeReader& volume_;
    std::uint32_t clusterSize_;
    std::vector<std::uint16_t> sequences_;
    std::vector<RecordState> states_;
    std::vector<Folder> folders_;
    std::vector<std::uint64_t> deletedNames_;  // NameKey of every name of a deleted record
    struct FreeSpaceEntry {
        IndexEntry entry;
        std::uint64_t location = 0;
    };
    std::vector<FreeSpaceEntry> freeSpaceEntries_;
    std::string nameBuffer_;  // reused for every deleted record's names
};

}  // namespace brevinor
