// The folders of carved records: every directory record the deep scan carves (in use or
// not when it was last written) is kept by its record and sequence number, with its
// parent reference and name, so a carved file's folder path can be rebuilt from the old
// volume's own folders. A folder whose record is gone may still be named by an entry of
// its parent's index: the folder entries of the index blocks the deep scan finds are kept
// the same way (the entry's file reference is the folder, its $FILE_NAME key gives the
// name and the folder's own parent). Where the chain breaks, the live volume's folders
// (PathTable, sequence checked) are asked; a reference none of them knows ends the path
// under the marker "?", as the MFT scan's paths do.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/Bytes.h"
#include "scan/PathTable.h"
#include "volume/FileReference.h"
#include "volume/IndexRecord.h"

namespace brevinor {

class CarvedFolders {
public:
    // Notes a fixed-up carved record numbered recordNumber; records that are not a
    // directory's base record with a name are passed over, and so is a second copy of a
    // folder already noted.
    void Note(std::uint64_t recordNumber, ByteView fixedUpRecord);

    // Where an index entry was found: in an index block in free space, or in a live
    // folder's index (then it is this volume's, as the live folders are).
    enum class EntryOrigin : std::uint8_t { FreeSpace, LiveIndex };

    // Notes an index entry. Only an entry that names a folder, with its reference, is kept;
    // of several entries for one folder the likeliest is kept: a live entry of its block
    // over one from the slack, a long name over a DOS alias, then the latest change.
    void NoteIndexEntry(const IndexEntry& entry, EntryOrigin origin = EntryOrigin::FreeSpace);

    // The folder path of a file whose $FILE_NAME names parent, appended to out ("\A\B", or
    // "?\B" when not followed to the root); returns whether it reaches the root. live may
    // be null. Each folder is looked up first among the carved folder records, then (for a
    // file not in use) among the live folders, then among the entries of index blocks in
    // free space, then (for a file not in use) among the live folders' index entries; a
    // folder record that was freed since the reference was made has a sequence number one
    // higher. An index entry must carry the reference's own sequence number: one that
    // differs names another folder that held the record number before or after.
    // A file from a former MFT (a quick format's old files: a record still marked in use
    // outside the live MFT, or one lying where the live MFT would keep its number had it
    // not been made anew) names the old volume's folders: the live folders' records now
    // hold other folders under the same numbers and sequence numbers, so for such a file
    // (fromFormerMft) only the root is taken from them.
    bool AppendFolderPath(FileReference parent, const PathTable* live, bool fromFormerMft, std::string& out) const;

    std::size_t Count() const { return folders_.size(); }
    std::size_t IndexedCount() const { return indexed_.size() + liveIndexed_.size(); }

private:
    struct Folder {
        std::uint64_t parentRaw = 0;
        std::uint32_t nameOffset = 0;
        std::uint16_t nameBytes = 0;
        bool inUse = false;
    };
    // An index entry's folder, with what ranks it against other entries for the same one.
    struct IndexedFolder {
        Folder folder;
        std::uint64_t mftChangeTime = 0;
        bool inSlack = false;
        bool dosName = false;
    };
    const Folder* Find(FileReference reference) const;
    static const Folder* FindIndexed(const std::unordered_map<std::uint64_t, IndexedFolder>& in, FileReference reference);
    std::uint32_t AddName(const std::string& name);
    static std::uint64_t Key(std::uint64_t record, std::uint16_t sequence) { return record << 16 | sequence; }

    std::unordered_map<std::uint64_t, Folder> folders_;
    std::unordered_map<std::uint64_t, IndexedFolder> indexed_;      // from index blocks in free space
    std::unordered_map<std::uint64_t, IndexedFolder> liveIndexed_;  // from the live folders' indexes
    std::string names_;
};

}  // namespace brevinor
