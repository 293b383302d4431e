// What the change journal ($Extend\$UsnJrnl, stream $J) saw deleted, joined to the listing.
//
// Read reads only the clusters of $J that hold data (its sparse head, often gigabytes, is
// stepped over without a read) in 1 MiB windows, and keeps, of all the records, only the
// close records of deletions: one entry per deleted file or folder (its name, folder and
// time at that moment), so memory grows with the deleted files, not with the events.
//
// A listed row whose reference matches an entry (the same record number and sequence, or
// a sequence one higher: freeing a record raises it) gets the entry's time as its deletion
// time. The entries no row matched are the journal's own rows (metadata only). A folder the
// journal saw deleted is resolved by its entry, as it was then ("rewind"): a folder record
// reused since for another folder does not lend a file today's wrong path. A folder renamed
// or moved after a file in it was deleted gives that file the name and place it had then
// (the old name of its first rename after the deletion); the journal keeps each folder's
// renames for this, which are few beside the deletions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Error.h"
#include "platform/Volume.h"
#include "scan/FoundFile.h"
#include "scan/PathTable.h"
#include "volume/BootSector.h"
#include "volume/DataRuns.h"
#include "volume/MftOwnRecord.h"
#include "volume/UsnJournal.h"

namespace brevinor {

struct JournalReadOutcome {
    std::uint64_t streamBytes = 0;      // the $J stream's size, its sparse head included
    std::uint64_t bytesRead = 0;        // the clusters that hold data
    std::uint64_t unreadableBytes = 0;  // records in them are lost
    std::uint64_t records = 0;          // records that name a file
    std::uint64_t damagedPages = 0;     // pages passed over at a record that does not fit
    bool stopped = false;
};

class JournalTrail {
public:
    // Reads the journal of an opened volume whose MFT's own record has been read. Nothing
    // when the volume has no journal ($Extend names no $UsnJrnl with a $J stream); an error
    // when it names one that cannot be read. Damaged pages and unreadable stretches go to
    // damage (may be null) and the reading goes on. onRecord, when set, is given every
    // record that names a file, in the order of the stream (a timeline's second pass).
    // onProgress, when set, is told the bytes read of those to read after each window.
    using OnRecord = std::function<void(const UsnRecord&)>;
    using OnProgress = std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes)>;
    static Result<std::optional<JournalTrail>> Read(VolumeReader& volume, const VolumeGeometry& geometry,
                                                    const MftInfo& mft, DamageSink* damage, std::stop_token stop = {},
                                                    const OnRecord& onRecord = {}, const OnProgress& onProgress = {});

    // The same from the $J stream's bytes held in memory (a test, a fuzz input).
    static JournalTrail FromStream(ByteView stream, DamageSink* damage, const OnRecord& onRecord = {});

    // The folder path of a file whose parent is parent, as it was when the journal saw the
    // folders on the way deleted; the rest from the live folders ("?" without them). With
    // asOf (a record's place in the stream), the folders renamed after it get the names and
    // parents they had then, and rewound (may be null) says whether any did. Returns
    // whether it reaches the root.
    static constexpr std::uint64_t kNow = UINT64_MAX;
    bool AppendFolderPath(FileReference parent, const PathTable* liveFolders, std::string& out,
                          std::uint64_t asOf = kNow, bool* rewound = nullptr) const;

    // Adds what one record says (records in the order of the stream); location is where
    // the record lies on the volume (its stream offset for a stream in memory).
    void Note(const UsnRecord& record, std::uint64_t location);

    const JournalReadOutcome& Outcome() const { return outcome_; }
    std::size_t DeletionCount() const { return deletions_.size(); }

    // Sets row.deletionTime from the entry its reference matches, and marks that entry as
    // listed. A row whose folder path stopped at "?" gets it rebuilt, when the journal saw
    // the folder where it stopped deleted.
    void Annotate(FoundFile& row, const PathTable* liveFolders);

    // Whether the journal saw the folder reference names deleted.
    bool KnowsFolder(FileReference folder) const;
    // Whether a folder was renamed after the journal saw row's file deleted: its path may
    // need the live folders to be rewound.
    bool MayRenameFolderOf(const FoundFile& row) const;

    // One journal row (source Journal) for each entry no row matched, in the order of
    // their deletion. Folders are left out: they have no data to recover.
    void ForEachUnlisted(const PathTable* liveFolders, const std::function<void(const FoundFile&)>& onRow) const;

private:
    struct Entry {
        FileReference file;
        FileReference parent;
        std::uint64_t time = 0;
        std::uint64_t location = 0;
        std::uint64_t order = 0;  // the record's place among those that name a file
        std::uint32_t nameOffset = 0;
        std::uint32_t nameBytes = 0;
        bool folder = false;
        bool listed = false;
    };
    static std::uint64_t Key(FileReference r) { return r.record << 16 | r.sequence; }
    static std::uint64_t VolumeOffsetOf(const std::vector<Extent>& extents, std::uint64_t streamOffset);
    const Entry* Find(FileReference reference, bool allowRaisedSequence) const;
    // A folder's name and parent before one of its renames.
    struct Rename {
        std::uint64_t order = 0;
        FileReference parent;
        std::uint32_t nameOffset = 0;
        std::uint32_t nameBytes = 0;
    };
    // The first rename of folder after asOf; null when none.
    const Rename* RenameAfter(FileReference folder, std::uint64_t asOf) const;

    std::vector<Entry> deletions_;
    std::unordered_map<std::uint64_t, std::vector<Rename>> renames_;  // by folder reference, in stream order
    std::uint64_t lastRename_ = 0;  // the order of the last rename, 0 without one
    std::unordered_map<std::uint64_t, std::uint32_t> byReference_;
    std::string names_;
    JournalReadOutcome outcome_;
};

}  // namespace brevinor
