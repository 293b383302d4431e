#include "volume/IndexRecord.h"

#include <algorithm>

#include "common/FileTimeEpoch.h"
#include "common/TextFormat.h"
#include "common/FieldError.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

using namespace layout;

// Times a slack entry may carry: from 1980 to 2100. Old entries are kept only when all
// four of their times fall here; bytes of a name or of a file's contents rarely do.
constexpr std::uint64_t kEarliestTime = (kSecondsFrom1601To1970 + 315'532'800ull) * kTicksPerSecond;
constexpr std::uint64_t kLatestTime = (kSecondsFrom1601To1970 + 4'102'444'800ull) * kTicksPerSecond;
constexpr std::uint64_t kMaxPlausibleSize = 1ull << 50;
// The root folder's record; a parent below it is never a folder.
constexpr std::uint64_t kRootRecord = 5;

constexpr std::size_t AlignUp8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }


// Fills entry from the $FILE_NAME key at key (whose bytes the caller has checked).
void ReadKey(ByteView bytes, std::size_t start, std::size_t key, std::uint32_t nameChars, IndexEntry& entry) {
    entry.file = FileReference::FromRaw(ReadU64(bytes, start + kEntryFileReference));
    entry.parent = FileReference::FromRaw(ReadU64(bytes, key + kFileNameValueParent));
    entry.creationTime = ReadU64(bytes, key + kFileNameValueCreationTime);
    entry.changeTime = ReadU64(bytes, key + kFileNameValueChangeTime);
    entry.mftChangeTime = ReadU64(bytes, key + kFileNameValueMftChangeTime);
    entry.accessTime = ReadU64(bytes, key + kFileNameValueAccessTime);
    entry.allocatedSize = ReadU64(bytes, key + kFileNameValueAllocatedSize);
    entry.realSize = ReadU64(bytes, key + kFileNameValueRealSize);
    entry.attributes = ReadU32(bytes, key + kFileNameValueFlags);
    entry.nameSpace = ReadU8(bytes, key + kFileNameValueNamespace);
    entry.name.clear();
    AppendUtf16LeAsUtf8(entry.name, SliceClamped(bytes, key + kFileNameValueChars, 2 * std::size_t{nameChars}));
    entry.offset = static_cast<std::uint32_t>(start);
}

bool PlausibleTime(std::uint64_t t) { return t >= kEarliestTime && t < kLatestTime; }

// No NUL and no slash: the two code units no namespace allows in a name.
bool PlausibleName(ByteView utf16) {
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const std::uint16_t unit = static_cast<std::uint16_t>(utf16[i] | utf16[i + 1] << 8);
        if (unit == 0 || unit == u'/') return false;
    }
    return true;
}

// True when [offset, offset + length) touches none of the torn 512-byte blocks.
bool ClearOfTornBlocks(const std::vector<std::size_t>& torn, std::size_t offset, std::size_t length) {
    for (const std::size_t block : torn) {
        const std::size_t blockStart = (block - 1) * kUpdateSequenceStride;
        if (offset < blockStart + kUpdateSequenceStride && blockStart < offset + length) return false;
    }
    return true;
}

