#include "scan/RecycleBinScan.h"

#include <algorithm>

#include "common/FolderPathText.h"
#include "scan/LiveFolder.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

// The root folder's record number in the MFT.
constexpr std::uint64_t kRootRecord = 5;
// $I files are a few hundred bytes; INFO2 grows by 800 bytes a file.
constexpr std::size_t kMaxInfoBytes = 64 << 10;
constexpr std::size_t kMaxInfo2Bytes = 16 << 20;

// Lower-cases ASCII letters only; other bytes are kept as they are, so only the ASCII bin names
// and keys compare without case.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only text is lowered, so prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

// The part of a bin file's name that pairs it with its record: "ab12cd.txt" of
// "$RAB12CD.txt" and "$IAB12CD.txt"; "dc7" of XP's "Dc7.doc". Empty for other names.
std::string BinKey(std::string_view name, bool xp) {
    // For XP the key is "dc" and the digits after it, without the extension. "Dc7.doc" gives
    // "dc7", which is the form NoteInfo builds from an INFO2 entry's index. A "Dc" with no digits
    // gives an empty key.
    if (xp) {
        if (!StartsWithNoCase(name, "dc")) return {};
        std::size_t end = 2;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
        return end == 2 ? std::string() : Lower(name.substr(0, end));
    }
    // "$R" and "$I" names of the same id share the rest of the name, so dropping the first two
    // characters and lower-casing pairs them. "$RAB12CD.txt" and "$iab12cd.TXT" both give
    // "ab12cd.txt".
    if (name.size() < 3 || name[0] != '$' || (name[1] != 'R' && name[1] != 'I' && name[1] != 'r' && name[1] != 'i')) {
        return {};
    }
    return Lower(name.substr(2));
}

// The elements of a folder path: "\A\B" gives A, B.
std::vector<std::string_view> Elements(std::string_view folder) {
    // Empty elements, from a leading or doubled separator, are skipped: for "\A\B" the first
    // element is empty at position 0, so only A and B are kept.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < folder.size()) {
        // find's npos is clipped to the size, so the last element ends at the text's end and start
        // moves past it.
        const std::size_t end = std::min(folder.find(kFolderSeparator, start), folder.size());
        if (end > start) out.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Whether name is one of the bin's files themselves ($R or Dc), not its records ($I).
bool IsBinFileName(std::string_view name, bool xp) {
    // A non-empty non-XP key means the name has at least three characters, so name[1] is in range.
    // For XP, every Dc name counts.
    return !BinKey(name, xp).empty() && (xp || name[1] == 'R' || name[1] == 'r');
}

// xp is set only for RECYCLER; it is false for $Recycle.Bin and for any other name.
bool IsBinName(std::string_view name, bool& xp) {
    const std::string lower = Lower(name);
    xp = lower == "recycler";
    return xp || lower == "$recycle.bin";
}

}  // namespace

RecycleBinJoin::RecycleBinJoin(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft,
                               DamageSink* damage, OnRow onRow)
    : volume_(volume),
      geometry_(geometry),
      records_(volume, mft.map, geometry.BytesPerFileRecord),
      mft_(mft),
      damage_(damage),
      onRow_(std::move(onRow)) {
    // When the root cannot be listed, nothing is read and HasBin stays false.
    const auto root = ReadLiveFolderEntries(volume_, geometry_, records_, kRootRecord);
    if (!root) return;
    for (const IndexEntry& entry : *root) {
        bool xp = false;
        // Both bins are read when a volume has both folders.
        if (entry.IsFolder() && IsBinName(entry.name, xp)) {
            hasBin_ = true;
            ReadBin(entry, xp);
        }
    }
}

