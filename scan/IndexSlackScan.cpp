/*
 * Finds deleted files that folder indexes still name. While the MFT is read, NoteRecord keeps each
 * record's sequence number and in-use state, the $I30 allocation extents and live root names of
 * each in-use folder, and name keys of free records; NoteFreeSpaceBlock keeps the entries it finds
 * in free space. Finish then reads each kept folder's index blocks, drops entries whose record
 * still matches them, merges duplicates, and hands each remaining file to onFound as an Index row
 * with its folder path. ReadGoneFolderEntries makes the same pass for subfolder entries. Both read
 * only what the Note calls gathered, so those calls must come first.
 */
#include "scan/IndexSlackScan.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_set>

#include "volume/Attribute.h"
#include "volume/DataAttribute.h"
#include "volume/FileName.h"
#include "common/FolderPathText.h"
#include "common/TextFormat.h"
#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

using namespace layout;

constexpr std::uint32_t kTypeIndexRoot = 0x90;
constexpr std::uint32_t kTypeIndexAllocation = 0xA0;
// Bits of a file record's flags; a record with neither bit set is treated as free, and one with
// both as a live folder.
constexpr std::uint16_t kRecordInUse = 0x0001;
constexpr std::uint16_t kRecordIsDirectory = 0x0002;
// Index blocks are 4 KiB on every volume Windows or mkntfs makes; anything outside this
// range is not trusted.
constexpr std::uint32_t kMinIndexBlock = 512;
constexpr std::uint32_t kMaxIndexBlock = 64 * 1024;

// True only when the attribute's name is exactly the four UTF-16LE units of "$I30"; indexes under
// any other name are ignored.
bool IsI30(const Attribute& attribute) {
    const ByteView name = attribute.NameUtf16();
    static constexpr std::uint8_t kI30[] = {'$', 0, 'I', 0, '3', 0, '0', 0};
    return name.size() == sizeof kI30 && std::equal(name.begin(), name.end(), kI30);
}

// Which of two entries of one file to show: a name of the Win32 or POSIX namespace over
// a DOS alias, then the later change of the record.
bool Better(const IndexEntry& candidate, const IndexEntry& kept) {
    const bool candidateDos = candidate.nameSpace == kNamespaceDos;
    const bool keptDos = kept.nameSpace == kNamespaceDos;
    // A DOS alias loses to any other name, whatever its time. Between two entries of the same
    // kind, the strictly later record change wins, so on a tie the entry already kept stays.
    if (candidateDos != keptDos) return keptDos;
    return candidate.mftChangeTime > kept.mftChangeTime;
}

}  // namespace

std::string UnreadableIndexBlocksText(std::uint64_t count) {
    return std::to_string(count) + " folder index block" + (count == 1 ? "" : "s") +
           " could not be read; files only they name are not listed";
}

bool EntryMatchesRecord(const IndexEntry& entry, RecordState state, std::uint16_t sequence) {
    switch (state) {
        case RecordState::InUse:
            // True means the entry still describes the record as it is now, so the caller skips
            // it. An in-use record must carry exactly the entry's sequence number.
            return sequence == entry.file.sequence;
        case RecordState::Free:
            // Freeing a record raises its sequence number once.
            return sequence == entry.file.sequence || sequence == static_cast<std::uint16_t>(entry.file.sequence + 1);
        case RecordState::Unknown:
            // A record that NoteRecord never saw matches nothing, so entries that name it are
            // listed.
            return false;
    }
    return false;
}

// One slot per MFT record; every record stays Unknown until NoteRecord sees it.
IndexSlackScan::IndexSlackScan(VolumeReader& volume, std::uint32_t clusterSize, std::uint64_t recordCount)
    : volume_(volume),
      clusterSize_(clusterSize),
      sequences_(static_cast<std::size_t>(recordCount), 0),
      states_(static_cast<std::size_t>(recordCount), RecordState::Unknown) {}

void IndexSlackScan::NoteRecord(std::uint64_t recordNumber, ByteView record) {
    // Record numbers past the count given at construction are ignored.
    if (recordNumber >= states_.size()) return;
    const std::uint16_t flags = ReadU16(record, kRecordFlags);
    // An extension record holds no file of its own: an entry never names it.
    if (ReadU64(record, kRecordBaseReference) != 0) return;
    sequences_[recordNumber] = ReadU16(record, kRecordSequenceNumber);
    states_[recordNumber] = (flags & kRecordInUse) != 0 ? RecordState::InUse : RecordState::Free;
    if ((flags & (kRecordInUse | kRecordIsDirectory)) == (kRecordInUse | kRecordIsDirectory)) {
        NoteFolder(recordNumber, record);
    }
    // For a free record, the (parent, name) key of each of its $FILE_NAME attributes is kept.
    // Finish skips any entry without a reference whose key appears here.
    if ((flags & kRecordInUse) == 0) {
        AttributeWalk walk(record, FirstAttributeOffset(record));
        while (const auto attribute = walk.Next()) {
            const auto name = FileName::From(*attribute);
            if (!name) continue;
            nameBuffer_.clear();
            AppendUtf16LeAsUtf8(nameBuffer_, name->NameUtf16());
            deletedNames_.push_back(NameKey(name->Parent().record, nameBuffer_));
        }
    }
}

