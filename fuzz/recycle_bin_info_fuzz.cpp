// Arbitrary bytes as a recycle bin $I file and as an INFO2 file: whatever is read lies
// inside the bytes, and a path splits without reading outside it.
#include <cstdint>

#include "volume/RecycleBinInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const ByteView bytes(data, size);
    std::string folder, name;
    if (const Result<RecycledFileInfo> info = ParseRecycleBinInfo(bytes)) {
        if (info->originalPath.size() > 3 * size) __builtin_trap();
        SplitOriginalPath(info->originalPath, folder, name);
    }
    if (const Result<Info2Contents> info2 = ParseInfo2(bytes)) {
        if (info2->entries.size() + info2->damagedEntries > size / 800) __builtin_trap();
        for (const RecycledFileInfo& entry : info2->entries) SplitOriginalPath(entry.originalPath, folder, name);
    }
    return 0;
}
