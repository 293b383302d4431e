// One deleted file the scan lists, with what the scan found out about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/Condition.h"
#include "volume/FileReference.h"

namespace brevinor {

// Where a row came from: a deleted file's record in the live MFT, a FILE record carved
// from space outside the live MFT (the deep scan; its location is the record's byte
// offset on the volume), or a folder index entry whose record is gone or reused (metadata
// only: nothing of the file's data can be found from it), or the change journal's record of
// a deletion that no other source lists (metadata only, too).
enum class RowSource : std::uint8_t { Mft = 0, Carved, Index, Journal };

// "mft", "carved", "index", "journal": the word the outputs and the --source filter use.
inline const char* RowSourceKeyword(RowSource source) {
    switch (source) {
        case RowSource::Carved: return "carved";
        case RowSource::Index: return "index";
        case RowSource::Journal: return "journal";
        case RowSource::Mft: break;
    }
    return "mft";
}

// One listed record: a file record whose flags are 0 (neither in use nor a directory)
// and that carries a standard information, a non-DOS file name and a data attribute.
struct FoundFile {
    std::uint64_t recordNumber = 0;
    // The record's sequence number (for an index row: the one its entry's reference holds).
    std::uint16_t sequence = 0;
    std::uint64_t location = 0;      // byte offset of the record on the volume
    std::string name;                // UTF-8; may hold any character, CR and LF included
    std::uint64_t size = 0;          // resident value length or non-resident real size
    std::uint64_t creationTime = 0;  // raw NTFS time stamps
    std::uint64_t changeTime = 0;
    // The file's named data streams, when the scan was asked for them (ScanOptions).
    struct NamedStream {
        std::string name;  // UTF-8
        std::uint64_t size = 0;
    };
    std::vector<NamedStream> streams;
    std::uint64_t mftChangeTime = 0;  // the record's last change
    std::uint64_t accessTime = 0;
    // The folder the file was in: the parent reference of its $FILE_NAME, and the folder's
    // path rebuilt from it ("\Documents\Projects", "\" for the root). A path that could
    // not be followed to the root starts with the marker "?" (see PathTable).
    FileReference parent;
    std::string folder;
    bool folderComplete = false;
    // How much of its data other files have taken since it was deleted.
    FileCondition condition;
    RowSource source = RowSource::Mft;
    // A carved record whose update sequence did not match at the end of a sector: kept with
    // what could be read, but part of it may be from another write.
    bool damaged = false;
    // No name of the file is left in its records: it is listed as "(record N)" under "?",
    // until a folder index entry that still names it gives it its name.
    bool nameless = false;
    // When the change journal saw the file deleted (raw NTFS time stamp); 0 when unknown.
    std::uint64_t deletionTime = 0;
    // Named from the recycle bin: name and folder are the file's before it was deleted,
    // from the bin's $I file or INFO2 entry.
    bool fromRecycleBin = false;
    // A file still in the recycle bin: its record is in use, it was not deleted yet.
    bool live = false;
    // A row of one of the file's named streams: its name is "file:stream", the stream's
    // name after the last ":" (a stream's name holds none), its size the stream's.
    bool namedStreamRow = false;
};

}  // namespace brevinor
