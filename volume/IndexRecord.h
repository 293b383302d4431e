// Folder index ($I30) blocks: the "INDX" records of a folder's $INDEX_ALLOCATION and the
// node held in its $INDEX_ROOT, and the $FILE_NAME-keyed entries in them.
//
// A node's entries lie from its entries offset up to its used size; the bytes from there
// to its allocated size are slack, and keep the entries that stood there before the node
// shrank: files removed from the folder, entries shifted down or moved away when the node
// split. The live entries are walked one after the other; the slack is searched at every
// 8-byte step for bytes that pass as a whole entry (lengths that agree, a name of
// plausible characters, times of this era, a parent that is a folder), since old entries
// start at no known place and may be half overwritten.
//
// Nothing here reads outside the bytes it is given; damage is an error value or stops the
// walk of the live entries with the damage named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "common/Error.h"
#include "volume/FileReference.h"

namespace brevinor {

namespace layout {
// Index block header, offsets from the block start ("INDX", then the update sequence).
inline constexpr std::size_t kIndexBlockVcn = 16;         // u64, the block's VCN in the index
inline constexpr std::size_t kIndexBlockNodeHeader = 24;  // the node header
// Node header, offsets from the node header; its own offsets count from it too.
inline constexpr std::size_t kNodeEntriesOffset = 0;  // u32
inline constexpr std::size_t kNodeUsedSize = 4;       // u32
inline constexpr std::size_t kNodeAllocatedSize = 8;  // u32
inline constexpr std::size_t kNodeFlags = 12;         // u8: 0x01 the node has sub-nodes
inline constexpr std::size_t kNodeHeaderSize = 16;
// $INDEX_ROOT value: the indexed attribute type, then the node header at 16.
inline constexpr std::size_t kIndexRootType = 0;        // u32, 0x30 for a folder's $I30
inline constexpr std::size_t kIndexRootBlockSize = 8;   // u32
inline constexpr std::size_t kIndexRootNodeHeader = 16;
// Index entry, offsets from the entry start.
inline constexpr std::size_t kEntryFileReference = 0;  // u64
inline constexpr std::size_t kEntryLength = 8;         // u16
inline constexpr std::size_t kEntryKeyLength = 10;     // u16
inline constexpr std::size_t kEntryFlags = 12;         // u16: 0x01 sub-node, 0x02 last entry
inline constexpr std::size_t kEntryKey = 16;
inline constexpr std::size_t kEntryHeaderSize = 16;
inline constexpr std::uint16_t kEntryFlagSubNode = 0x01;
inline constexpr std::uint16_t kEntryFlagLast = 0x02;
// The $FILE_NAME value's times and allocated size (the rest is in RecordLayout.h).
inline constexpr std::size_t kFileNameValueCreationTime = 8;
inline constexpr std::size_t kFileNameValueChangeTime = 16;
inline constexpr std::size_t kFileNameValueMftChangeTime = 24;
inline constexpr std::size_t kFileNameValueAccessTime = 32;
inline constexpr std::size_t kFileNameValueAllocatedSize = 40;
inline constexpr std::uint32_t kFileNameFlagDirectory = 0x10000000;
}  // namespace layout

// One $I30 entry: the $FILE_NAME it is keyed by and the file it points to.
struct IndexEntry {
    FileReference file;    // the file the entry names, with the sequence it had then
    FileReference parent;  // the folder the name was in
    std::string name;      // UTF-8
    std::uint8_t nameSpace = 0;
    std::uint64_t creationTime = 0;  // raw NTFS time stamps
    std::uint64_t changeTime = 0;
    std::uint64_t mftChangeTime = 0;
    std::uint64_t accessTime = 0;
    std::uint64_t allocatedSize = 0;
    std::uint64_t realSize = 0;
    std::uint32_t attributes = 0;  // the $FILE_NAME's flags: read-only, hidden, ..., 0x10000000 folder
    std::uint32_t offset = 0;      // byte offset of the entry in the bytes parsed
    bool inSlack = false;          // found past the node's used size
    // False for a $FILE_NAME key found in the slack without its entry header: the header
    // was overwritten (most often by the last-entry mark, moved there when the entry
    // itself was removed), so file is unknown (0). offset is then where the header was.
    bool referenceKnown = true;

    bool IsFolder() const { return (attributes & layout::kFileNameFlagDirectory) != 0; }
};

struct IndexNode {
    std::vector<IndexEntry> entries;  // live entries first, in order, then those of the slack
    // Where the walk of the live entries stopped before the last-entry mark; the slack
    // search went on from there.
    std::optional<Error> damage;
    // The 512-byte blocks (from 1) whose update sequence did not match: entries that touch
    // them are left out.
    std::vector<std::size_t> tornBlocks;
    std::uint64_t vcn = 0;  // an INDX block's VCN in its index
};

struct IndexParseOptions {
    // Every entry of a folder's index names that folder as its parent: a slack candidate
    // whose parent record differs is not taken. Nothing: any folder will do (a block found
    // in free space).
    std::optional<std::uint64_t> parentRecord;
    bool searchSlack = true;
};

// Parses one INDX block in place: applies the update sequence, checks the node header, and
// gives the live entries and those found in the slack. The block's size is what its update
// sequence covers (bytes past it are left alone). The error says why the block is not one.
Result<IndexNode> ParseIndexBlock(MutableByteView block, const IndexParseOptions& options = {});

// The same on bytes that stay unchanged (a block found in free space, read into a buffer
// that is not its own): the block is copied first.
Result<IndexNode> FindIndexEntriesInBlock(ByteView block, const IndexParseOptions& options = {});

// The node of a folder's $INDEX_ROOT value (resident, so no update sequence). The error says
// why it is not an $I30 root.
Result<IndexNode> ParseIndexRoot(ByteView value, const IndexParseOptions& options = {});

// Whether the bytes at offset pass as a whole $FILE_NAME-keyed entry: what the slack search
// asks of each 8-byte step. Fills entry when they do.
bool ReadPlausibleEntry(ByteView bytes, std::size_t offset, std::size_t end, const IndexParseOptions& options,
                        IndexEntry& entry);
// Whether the bytes at offset pass as a $FILE_NAME key alone (an entry whose header is
// lost): what the slack search asks where no whole entry starts. Fills entry (its
// reference unknown, its offset 16 bytes before the key) when they do, and keyBytes with
// the key's length.
bool ReadPlausibleKey(ByteView bytes, std::size_t offset, std::size_t end, const IndexParseOptions& options,
                      IndexEntry& entry, std::size_t& keyBytes);

}  // namespace brevinor