std::uint64_t IndexSlackScan::NameKey(std::uint64_t folder, const std::string& name) {
    // FNV-1a over the folder's number and the name.
    std::uint64_t h = 14695981039346656037ull;
    // The folder number goes in low byte first, then the name's UTF-8 bytes. Finish compares these
    // keys and not the names, so two names with equal keys count as one.
    const auto mix = [&h](std::uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
    for (int i = 0; i < 8; ++i) mix(static_cast<std::uint8_t>(folder >> (8 * i)));
    for (const char c : name) mix(static_cast<std::uint8_t>(c));
    return h;
}

void IndexSlackScan::NoteFolder(std::uint64_t recordNumber, ByteView record) {
    Folder folder;
    folder.record = recordNumber;
    ByteView allocation;
    AttributeWalk walk(record, FirstAttributeOffset(record));
    while (const auto attribute = walk.Next()) {
        if (!IsI30(*attribute)) continue;
        if (attribute->Type() == kTypeIndexRoot && attribute->NonResidentFlag() == 0) {
            // The block size comes from the index root. The root's entries, parsed without slack,
            // are the names the folder holds now.
            folder.blockSize = ReadU32(attribute->ResidentValue(), kIndexRootBlockSize);
            IndexParseOptions live;
            live.searchSlack = false;
            if (const Result<IndexNode> root = ParseIndexRoot(attribute->ResidentValue(), live)) {
                for (const IndexEntry& e : root->entries) folder.rootNames.push_back(NameKey(recordNumber, e.name));
            }
        } else if (attribute->Type() == kTypeIndexAllocation) {
            // Only the bytes are kept here; the allocation is decoded after the walk, once the
            // block size is known.
            allocation = attribute->Bytes();
        }
    }
    // A folder is not kept if it has no allocation, or if its block size is outside 512 to 65536
    // bytes or is not a multiple of 512: 4096 passes, 1000 fails.
    if (allocation.empty() || folder.blockSize < kMinIndexBlock || folder.blockSize > kMaxIndexBlock ||
        folder.blockSize % kMinIndexBlock != 0) {
        return;
    }
    // The allocation's runs, when they are all in this record (a folder so large that
    // they spill into extension records is read as far as these go).
    const auto data = DataAttribute::From(Attribute(allocation, 0));
    if (!data || data->IsResident()) return;
    const Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
    // Undecodable runs or a negative starting VCN drop the folder.
    if (!runs || data->StartingVcn() < 0) return;
    auto extents = RunsToExtents(*runs, static_cast<std::uint64_t>(data->StartingVcn()), clusterSize_);
    if (!extents) return;
    // Past the real size the index holds nothing.
    const std::uint64_t size = data->RealSize();
    // Only extents that start at or past the real size are removed; an extent that crosses the
    // real size stays whole.
    std::erase_if(*extents, [size](const Extent& e) { return e.streamOffset >= size; });
    folder.extents = std::move(*extents);
    // Only folders with at least one extent are kept, and both scans rely on this when they call
    // extents.back().
    if (!folder.extents.empty()) folders_.push_back(std::move(folder));
}

void IndexSlackScan::NoteFreeSpaceBlock(ByteView block, std::uint64_t volumeOffset) {
    const Result<IndexNode> node = FindIndexEntriesInBlock(block);
    if (!node) return;
    for (const IndexEntry& entry : node->entries) {
        // Without its reference an entry cannot be told from a live file's old copy here:
        // no live names of its folder are at hand.
        if (!entry.referenceKnown || entry.IsFolder()) continue;
        // The entry's location is the block's volume offset plus the entry's offset inside the
        // block.
        freeSpaceEntries_.push_back({entry, volumeOffset + entry.offset});
    }
}

const Extent* IndexSlackScan::ExtentAt(const Folder& folder, std::uint64_t offset) {
    // The extents ascend: the last that starts at or before offset.
    const auto after = std::upper_bound(folder.extents.begin(), folder.extents.end(), offset,
                                        [](std::uint64_t o, const Extent& e) { return o < e.streamOffset; });
    // upper_bound finds the first extent starting after offset, and the one before it is the
    // candidate. Example: with extents at 0 (8192 bytes) and 8192 (4096 bytes), offset 10000 picks
    // the second, and 1808 < 4096 so it is returned. An offset in a gap or past the end gives
    // nullptr.
    if (after == folder.extents.begin()) return nullptr;
    const Extent& e = *std::prev(after);
    return offset - e.streamOffset < e.length ? &e : nullptr;
}

std::uint64_t IndexSlackScan::VolumeOffset(const Folder& folder, std::uint64_t offset) {
    const Extent* e = ExtentAt(folder, offset);
    // Unmapped or sparse offsets return UINT64_MAX; any other offset gives the extent's volume
    // offset plus the distance into the extent.
    return e == nullptr || e->sparse ? UINT64_MAX : e->volumeOffset + (offset - e->streamOffset);
}

bool IndexSlackScan::ReadIndexBytes(const Folder& folder, std::uint64_t offset, MutableByteView out) const {
    std::size_t done = 0;
    // Reads piece by piece across extents, each piece ending at the end of its extent. A gap, a
    // sparse extent or a short read fails the whole read, and out may then be partly filled.
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        const Extent* extent = ExtentAt(folder, at);
        if (extent == nullptr || extent->sparse) return false;
        const std::size_t piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size() - done, extent->length - (at - extent->streamOffset)));
        const std::uint64_t onVolume = extent->volumeOffset + (at - extent->streamOffset);
        if (volume_.ReadAt(onVolume, out.subspan(done, piece)) != piece) return false;
        done += piece;
    }
    return true;
}

