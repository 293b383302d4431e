// Extension records found by the base record they name, rather than through the base
// record's attribute list.
//
// A deleted file's attribute list can be cut short (ntfs-3g, deleting a file whose list lies
// in a cluster of its own, lowers the list's size by the entry it removes and leaves the
// cluster as it was, so the last entries fall past the end) or be lost. Its extension
// records are still there and still name the base record and its sequence number, so a walk
// over all records finds them. The map keeps where each extension record lies, 24 bytes
// per extension record, never the records themselves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "volume/FileAttributes.h"
#include "volume/MftMap.h"

namespace brevinor {

struct ExtensionRecordPlace {
    std::uint64_t base = 0;          // the base record's number, as the extension record names it
    std::uint64_t location = 0;      // byte offset of the extension record on the volume
    std::uint32_t recordSize = 0;    // its size in bytes
    std::uint16_t baseSequence = 0;  // the base record's sequence number, as named
};

class ExtensionRecordMap {
public:
    // Notes a fixed-up record lying at location when it is an extension record (its base
    // reference is not 0); other records are passed over. Any order.
    void Note(ByteView record, std::uint64_t location);

    // Sorts what was noted; call after the last Note and before Of.
    void Finish();

    // The extension records that name base record number base, whatever sequence they name.
    std::span<const ExtensionRecordPlace> Of(std::uint64_t base) const;

    bool Empty() const { return places_.empty(); }

private:
    std::vector<ExtensionRecordPlace> places_;
    bool sorted_ = true;
};

// Walks the records of the live MFT from 16 on (through its runs, a megabyte at a time) and
// notes its freed extension records: those of deleted files (a file in use keeps its own in
// use). Records that cannot be read or fixed up are passed over.
ExtensionRecordMap FindExtensionRecords(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize);

// Adds to file the attributes of the extension records in map that belong to its base record
// (number baseNumber, sequence number baseSequence; an extension record of a freed file names
// the sequence number from before it was freed, one less) and that the file's attribute list
// did not lead to. An attribute already there (the same type, name and first VCN) is not
// taken twice. Returns how many records were added.
std::size_t AddExtensionRecordsByBase(FileAttributes& file, std::uint64_t baseNumber, std::uint16_t baseSequence,
                                      const ExtensionRecordMap& map, VolumeReader& volume);

}  // namespace brevinor