// Walks the node whose header lies at header in bytes: its live entries, then its slack.
// Fails when the header itself does not hold; damage among the entries only stops the walk
// of the live ones.
Result<void> WalkNode(ByteView bytes, std::size_t header, const IndexParseOptions& options, IndexNode& node) {
    if (!FieldFits(bytes, header, kNodeHeaderSize)) {
        return FieldError(header, "index node header", std::to_string(kNodeHeaderSize) + " bytes",
                  std::to_string(bytes.size() > header ? bytes.size() - header : 0) + " bytes");
    }
    const std::size_t entriesOffset = ReadU32(bytes, header + kNodeEntriesOffset);
    const std::size_t used = ReadU32(bytes, header + kNodeUsedSize);
    const std::size_t allocated = ReadU32(bytes, header + kNodeAllocatedSize);
    const std::size_t room = bytes.size() - header;
    if (entriesOffset < kNodeHeaderSize || entriesOffset > used) {
        return FieldError(header + kNodeEntriesOffset, "index entries offset",
                  "from " + std::to_string(kNodeHeaderSize) + " to the used size " + std::to_string(used),
                  std::to_string(entriesOffset));
    }
    if (used > allocated) {
        return FieldError(header + kNodeUsedSize, "index used size", "at most the allocated size " + std::to_string(allocated),
                  std::to_string(used));
    }
    if (allocated > room) {
        return FieldError(header + kNodeAllocatedSize, "index allocated size", "at most " + std::to_string(room),
                  std::to_string(allocated));
    }
    const std::size_t usedEnd = header + used;
    const std::size_t allocatedEnd = header + allocated;

    // The live entries, up to the last-entry mark.
    std::size_t at = header + entriesOffset;
    std::size_t slackFrom = usedEnd;
    IndexEntry entry;
    for (;;) {
        if (at + kEntryHeaderSize > usedEnd) {
            node.damage = FieldError(at, "index entry header", "inside the used size " + std::to_string(used), "past it");
            break;
        }
        const std::size_t length = ReadU16(bytes, at + kEntryLength);
        const std::uint16_t flags = ReadU16(bytes, at + kEntryFlags);
        if (length < kEntryHeaderSize || length % 8 != 0 || length > usedEnd - at) {
            node.damage = FieldError(at + kEntryLength, "index entry length",
                             "a multiple of 8 from 16 to " + std::to_string(usedEnd - at), std::to_string(length));
            break;
        }
        if ((flags & kEntryFlagLast) != 0) break;
        const std::size_t keyLength = ReadU16(bytes, at + kEntryKeyLength);
        const std::size_t keyRoom = length - kEntryHeaderSize - ((flags & kEntryFlagSubNode) != 0 ? 8 : 0);
        if (keyLength < kFileNameValueChars || keyLength > keyRoom) {
            node.damage = FieldError(at + kEntryKeyLength, "index entry key length",
                             "from " + std::to_string(kFileNameValueChars) + " to " + std::to_string(keyRoom),
                             std::to_string(keyLength));
            break;
        }
        const std::size_t key = at + kEntryKey;
        const std::uint32_t nameChars = ReadU8(bytes, key + kFileNameValueLength);
        if (kFileNameValueChars + 2 * std::size_t{nameChars} > keyLength) {
            node.damage = FieldError(key + kFileNameValueLength, "index entry name length",
                             "at most " + std::to_string((keyLength - kFileNameValueChars) / 2),
                             std::to_string(nameChars));
            break;
        }
        if (ClearOfTornBlocks(node.tornBlocks, at, length)) {
            ReadKey(bytes, at, key, nameChars, entry);
            entry.inSlack = false;
            entry.referenceKnown = true;
            node.entries.push_back(entry);
        }
        at += length;
    }
    if (node.damage) slackFrom = AlignUp8(at);
    if (!options.searchSlack) return {};

    // The slack (and, after damage, the rest of the used part): every 8-byte step.
    // A key is 8-aligned like its entry; one whose header is lost is looked for where no
    // whole entry starts.
    // The search starts one header before the slack: the key of an entry whose header the
    // last-entry mark overwrote begins right where the used part ends.
    const std::size_t searchFrom = std::max(header + entriesOffset, AlignUp8(slackFrom) - kEntryHeaderSize);
    for (std::size_t p = searchFrom; p + kEntryHeaderSize <= allocatedEnd; p += 8) {
        std::size_t length = 0;
        if (ReadPlausibleEntry(bytes, p, allocatedEnd, options, entry)) {
            length = ReadU16(bytes, p + kEntryLength);
        } else if (std::size_t keyBytes = 0; ReadPlausibleKey(bytes, p + kEntryKey, allocatedEnd, options, entry, keyBytes)) {
            length = AlignUp8(kEntryHeaderSize + keyBytes);
        } else {
            continue;
        }
        if (!ClearOfTornBlocks(node.tornBlocks, p, length)) continue;
        entry.inSlack = p + kEntryKey >= usedEnd + (entry.referenceKnown ? kEntryKey : 0);
        node.entries.push_back(entry);
        p += length - 8;  // the next step is the first byte past this entry
    }
    return {};
}

}  // namespace

