// The folders of carved records: every directory record the deep scan carves (in use or
// not when it was last written) is kept by its record and sequence number, with its
// parent reference and name, so a carved file's folder path can be rebuilt from the old
// volume's own folders. Where the chain of carved folders breaks, the live volume's
// folders (PathTable, sequence checked) are asked; a reference neither knows ends the
// path under the marker "?", as the MFT scan's paths do.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/Bytes.h"
#include "scan/PathTable.h"
#include "volume/FileReference.h"

namespace brevinor {

class CarvedFolders {
public:
    // Notes a fixed-up carved record numbered recordNumber; records that are not a
    // directory's base record with a name are passed over, and so is a second copy of a
    // folder already noted.
    void Note(std::uint64_t recordNumber, ByteView fixedUpRecord);

    // The folder path of a file whose $FILE_NAME names parent, appended to out ("\A\B", or
    // "?\B" when not followed to the root); returns whether it reaches the root. live may
    // be null. A record still marked in use outside the live MFT is from a former MFT (a
    // quick format's old files): the live folders' records now hold other folders under
    // the same numbers and sequence numbers, so for such a file (fileInUse) only the root
    // is taken from them.
    bool AppendFolderPath(FileReference parent, const PathTable* live, bool fileInUse, std::string& out) const;

    std::size_t Count() const { return folders_.size(); }

private:
    struct Folder {
        std::uint64_t parentRaw = 0;
        std::uint32_t nameOffset = 0;
        std::uint16_t nameBytes = 0;
        bool inUse = false;
    };
    const Folder* Find(FileReference reference) const;
    static std::uint64_t Key(std::uint64_t record, std::uint16_t sequence) { return record << 16 | sequence; }

    std::unordered_map<std::uint64_t, Folder> folders_;
    std::string names_;
};

}  // namespace brevinor