void IndexSlackScan::ReadGoneFolderEntries(const std::function<void(const IndexEntry&)>& onEntry,
                                           std::stop_token stop) const {
    TDynamicCharArray block;
    for (const Folder& folder : folders_) {
        // Checked once per folder, so a stop takes effect only after the current folder's blocks
        // are read.
        if (stop.stop_requested()) return;
        IndexParseOptions options;
        options.parentRecord = folder.record;
        const std::uint64_t end = folder.extents.back().streamOffset + folder.extents.back().length;
        block.resize(folder.blockSize);
        // Only whole blocks are read: with end 12288 and block size 4096 the offsets are 0, 4096
        // and 8192, and a trailing partial block is skipped.
        for (std::uint64_t offset = 0; end - offset >= folder.blockSize; offset += folder.blockSize) {
            if (!ReadIndexBytes(folder, offset, block)) continue;
            const Result<IndexNode> node = ParseIndexBlock(block, options);
            if (!node) continue;
            for (const IndexEntry& entry : node->entries) {
                // Only subfolder entries with a known reference whose parent is this folder are
                // considered; an entry whose record still matches it is skipped.
                if (!entry.IsFolder() || !entry.referenceKnown || entry.parent.record != folder.record) continue;
                const std::uint64_t r = entry.file.record;
                if (r < states_.size() && EntryMatchesRecord(entry, states_[r], sequences_[r])) continue;
                onEntry(entry);
            }
        }
    }
}