void RecycleBinJoin::ReadBin(const IndexEntry& bin, bool xp) {
    const auto users = ReadLiveFolderEntries(volume_, geometry_, records_, bin.file.record);
    if (!users) return;
    for (const IndexEntry& user : *users) {
        if (!user.IsFolder()) continue;
        // The folder path keeps the names' case as indexed; NoteInfo and InfoFor lower it for
        // their keys.
        const std::string folder = std::string(1, kFolderSeparator) + bin.name + kFolderSeparator + user.name;
        const auto files = ReadLiveFolderEntries(volume_, geometry_, records_, user.file.record);
        if (!files) continue;
        for (const IndexEntry& file : *files) {
            const bool info = xp ? Lower(file.name) == "info2" : StartsWithNoCase(file.name, "$i");
            if (info && !file.IsFolder()) {
                // A file whose data cannot be read within the cap is skipped without being counted
                // as damaged.
                if (const auto bytes = ReadSmallFileData(volume_, geometry_, records_, file.file.record,
                                                         xp ? kMaxInfo2Bytes : kMaxInfoBytes)) {
                    NoteInfo(folder, file.name, ByteView(bytes->data(), bytes->size()), file.file.record);
                }
            } else if (IsBinFileName(file.name, xp) && !file.IsFolder()) {
                live_.push_back({file, folder});
            } else if (!xp && IsBinFileName(file.name, xp)) {
                AddLiveFolder(file, folder + kFolderSeparator + file.name, 0);
            }
        }
    }
}

void RecycleBinJoin::AddLiveFolder(const IndexEntry& folder, const std::string& path, std::size_t depth) {
    // A folder tree deeper than this is a loop in damaged indexes.
    constexpr std::size_t kMaxDepth = 256;
    // The depth cap stops a loop in the index from recursing without end.
    if (depth >= kMaxDepth) return;
    const auto files = ReadLiveFolderEntries(volume_, geometry_, records_, folder.file.record);
    if (!files) return;
    for (const IndexEntry& file : *files) {
        if (file.IsFolder()) {
            AddLiveFolder(file, path + kFolderSeparator + file.name, depth + 1);
        } else {
            live_.push_back({file, path});
        }
    }
}

void RecycleBinJoin::NoteInfo(const std::string& folder, const std::string& name, ByteView bytes, std::uint64_t record) {
    // The folder is lowered so that a key built from an index entry matches one built from a
    // scanned row whatever its case.
    const std::string base = Lower(folder) + kFolderSeparator;
    if (Lower(name) == "info2") {
        Result<Info2Contents> info2 = ParseInfo2(bytes);
        // A failed parse counts once as damaged, and is reported with the file's record number;
        // nothing of it is kept.
        if (!info2) {
            ++outcome_.damagedInfoFiles;
            Error error = info2.error();
            error.record = record;
            if (damage_) damage_->Damage(error);
            return;
        }
        // In an INFO2 that can be read in part, the damaged entries are counted and the good ones
        // kept.
        outcome_.damagedInfoFiles += info2->damagedEntries;
        for (RecycledFileInfo& entry : info2->entries) {
            ++outcome_.infoFiles;
            // The key "dc<index>" is what BinKey gives for that XP name. A later record with the
            // same key replaces the earlier one.
            infos_[base + "dc" + std::to_string(entry.index)] = std::move(entry);
        }
        return;
    }
    Result<RecycledFileInfo> info = ParseRecycleBinInfo(bytes);
    if (!info) {
        ++outcome_.damagedInfoFiles;
        Error error = info.error();
        error.record = record;
        if (damage_) damage_->Damage(error);
        return;
    }
    ++outcome_.infoFiles;
    infos_[base + BinKey(name, false)] = std::move(*info);
}

const RecycledFileInfo* RecycleBinJoin::InfoFor(const std::string& folder, const std::string& name) const {
    bool xp = false;
    const std::vector<std::string_view> elements = Elements(folder);
    // Whether the folder is in XP's bin decides which key form BinKey builds from the name.
    if (elements.empty() || !IsBinName(elements[0], xp)) return nullptr;
    const std::string key = BinKey(name, xp);
    if (key.empty()) return nullptr;
    const auto at = infos_.find(Lower(folder) + kFolderSeparator + key);
    return at == infos_.end() ? nullptr : &at->second;
}

void RecycleBinJoin::Add(const FoundFile& row) {
    const std::vector<std::string_view> elements = Elements(row.folder);
    bool xp = false;
    // Rows whose folder is incomplete, or lies outside a bin's user folders, are not held back.
    if (!row.folderComplete || elements.size() < 2 || !IsBinName(elements[0], xp)) {
        onRow_(row);
        return;
    }
    // A deleted $I file: read what it says while its record is at hand, in the live MFT or
    // where the deep scan carved it.
    if (!xp && elements.size() == 2 && StartsWithNoCase(row.name, "$i")) {
        std::optional<TDynamicCharArray> bytes;
        if (row.source == RowSource::Mft) {
            bytes = ReadSmallFileData(volume_, geometry_, records_, row.recordNumber, kMaxInfoBytes);
        } else if (row.source == RowSource::Carved) {
            bytes = ReadCarvedInfo(row.location);
        }
        if (bytes) NoteInfo(row.folder, row.name, ByteView(bytes->data(), bytes->size()), row.recordNumber);
    }
    waiting_.push_back(row);
}

