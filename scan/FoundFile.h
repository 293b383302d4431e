// One deleted file the scan lists, with what the scan found out about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/Condition.h"
#include "volume/FileReference.h"

namespace brevinor {

// One listed record: a file record whose flags are 0 (neither in use nor a directory)
// and that carries a standard information, a non-DOS file name and a data attribute.
struct FoundFile {
    std::uint64_t recordNumber = 0;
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
};

}  // namespace brevinor