IndexSlackOutcome IndexSlackScan::Finish(const PathTable& folders, const std::function<void(const FoundFile&)>& onFound,
                                         std::stop_token stop, bool freeSpaceFromFormerVolume) {
    IndexSlackOutcome outcome;
    // Sorted once so that deletedName can use a binary search.
    std::sort(deletedNames_.begin(), deletedNames_.end());
    const auto deletedName = [this](std::uint64_t key) {
        return std::binary_search(deletedNames_.begin(), deletedNames_.end(), key);
    };
    // One row per file: by (record, sequence) for entries that kept their reference, by
    // (folder, name) for those that lost it.
    struct Kept {
        IndexEntry entry;
        std::uint64_t location = 0;
        bool inFreeSpace = false;
    };
    // Because the map is ordered, rows go out by record and then by sequence. The unreferenced map
    // is keyed by NameKey, so its rows go out in key order.
    std::map<std::pair<std::uint64_t, std::uint16_t>, Kept> rows;
    std::map<std::uint64_t, Kept> unreferenced;
    std::unordered_set<std::uint64_t> rowNames;  // NameKey of every row in rows
    TDynamicCharArray block;
    std::vector<Kept> headless;
    std::vector<std::uint64_t> liveNames;
    for (const Folder& folder : folders_) {
        if (stop.stop_requested()) {
            outcome.stopped = true;
            break;
        }
        ++outcome.foldersRead;
        IndexParseOptions options;
        options.parentRecord = folder.record;
        // Live names start from the root's entries and gain every entry read below that has a
        // reference and is not in slack. headless holds this folder's entries without a reference
        // until all its blocks have been read.
        liveNames = folder.rootNames;
        headless.clear();
        const std::uint64_t end = folder.extents.back().streamOffset + folder.extents.back().length;
        block.resize(folder.blockSize);
        for (std::uint64_t offset = 0; end - offset >= folder.blockSize; offset += folder.blockSize) {
            if (!ReadIndexBytes(folder, offset, block)) {
                ++outcome.blocksUnreadable;
                continue;
            }
            ++outcome.blocksRead;
            const Result<IndexNode> node = ParseIndexBlock(block, options);
            if (!node) continue;
            for (const IndexEntry& entry : node->entries) {
                // Subfolder entries and entries whose parent is another folder are skipped.
                if (entry.IsFolder() || entry.parent.record != folder.record) continue;
                const std::uint64_t location = VolumeOffset(folder, offset + entry.offset);
                if (!entry.inSlack && entry.referenceKnown) liveNames.push_back(NameKey(folder.record, entry.name));
                if (!entry.referenceKnown) {
                    headless.push_back({entry, location});
                    continue;
                }
                const std::uint64_t r = entry.file.record;
                // An entry is skipped while its record still matches it; a record past the count,
                // or one never noted, falls through and is listed.
                if (r < states_.size() && EntryMatchesRecord(entry, states_[r], sequences_[r])) continue;
                const auto key = std::make_pair(r, entry.file.sequence);
                const auto found = rows.find(key);
                // An entry replaces the row already kept for the same (record, sequence) only when
                // Better says so. rowNames gets the name key only on the first insert.
                if (found != rows.end() && !Better(entry, found->second.entry)) continue;
                if (found == rows.end()) rowNames.insert(NameKey(folder.record, entry.name));
                rows[key] = {entry, location};
            }
        }
        // Entries without their reference: only names the folder does not otherwise hold.
        std::sort(liveNames.begin(), liveNames.end());
        for (const Kept& kept : headless) {
            const std::uint64_t name = NameKey(folder.record, kept.entry.name);
            // An entry without a reference is dropped when its folder still holds the name, a free
            // record still carries the name, or a referenced row already lists it. Of the rest,
            // one row is kept per key, chosen by Better.
            if (std::binary_search(liveNames.begin(), liveNames.end(), name) || deletedName(name) ||
                rowNames.contains(name)) {
                continue;
            }
            const auto found = unreferenced.find(name);
            if (found == unreferenced.end() || Better(kept.entry, found->second.entry)) unreferenced[name] = kept;
        }
    }
    // Free-space entries join the same rows and replace a folder's entry only when Better says so;
    // they are not checked against the name sets.
    for (const FreeSpaceEntry& found : freeSpaceEntries_) {
        const IndexEntry& entry = found.entry;
        const std::uint64_t r = entry.file.record;
        if (r < states_.size() && EntryMatchesRecord(entry, states_[r], sequences_[r])) continue;
        const auto key = std::make_pair(r, entry.file.sequence);
        const auto kept = rows.find(key);
        if (kept != rows.end() && !Better(entry, kept->second.entry)) continue;
        rows[key] = {entry, found.location, true};
    }
    FoundFile row;
    // row is reused across calls: only the fields set here change, and the rest keep their
    // defaults.
    const auto handOn = [&](const Kept& kept) {
        const IndexEntry& e = kept.entry;
        row.recordNumber = e.file.record;
        row.sequence = e.file.sequence;
        row.source = RowSource::Index;
        row.location = kept.location;
        row.name = e.name;
        row.size = e.realSize;
        row.creationTime = e.creationTime;
        row.changeTime = e.changeTime;
        row.mftChangeTime = e.mftChangeTime;
        row.accessTime = e.accessTime;
        row.parent = e.parent;
        row.folder.clear();
        // When the caller says the free space came from a former volume, no parent other than the
        // root is followed; the folder becomes the unknown marker and folderComplete is false.
        if (kept.inFreeSpace && freeSpaceFromFormerVolume && e.parent.record != PathTable::kRootRecord) {
            row.folder += kUnknownFolderMarker;
            row.folderComplete = false;
        } else {
            row.folderComplete = folders.AppendFolderPath(e.parent, row.folder);
        }
        row.condition = FileCondition{};
        // Counted even when onFound is empty.
        ++outcome.rowsListed;
        if (onFound) onFound(row);
    };
    // Rows with a reference are handed on first, then those without one.
    for (const auto& [key, kept] : rows) handOn(kept);
    for (const auto& [key, kept] : unreferenced) handOn(kept);
    return outcome;
}

}  // namespace brevinor