bool ReadPlausibleEntry(ByteView bytes, std::size_t offset, std::size_t end, const IndexParseOptions& options,
                        IndexEntry& entry) {
    end = std::min(end, bytes.size());
    if (offset > end || end - offset < kEntryHeaderSize + kFileNameValueChars) return false;
    const std::uint16_t flags = ReadU16(bytes, offset + kEntryFlags);
    if ((flags & ~kEntryFlagSubNode) != 0) return false;
    const std::size_t length = ReadU16(bytes, offset + kEntryLength);
    const std::size_t keyLength = ReadU16(bytes, offset + kEntryKeyLength);
    const std::uint32_t nameChars = ReadU8(bytes, offset + kEntryKey + kFileNameValueLength);
    if (keyLength != kFileNameValueChars + 2 * std::size_t{nameChars}) return false;
    const std::size_t expectedLength = AlignUp8(kEntryHeaderSize + keyLength) + ((flags & kEntryFlagSubNode) != 0 ? 8 : 0);
    if (length != expectedLength || length > end - offset) return false;
    if (FileReference::FromRaw(ReadU64(bytes, offset + kEntryFileReference)).record == 0) return false;
    std::size_t keyBytes = 0;
    if (!ReadPlausibleKey(bytes, offset + kEntryKey, end, options, entry, keyBytes)) return false;
    entry.file = FileReference::FromRaw(ReadU64(bytes, offset + kEntryFileReference));
    entry.referenceKnown = true;
    return true;
}

bool ReadPlausibleKey(ByteView bytes, std::size_t key, std::size_t end, const IndexParseOptions& options,
                      IndexEntry& entry, std::size_t& keyBytes) {
    end = std::min(end, bytes.size());
    if (key < kEntryKey || key > end || end - key < kFileNameValueChars) return false;
    const std::uint32_t nameChars = ReadU8(bytes, key + kFileNameValueLength);
    const std::size_t length = kFileNameValueChars + 2 * std::size_t{nameChars};
    if (nameChars == 0 || length > end - key) return false;
    if (ReadU8(bytes, key + kFileNameValueNamespace) > kNamespaceWin32AndDos) return false;
    const FileReference parent = FileReference::FromRaw(ReadU64(bytes, key + kFileNameValueParent));
    if (parent.record < kRootRecord) return false;
    if (options.parentRecord && parent.record != *options.parentRecord) return false;
    for (const std::size_t time : {kFileNameValueCreationTime, kFileNameValueChangeTime, kFileNameValueMftChangeTime,
                                   kFileNameValueAccessTime}) {
        if (!PlausibleTime(ReadU64(bytes, key + time))) return false;
    }
    if (ReadU64(bytes, key + kFileNameValueAllocatedSize) > kMaxPlausibleSize ||
        ReadU64(bytes, key + kFileNameValueRealSize) > kMaxPlausibleSize) {
        return false;
    }
    if (!PlausibleName(bytes.subspan(key + kFileNameValueChars, 2 * std::size_t{nameChars}))) return false;
    ReadKey(bytes, key - kEntryKey, key, nameChars, entry);
    entry.file = {};
    entry.referenceKnown = false;
    keyBytes = length;
    return true;
}

Result<IndexNode> ParseIndexBlock(MutableByteView block, const IndexParseOptions& options) {
    // The block is as long as its update sequence covers.
    const std::size_t count = ReadU16(ByteView(block), kRecordUpdateSequenceCount);
    if (FieldFits(ByteView(block), 0, 4) && count >= 2 && (count - 1) * kUpdateSequenceStride <= block.size()) {
        block = block.first((count - 1) * kUpdateSequenceStride);
    }
    Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(block, "INDX");
    if (!fixup) return fixup.error();
    IndexNode node;
    node.tornBlocks = std::move(fixup->tornBlocks);
    node.vcn = ReadU64(ByteView(block), kIndexBlockVcn);
    if (Result<void> walked = WalkNode(block, kIndexBlockNodeHeader, options, node); !walked) return walked.error();
    return node;
}

Result<IndexNode> FindIndexEntriesInBlock(ByteView block, const IndexParseOptions& options) {
    TDynamicCharArray copy(block.begin(), block.end());
    return ParseIndexBlock(copy, options);
}

Result<IndexNode> ParseIndexRoot(ByteView value, const IndexParseOptions& options) {
    if (!FieldFits(value, 0, kIndexRootNodeHeader)) {
        return FieldError(0, "index root", "at least " + std::to_string(kIndexRootNodeHeader) + " bytes",
                  std::to_string(value.size()) + " bytes");
    }
    const std::uint32_t type = ReadU32(value, kIndexRootType);
    if (type != kTypeFileName) return FieldError(kIndexRootType, "indexed attribute type", "0x30", "0x" + FormatHex(type, 2));
    IndexNode node;
    if (Result<void> walked = WalkNode(value, kIndexRootNodeHeader, options, node); !walked) return walked.error();
    return node;
}

}  // namespace brevinor
