// What the recycle bin keeps about a file it holds: a $I file beside each $R file in a
// $Recycle.Bin\<SID> folder (Windows Vista and later), or the one INFO2 file of a
// RECYCLER\<SID> folder (Windows XP), each naming the deleted file's original path, its size and when it was
// deleted.
//
// $I, version 1: u64 version, u64 size, u64 deletion time, then the path in a fixed field
// of 260 UTF-16 units ending with a zero. Version 2: the same three numbers, a u32 count of
// UTF-16 units (the ending zero included), then the path. INFO2: a 20-byte header whose
// u32 at 12 is the entry size (800), then entries: the path in the ANSI code page (260
// bytes), u32 index (the N of the bin's "DcN.ext" file), u32 drive (0 for A:), u64
// deletion time, u32 size, the path again in 260 UTF-16 units.
//
// Nothing here reads outside the bytes it is given; a length that does not fit is an
// error, and an INFO2 entry that does not is skipped and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"

namespace brevinor {

struct RecycledFileInfo {
    std::uint32_t version = 0;     // 1 or 2 for $I; 5 (or what its header says) for INFO2
    std::uint64_t size = 0;        // the file's size when it was deleted
    std::uint64_t deletionTime = 0;  // raw NTFS time stamp
    std::string originalPath;      // UTF-8, as Windows wrote it: "C:\Users\...\a.txt"
    std::uint32_t index = 0;       // INFO2 only: the N of "DcN.ext"
};

// The contents of one $I file.
Result<RecycledFileInfo> ParseRecycleBinInfo(ByteView bytes);

struct Info2Contents {
    std::vector<RecycledFileInfo> entries;
    std::uint32_t damagedEntries = 0;  // an entry whose path has no ending zero
};

// The contents of one INFO2 file; the error says why its header is not one.
Result<Info2Contents> ParseInfo2(ByteView bytes);

// The folder and the name of an original path: "C:\Users\a\b.txt" gives "\Users\a" and
// "b.txt" (the drive is left out: the path is on the scanned volume); a path without a
// separator is all name, in the root.
void SplitOriginalPath(const std::string& path, std::string& folder, std::string& name);

}  // namespace brevinor