std::optional<TDynamicCharArray> RecycleBinJoin::ReadCarvedInfo(std::uint64_t location) const {
    TDynamicCharArray record(geometry_.BytesPerFileRecord, 0);
    // A short read, or a record whose update sequence does not fix up with the "FILE" signature,
    // gives no data.
    if (ReadVolumeAt(volume_, location, MutableByteView(record.data(), record.size())) != record.size()) return std::nullopt;
    if (!ApplyUpdateSequence(MutableByteView(record.data(), record.size()), "FILE")) return std::nullopt;
    return ReadSmallFileData(volume_, geometry_, ByteView(record.data(), record.size()), kMaxInfoBytes);
}

bool RecycleBinJoin::Rename(FoundFile& row) const {
    const std::vector<std::string_view> elements = Elements(row.folder);
    bool xp = false;
    if (elements.size() < 2 || !IsBinName(elements[0], xp)) return false;
    // A row directly in a user folder must itself be a $R or Dc file. A row deeper down must lie
    // under one: elements[2] is the $R folder it lies in.
    if (!IsBinFileName(elements.size() == 2 ? std::string_view(row.name) : elements[2], xp)) return false;
    // The bin folder, and under it the $R folder the row lies in, when it does.
    std::string binFolder = std::string(1, kFolderSeparator) + std::string(elements[0]) + kFolderSeparator +
                            std::string(elements[1]);
    const RecycledFileInfo* info = nullptr;
    std::string rest;
    if (elements.size() == 2) {
        info = InfoFor(binFolder, row.name);
    } else {
        info = InfoFor(binFolder, std::string(elements[2]));
        // rest is the path below the $R folder: for "\$Recycle.Bin\S\$RAB\x\y" it is "\x\y".
        for (std::size_t i = 3; i < elements.size(); ++i) (rest += kFolderSeparator) += elements[i];
    }
    // Without a matching record the row is left untouched.
    if (!info) return false;
    std::string folder, name;
    SplitOriginalPath(info->originalPath, folder, name);
    if (elements.size() == 2) {
        row.folder = folder;
        row.name = name;
    } else {
        // A file under a deleted folder: the folder's original path, then its own place in it.
        row.folder = folder == std::string(1, kFolderSeparator) ? std::string() : folder;
        row.folder += kFolderSeparator + name + rest;
    }
    row.folderComplete = true;
    row.fromRecycleBin = true;
    // A deletion time the row already has is kept over the bin's.
    if (row.deletionTime == 0) row.deletionTime = info->deletionTime;
    return true;
}

void RecycleBinJoin::Finish() {
    // Moving leaves waiting_ in an unspecified state, so it is cleared before any row is emitted.
    std::vector<FoundFile> waiting = std::move(waiting_);
    waiting_.clear();
    for (FoundFile& row : waiting) {
        if (Rename(row)) ++outcome_.renamedRows;
        onRow_(row);
    }
    FoundFile row;
    for (const LiveFile& file : live_) {
        // Resetting each row keeps fields from the previous file out of it.
        row = FoundFile{};
        row.recordNumber = file.entry.file.record;
        row.sequence = file.entry.file.sequence;
        // A record that the MFT map cannot place gets location 0.
        row.location = mft_.map.RecordLocation(row.recordNumber, geometry_.BytesPerFileRecord).value_or(0);
        row.name = file.entry.name;
        row.folder = file.folder;
        row.folderComplete = true;
        row.parent = file.entry.parent;
        row.size = file.entry.realSize;
        row.creationTime = file.entry.creationTime;
        row.changeTime = file.entry.changeTime;
        row.mftChangeTime = file.entry.mftChangeTime;
        row.accessTime = file.entry.accessTime;
        // Its clusters are its own while it is in use.
        row.condition = FileCondition{Condition::Intact, 0};
        row.live = true;
        row.fromRecycleBin = true;
        // A live file without a record keeps its own name; live rows are counted in liveRows,
        // never in renamedRows.
        Rename(row);
        ++outcome_.liveRows;
        onRow_(row);
    }
}

}  // namespace brevinor
