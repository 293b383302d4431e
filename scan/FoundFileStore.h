// Listed files held for output that needs all of them at once (a table with aligned
// columns, a sorted listing), kept compact so millions of rows fit: each row is one
// fixed-size record of numbers, the names lie in one arena of large blocks, and each
// folder path is stored once and shared by every row in that folder.
//
// Contract: Add copies what the listing shows (record number, location, name, size, the
// four times, folder, whether the folder path is complete, condition, source, damaged,
// the recycle bin marks, and the deletion time, kept beside the rows since few rows have
// one); the parent reference and the named streams are not kept (a named stream is listed
// as its own row, added by the caller). Rows keep the order they were added in; row i
// stays valid until the store is destroyed. About 72 bytes per row plus the name's UTF-8
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scan/MftScanner.h"

namespace brevinor {

class FoundFileStore {
public:
    FoundFileStore() = default;
    FoundFileStore(const FoundFileStore&) = delete;
    FoundFileStore& operator=(const FoundFileStore&) = delete;

    void Add(const FoundFile& file);
    // The same file listed under another name (a named stream's "file:stream" row).
    void Add(const FoundFile& file, std::string_view name, std::uint64_t size);

    std::size_t Size() const { return count_; }
    std::string_view Name(std::size_t index) const;
    std::string_view Folder(std::size_t index) const;
    std::uint64_t Location(std::size_t index) const { return At(index).location; }
    std::uint64_t FileSize(std::size_t index) const { return At(index).size; }
    std::uint64_t CreationTime(std::size_t index) const { return At(index).creationTime; }
    std::uint64_t ChangeTime(std::size_t index) const { return At(index).changeTime; }
    std::uint32_t RecordNumber(std::size_t index) const { return At(index).recordNumber; }
    bool FolderComplete(std::size_t index) const { return At(index).folderComplete; }
    const FileCondition& Condition(std::size_t index) const { return At(index).condition; }
    RowSource Source(std::size_t index) const { return At(index).source; }
    bool Damaged(std::size_t index) const { return At(index).damaged; }
    bool FromRecycleBin(std::size_t index) const { return (At(index).binFlags & kFromRecycleBin) != 0; }
    bool Live(std::size_t index) const { return (At(index).binFlags & kLive) != 0; }
    bool NamedStreamRow(std::size_t index) const { return (At(index).binFlags & kNamedStreamRow) != 0; }
    std::uint64_t DeletionTime(std::size_t index) const;

    // Fills file (reused, so a loop over the rows allocates nothing once its strings have
    // grown) with row index. Its streams are empty and its parent reference is zero.
    void Load(std::size_t index, FoundFile& file) const;

    // The order of the rows as SortOrder(rows, column) gives it for the rows
    // MakeResultRow makes of them (column 0 location, 1 name): element k is the index of
    // the row that comes k-th. Rows whose folded sort keys are equal keep the order they
    // were added in. Costs 16 bytes per row while it sorts, 4 for the result.
    std::vector<std::uint32_t> SortOrder(int column) const;

private:
    struct Row {
        std::uint64_t location;
        std::uint64_t size;
        std::uint64_t creationTime;
        std::uint64_t changeTime;
        std::uint64_t mftChangeTime;
        std::uint64_t accessTime;
        const char* name;
        std::uint32_t recordNumber;
        std::uint32_t folder;  // index into folders_
        std::uint16_t nameLength;
        FileCondition condition;
        bool folderComplete;
        RowSource source;
        bool damaged;
        std::uint8_t binFlags;  // kFromRecycleBin, kLive, kNamedStreamRow
    };
    static constexpr std::uint8_t kFromRecycleBin = 1;
    static constexpr std::uint8_t kLive = 2;
    static constexpr std::uint8_t kNamedStreamRow = 4;
    static_assert(sizeof(Row) <= 72, "a row of the store is meant to stay within 72 bytes");
    static constexpr std::size_t kRowsPerBlock = 1u << 16;
    static constexpr std::size_t kArenaBlockBytes = 1u << 20;

    const Row& At(std::size_t index) const { return rowBlocks_[index / kRowsPerBlock][index % kRowsPerBlock]; }
    const char* StoreName(std::string_view name);
    std::uint32_t FolderIndex(std::string_view folder);

    std::vector<std::unique_ptr<Row[]>> rowBlocks_;
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> arenaBlocks_;
    std::size_t arenaUsed_ = kArenaBlockBytes;  // bytes used in the last block
    std::size_t arenaBlockSize_ = 0;
    std::deque<std::string> folders_;  // a deque: its strings never move
    std::unordered_map<std::string_view, std::uint32_t> folderIndex_;  // views into folders_' strings
    std::uint32_t lastFolder_ = UINT32_MAX;
    std::vector<std::pair<std::size_t, std::uint64_t>> deletionTimes_;  // (row, time), ascending rows
};

}  // namespace brevinor
