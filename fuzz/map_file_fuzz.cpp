// A ddrescue map file of arbitrary text: it parses or is refused with its line, and a map
// that parses gives unread ranges in order, neither overlapping nor touching, that reads
// through it keep to.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/MapFile.h"
#include "platform/UnreadMapVolume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Result<UnreadMap> map = ParseMapFile(text, "fuzz.map");
    if (!map) {
        if (map.error().Message().rfind("fuzz.map: line ", 0) != 0) __builtin_trap();
        return 0;
    }
    std::uint64_t end = 0;
    bool first = true;
    for (const ByteRange& r : map->Unread()) {
        if (r.length == 0 || (!first && r.offset <= end) || r.offset > UINT64_MAX - r.length) __builtin_trap();
        end = r.offset + r.length;
        first = false;
    }
    // Reads of a small disk through the map stop at the first unread byte.
    auto shared = std::make_shared<const UnreadMap>(std::move(map).value());
    const std::uint64_t diskBytes = std::min<std::uint64_t>(shared->End(), 1 << 16);
    auto mapped = ApplyUnreadMap(std::make_unique<MemoryVolume>(TDynamicCharArray(diskBytes, 1)), shared);
    if (!mapped) __builtin_trap();
    TDynamicCharArray buffer(4096);
    for (std::uint64_t at = 0; at < diskBytes; at += 1536) {
        const std::size_t got = (*mapped)->ReadAt(at, buffer);
        if (shared->UnreadBytes(at, got) != 0) __builtin_trap();
    }
    return 0;
}
