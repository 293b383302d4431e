/*
 * Reads the NTFS change journal (the $J stream of $UsnJrnl, found through the $Extend folder's
 * index) and keeps what it says of deleted files and renamed folders. Read gathers the stream's
 * extents from the base record and its extension records, then walks it in 1 MiB windows, reading
 * the next window on a second thread while the current one is walked. Note keeps one deletion per
 * file reference and every folder's old names in order, all names in one shared buffer. Annotate
 * then gives listed rows their deletion time and their folder path as it stood at the deletion,
 * marking those deletions listed, so ForEachUnlisted, called after, lists only the rest.
 */
#include "scan/JournalTrail.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "common/CheckedMath.h"
#include "common/FolderPathText.h"
#include "common/TextFormat.h"
#include "scan/LiveFolder.h"
#include "volume/Attribute.h"
#include "volume/AttributeList.h"
#include "volume/DataAttribute.h"
#include "volume/DataRuns.h"
#include "volume/FileRecord.h"
#include "volume/IndexRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

// Fixed NTFS record numbers: $Extend is record 11 and the root folder record 5.
constexpr std::uint64_t kExtendRecord = 11;
constexpr std::uint64_t kRootRecord = 5;
// Windows start at multiples of this size (see plan below).
constexpr std::size_t kWindowBytes = std::size_t{1} << 20;
// $Extend holds a handful of names; an index larger than this is damage.
constexpr std::uint64_t kMaxExtendIndexBytes = std::uint64_t{16} << 20;
// Deeper folder chains than this are a loop.
constexpr std::size_t kMaxFolderDepth = 4096;

// Only the data attribute named $J holds the journal's records; the unnamed data stream and $Max
// do not match.
bool IsJournalStream(const Attribute& attribute) {
    return attribute.Type() == layout::kTypeData && Utf16LeToUtf8(attribute.NameUtf16()) == "$J";
}

// The record $Extend's index names $UsnJrnl by; nothing when it names none (or the volume
// has no $Extend folder).
Result<std::optional<FileReference>> FindJournalFile(VolumeReader& volume, const VolumeGeometry& geometry,
                                                     const MftRecordReader& records) {
    // An unreadable $Extend record is an error, while an index that cannot be read below only
    // means no $UsnJrnl is found.
    TDynamicCharArray bytes;
    if (Result<void> read = records.Read(kExtendRecord, bytes); !read) {
        Error error = read.error();
        error.what = "the $Extend folder cannot be read: " + error.what;
        return error;
    }
    const auto entries = ReadLiveFolderEntries(volume, geometry, records, kExtendRecord, kMaxExtendIndexBytes);
    if (entries) {
        for (const IndexEntry& entry : *entries) {
            // The first entry named $UsnJrnl is taken, with its sequence number, so
            // ReadJournalStream reads that record.
            if (entry.name == "$UsnJrnl") return std::optional<FileReference>(entry.file);
        }
    }
    return std::optional<FileReference>();
}

// The $J stream's extents (ascending stream offsets, sparse ones included) and its size.
struct JournalStream {
    std::vector<Extent> extents;
    std::uint64_t size = 0;
    std::uint64_t initializedSize = 0;
    TDynamicCharArray resident;  // a resident $J, as small journals in tests have it
    bool isResident = false;
};

// Adds one $J attribute (an extent of the stream) to stream.
Result<void> AddJournalAttribute(const Attribute& attribute, std::uint32_t clusterSize, JournalStream& stream) {
    Error why;
    const std::optional<DataAttribute> data = DataAttribute::From(attribute, &why);
    if (!data) return why;
    // Extents map raw clusters, which for a compressed or encrypted stream are not the record
    // bytes, so such a stream is refused.
    if (data->IsCompressed() || data->IsEncrypted()) return Error::Plain("the $J stream is compressed or encrypted");
    // A resident $J is the whole stream: its value gives both sizes and no extents are added.
    if (data->IsResident()) {
        stream.isResident = true;
        stream.resident.assign(data->Value().begin(), data->Value().end());
        stream.size = stream.initializedSize = stream.resident.size();
        return {};
    }
    // Only the extent at VCN 0 carries the stream's real and initialized sizes; the values in
    // later extents' headers are not used.
    if (data->StartingVcn() == 0) {
        stream.size = data->RealSize();
        stream.initializedSize = data->InitializedSize();
    }
    Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
    if (!runs) return runs.error();
    // Extents get byte offsets starting at StartingVcn times clusterSize; nothing when that
    // overflows.
    const auto extents = RunsToExtents(*runs, static_cast<std::uint64_t>(data->StartingVcn()), clusterSize);
    if (!extents) return Error::Plain("the $J stream's runs leave 64 bits");
    // Appended in the order met, in base and extension records alike; sorted once at the end.
    stream.extents.insert(stream.extents.end(), extents->begin(), extents->end());
    return {};
}

Result<JournalStream> ReadJournalStream(const MftRecordReader& records, FileReference file, std::uint32_t clusterSize) {
    TDynamicCharArray bytes;
    if (Result<void> read = records.Read(file.record, bytes); !read) return read.error();
    const std::optional<FileRecord> record = FileRecord::From(ByteView(bytes.data(), bytes.size()));
    if (!record || !record->InUse()) {
        Error error = Error::Plain("the $UsnJrnl record is not in use");
        error.record = file.record;
        return error;
    }
    JournalStream stream;
    // Only a resident attribute list is read; the stream's extents in extension records come from
    // it.
    std::optional<TDynamicCharArray> list;
    AttributeWalk walk = record->Attributes();
    while (const std::optional<Attribute> a = walk.Next()) {
        if (IsJournalStream(*a)) {
            if (Result<void> added = AddJournalAttribute(*a, clusterSize, stream); !added) return added.error();
        } else if (a->Type() == layout::kTypeAttributeList && a->NonResidentFlag() == 0) {
            list.emplace(a->ResidentValue().begin(), a->ResidentValue().end());
        }
    }
    if (list) {
        // The stream's further extents, in extension records.
        AttributeListWalk entries(ByteView(list->data(), list->size()));
        TDynamicCharArray extension;
        while (const std::optional<AttributeListEntry> entry = entries.Next()) {
            // Entries for other attributes, for the base record (its extents were added above) or
            // for other names are passed over.
            if (entry->type != layout::kTypeData || entry->segment.record == file.record ||
                Utf16LeToUtf8(entry->nameUtf16) != "$J") {
                continue;
            }
            // A read failure fails the whole stream, while a record that does not parse is
            // skipped.
            if (Result<void> read = records.Read(entry->segment.record, extension); !read) return read.error();
            const std::optional<FileRecord> segment = FileRecord::From(ByteView(extension.data(), extension.size()));
            if (!segment) continue;
            AttributeWalk inner = segment->Attributes();
            while (const std::optional<Attribute> a = inner.Next()) {
                if (!IsJournalStream(*a) || a->NonResidentFlag() != 1) continue;
                // Only the extent the list entry names is added; an attribute that does not parse
                // as data compares as UINT64_MAX.
                if (static_cast<std::uint64_t>(DataAttribute::From(*a) ? DataAttribute::From(*a)->StartingVcn() : -1) !=
                    entry->startingVcn) {
                    continue;
                }
                if (Result<void> added = AddJournalAttribute(*a, clusterSize, stream); !added) return added.error();
            }
        }
    }
    // Plan, fill and VolumeOffsetOf all rely on ascending stream offsets.
    std::sort(stream.extents.begin(), stream.extents.end(),
              [](const Extent& a, const Extent& b) { return a.streamOffset < b.streamOffset; });
    return stream;
}

// One window of the $J stream as read, with what could not be read in it.
struct JournalWindow {
    // Stream offset of bytes[0].
    std::uint64_t start = 0;
    TDynamicCharArray bytes;
    std::uint64_t bytesRead = 0;
    std::uint64_t unreadableBytes = 0;
    std::vector<Error> damage;
};

}  // namespace

void JournalTrail::Note(const UsnRecord& record, std::uint64_t location) {
    // Every record counts, so order is the record's place in the journal (from 1), the scale that
    // RenameAfter and lastRename_ compare on.
    const std::uint64_t order = ++outcome_.records;
    if (record.IsFolderRenameOldName()) {
        // Renames of one folder are appended as met, hence in ascending order, as RenameAfter's
        // binary search needs; the name kept is the folder's name before the rename, under the
        // parent it had then.
        renames_[Key(record.file)].push_back({order, record.parent, static_cast<std::uint32_t>(names_.size()),
                                              static_cast<std::uint32_t>(record.name.size())});
        names_ += record.name;
        lastRename_ = order;
        return;
    }
    // Records that are neither deletions nor folder renames are only counted.
    if (!record.IsDeletion()) return;
    Entry entry;
    entry.order = order;
    entry.file = record.file;
    entry.parent = record.parent;
    entry.time = record.time;
    entry.location = location;
    entry.folder = record.IsFolder();
    entry.nameOffset = static_cast<std::uint32_t>(names_.size());
    entry.nameBytes = static_cast<std::uint32_t>(record.name.size());
    names_ += record.name;
    // A reference deleted twice keeps its first slot but holds the later deletion; the earlier
    // name stays in names_ unused.
    const auto [at, added] = byReference_.try_emplace(Key(record.file), static_cast<std::uint32_t>(deletions_.size()));
    if (added) {
        deletions_.push_back(entry);
    } else {
        deletions_[at->second] = entry;  // the later deletion of the same reference
    }
}

// The whole stream is in memory, so every byte counts as read and locations are stream offsets,
// not volume offsets.
JournalTrail JournalTrail::FromStream(ByteView stream, DamageSink* damage, const OnRecord& onRecord) {
    JournalTrail trail;
    trail.outcome_.streamBytes = stream.size();
    trail.outcome_.bytesRead = stream.size();
    UsnRecordWalk walk(stream, 0);
    while (const std::optional<UsnRecord> record = walk.Next(damage)) {
        if (onRecord) onRecord(*record);
        trail.Note(*record, record->streamOffset);
    }
    trail.outcome_.damagedPages = walk.DamagedPages();
    return trail;
}

Result<std::optional<JournalTrail>> JournalTrail::Read(VolumeReader& volume, const VolumeGeometry& geometry,
                                                       const MftInfo& mft, DamageSink* damage, std::stop_token stop,
                                                       const OnRecord& onRecord, const OnProgress& onProgress) {
    const MftRecordReader records(volume, mft.map, geometry.BytesPerFileRecord);
    Result<std::optional<FileReference>> file = FindJournalFile(volume, geometry, records);
    if (!file) return file.error();
    // A volume whose $Extend names no $UsnJrnl has no journal: an empty result, not an error.
    if (!*file) return std::optional<JournalTrail>();
    Result<JournalStream> stream = ReadJournalStream(records, **file, geometry.BytesPerCluster);
    if (!stream) {
        Error error = stream.error();
        error.what = "the change journal cannot be read: " + error.what;
        // The $UsnJrnl record is named unless the error already names a record.
        if (error.record == Error::kUnknown) error.record = (*file)->record;
        return error;
    }
    JournalTrail trail;
    trail.outcome_.streamBytes = stream->size;
    if (stream->isResident) {
        // A resident stream is walked at once; its locations are stream offsets.
        trail = FromStream(ByteView(stream->resident.data(), stream->resident.size()), damage, onRecord);
        return std::optional<JournalTrail>(std::move(trail));
    }
    // Bytes past the initialized size read as zeros: nothing to walk there.
    const std::uint64_t end = std::min(stream->size, stream->initializedSize);
    // Clusters past the volume's end are lost without a read (a damaged run list may claim
    // far more of them than the volume has).
    const std::uint64_t volumeBytes = volume.Size() != 0 ? volume.Size() : geometry.VolumeBytes;
    // Example: a 100 MiB volume and a 4 MiB extent at volume offset 99 MiB give inside = 1 MiB;
    // with end past the extent, 3 MiB are counted lost and the extent is cut to 1 MiB.
    for (Extent& e : stream->extents) {
        if (e.sparse || e.streamOffset >= end) continue;
        const std::uint64_t inside = e.volumeOffset >= volumeBytes ? 0 : std::min(e.length, volumeBytes - e.volumeOffset);
        if (inside == e.length) continue;
        // Only bytes before end count as lost, since those past it would not be read anyway.
        const std::uint64_t lost = std::min(e.length, end - e.streamOffset) - std::min(inside, end - e.streamOffset);
        trail.outcome_.unreadableBytes += lost;
        if (damage && lost != 0) {
            Error error = Error::Plain("change journal: clusters past the volume's end");
            error.offset = e.volumeOffset + inside;
            error.found = std::to_string(lost) + " bytes";
            damage->Damage(error);
        }
        // A cut-off tail is covered by no extent, so fill leaves it as zeros.
        if (inside == 0) {
            e.sparse = true;
        } else {
            // The rest of the extent reads as nothing: a sparse extent of its own.
            e.length = inside;
        }
    }
    // What there is to read, for the progress.
    std::uint64_t toRead = 0;
    // Counted after trimming, so the progress total matches what fill will try to read.
    for (const Extent& e : stream->extents) {
        if (!e.sparse && e.streamOffset < end) toRead += std::min(e.length, end - e.streamOffset);
    }
    if (onProgress) onProgress(0, toRead);
    // The window after the one being walked is read meanwhile on a second thread, so the
    // pass takes about as long as reading the stream once (the volume is only ever read
    // from one thread at a time).
    const std::vector<Extent>& extents = stream->extents;
    // Shared by plan and fill: extents before it end before the next window and are not looked at
    // again.
    std::size_t next = 0;  // the first extent that may reach the next window
    std::uint64_t start = 0;
    // The next window's place, stepping over sparse stretches; false past the data.
    const auto plan = [&](std::uint64_t& at, std::uint64_t& length) {
        // Extents that are sparse or end at or before start cannot give bytes to the next window.
        while (next < extents.size() &&
               (extents[next].sparse || extents[next].streamOffset + extents[next].length <= start)) {
            ++next;
        }
        if (next == extents.size()) return false;
        // Aligned down to a window boundary but never before start, so windows never overlap and
        // whole sparse stretches are stepped over; example: start 0 and the next extent at 5.5 MiB
        // give a window at 5 MiB.
        at = std::max(start, extents[next].streamOffset / kWindowBytes * kWindowBytes);
        if (at >= end) return false;
        length = std::min<std::uint64_t>(kWindowBytes, end - at);
        start = at + length;
        return true;
    };
    // Bytes start as zeros, so sparse extents and gaps between extents read as padding; only
    // extents from first that start before the window's end are read.
    const auto fill = [&volume, &extents](std::size_t first, std::uint64_t at, std::uint64_t length) {
        JournalWindow w;
        w.start = at;
        w.bytes.assign(length, 0);
        for (std::size_t k = first; k < extents.size() && extents[k].streamOffset < at + length; ++k) {
            const Extent& e = extents[k];
            if (e.sparse) continue;
            const std::uint64_t from = std::max(at, e.streamOffset);
            const std::uint64_t to = std::min(at + length, e.streamOffset + e.length);
            if (from >= to) continue;
            const MutableByteView into(w.bytes.data() + (from - at), to - from);
            const std::uint64_t volumeOffset = e.volumeOffset + (from - e.streamOffset);
            const std::size_t got = ReadVolumeAt(volume, volumeOffset, into);
            w.bytesRead += got;
            if (got < into.size()) {
                // Left as zeros, which the walk passes over as padding.
                std::fill(into.begin() + got, into.end(), 0);
                w.unreadableBytes += into.size() - got;
                Error error = Error::Plain("change journal: bytes that cannot be read");
                error.offset = volumeOffset + got;
                error.found = std::to_string(into.size() - got) + " bytes";
                w.damage.push_back(std::move(error));
            }
        }
        return w;
    };
    std::uint64_t at = 0, length = 0;
    // No data below end: the trail has only the sizes and any damage counted above.
    if (!plan(at, length)) return std::optional<JournalTrail>(std::move(trail));
    JournalWindow current = fill(next, at, length);
    for (;;) {
        std::future<JournalWindow> ahead;
        // Planned before the current window is walked so its read can overlap the walk; aheadFirst
        // keeps the index that plan gave for this window, since plan may move next again before a
        // fallback fill.
        const bool more = !stop.stop_requested() && plan(at, length);
        const std::size_t aheadFirst = next;
        if (more) {
            try {
                ahead = std::async(std::launch::async, fill, aheadFirst, at, length);
            } catch (const std::system_error&) {
                // No second thread: the window is read after this one is walked.
            }
        }
        // Counts and damage are taken when a window is walked, so they follow the stream's order.
        trail.outcome_.bytesRead += current.bytesRead;
        trail.outcome_.unreadableBytes += current.unreadableBytes;
        if (damage) {
            for (const Error& error : current.damage) damage->Damage(error);
        }
        // The window's start makes the records' offsets stream offsets.
        UsnRecordWalk walk(ByteView(current.bytes.data(), current.bytes.size()), current.start);
        if (!onRecord) walk.NameDeletionsOnly();
        while (const std::optional<UsnRecord> record = walk.Next(damage)) {
            if (onRecord) onRecord(*record);
            // Only deletions get a volume location; every other record is noted with 0.
            trail.Note(*record, record->IsDeletion() ? VolumeOffsetOf(extents, record->streamOffset) : 0);
        }
        trail.outcome_.damagedPages += walk.DamagedPages();
        if (onProgress) onProgress(trail.outcome_.bytesRead + trail.outcome_.unreadableBytes, toRead);
        if (!more) {
            // The walk ended either at the end of the data or at a stop request; only the latter
            // marks it stopped.
            trail.outcome_.stopped = stop.stop_requested();
            break;
        }
        // get() waits for the second thread; when none could be started, the window is read here.
        current = ahead.valid() ? ahead.get() : fill(aheadFirst, at, length);
    }
    return std::optional<JournalTrail>(std::move(trail));
}

// Finds the last extent starting at or before the offset (extents sorted); 0 before the first
// extent, in a sparse one or in a gap past its end. Example: an extent at stream 0, 4096 bytes
// long, at volume offset 1000000 gives 1000100 for stream offset 100.
std::uint64_t JournalTrail::VolumeOffsetOf(const std::vector<Extent>& extents, std::uint64_t streamOffset) {
    const auto after = std::upper_bound(extents.begin(), extents.end(), streamOffset,
                                        [](std::uint64_t offset, const Extent& e) { return offset < e.streamOffset; });
    if (after == extents.begin()) return 0;
    const Extent& e = *(after - 1);
    return e.sparse || streamOffset - e.streamOffset >= e.length ? 0 : e.volumeOffset + (streamOffset - e.streamOffset);
}

// With allowRaisedSequence, a reference whose sequence is one above a deletion's also matches it,
// since NTFS raises a record's sequence when it frees the record; sequence 0 then looks for 65535.
const JournalTrail::Entry* JournalTrail::Find(FileReference reference, bool allowRaisedSequence) const {
    if (const auto at = byReference_.find(Key(reference)); at != byReference_.end()) return &deletions_[at->second];
    if (allowRaisedSequence) {
        const FileReference before{reference.record, static_cast<std::uint16_t>(reference.sequence - 1)};
        if (const auto at = byReference_.find(Key(before)); at != byReference_.end()) return &deletions_[at->second];
    }
    return nullptr;
}

// A folder counts as known only when its exact reference was seen deleted as a folder.
bool JournalTrail::KnowsFolder(FileReference folder) const {
    const Entry* entry = Find(folder, false);
    return entry && entry->folder;
}

// First rename of the folder later than asOf, that is the name it had at asOf; nothing at once
// when no rename at all follows asOf.
const JournalTrail::Rename* JournalTrail::RenameAfter(FileReference folder, std::uint64_t asOf) const {
    if (asOf >= lastRename_) return nullptr;
    const auto at = renames_.find(Key(folder));
    if (at == renames_.end()) return nullptr;
    const auto first = std::upper_bound(at->second.begin(), at->second.end(), asOf,
                                        [](std::uint64_t order, const Rename& r) { return order < r.order; });
    return first == at->second.end() ? nullptr : &*first;
}

// The row's file was deleted before the journal's last rename, so a folder above it may have been
// renamed since.
bool JournalTrail::MayRenameFolderOf(const FoundFile& row) const {
    const Entry* entry = Find(FileReference{row.recordNumber, row.sequence}, true);
    return entry && !entry->folder && entry->order < lastRename_;
}

bool JournalTrail::AppendFolderPath(FileReference parent, const PathTable* liveFolders, std::string& out,
                                    std::uint64_t asOf, bool* rewound) const {
    // Each folder from the parent up, by the first of: a rename after asOf (its name then),
    // the journal's record of its deletion, and, while a rename may still lie further up,
    // the live folders; the rest of the path from the live folders at once.
    std::vector<std::string_view> chain;
    const bool renamesAfter = asOf < lastRename_;
    bool renamed = false;
    FileReference at = parent;
    // Depth cap: a chain this deep is taken as a loop and ends the walk.
    while (at.record != kRootRecord && chain.size() < kMaxFolderDepth) {
        if (const Rename* rename = renamesAfter ? RenameAfter(at, asOf) : nullptr) {
            chain.push_back(std::string_view(names_).substr(rename->nameOffset, rename->nameBytes));
            at = rename->parent;
            renamed = true;
            continue;
        }
        if (const Entry* entry = Find(at, false); entry && entry->folder) {
            chain.push_back(std::string_view(names_).substr(entry->nameOffset, entry->nameBytes));
            at = entry->parent;
            continue;
        }
        // The live folders are stepped one by one only while a rename may lie further up;
        // otherwise the rest of the path comes from them at once below.
        if (!renamesAfter || !liveFolders) break;
        const std::optional<PathTable::FolderLink> live = liveFolders->LinkOf(at);
        if (!live) break;
        chain.push_back(live->name);
        at = live->parent;
    }
    // Whether any name came from a rename, that is whether the path differs from today's.
    if (rewound) *rewound = renamed;
    bool complete = false;
    // Complete only when the walk reached the root or the live folders finish the path; a depth
    // cap or missing live folders leaves the unknown-folder mark at its head.
    if (at.record == kRootRecord) {
        out += kFolderSeparator;
        complete = true;
    } else if (liveFolders && chain.size() < kMaxFolderDepth) {
        complete = liveFolders->AppendFolderPath(at, out);
    } else {
        out += kUnknownFolderMarker;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // No doubled separator after the root's separator or a live path that ends in one.
        if (out.empty() || out.back() != kFolderSeparator) out += kFolderSeparator;
        out += *it;
    }
    return complete;
}

// The row's own file deletion gives its time and marks it listed (Find is const, the entry is this
// trail's own); its order becomes the moment to rebuild the path at, otherwise kNow.
void JournalTrail::Annotate(FoundFile& row, const PathTable* liveFolders) {
    const FileReference reference{row.recordNumber, row.sequence};
    std::uint64_t asOf = kNow;
    if (const Entry* entry = Find(reference, true); entry && !entry->folder) {
        row.deletionTime = entry->time;
        const_cast<Entry*>(entry)->listed = true;
        asOf = entry->order;
    }
    // The row's path stopped at a folder the journal saw deleted: rebuilt from the journal.
    if (!row.folderComplete && KnowsFolder(row.parent)) {
        std::string path;
        row.folderComplete = AppendFolderPath(row.parent, liveFolders, path, asOf);
        row.folder = std::move(path);
    } else if (asOf < lastRename_ && (liveFolders || !row.folderComplete)) {
        // A folder on the way renamed since the deletion: the path as it was then, when a
        // rename was met (today's path stays otherwise).
        std::string path;
        bool rewound = false;
        const bool complete = AppendFolderPath(row.parent, liveFolders, path, asOf, &rewound);
        // Replaced only when a rename was met and the new path is complete or the old one was not
        // complete either.
        if (rewound && (complete || !row.folderComplete)) {
            row.folderComplete = complete;
            row.folder = std::move(path);
        }
    }
}

// One reused row for every file deletion no row matched; fields not set here keep their defaults.
void JournalTrail::ForEachUnlisted(const PathTable* liveFolders, const std::function<void(const FoundFile&)>& onRow) const {
    FoundFile row;
    for (const Entry& entry : deletions_) {
        if (entry.listed || entry.folder) continue;
        row.recordNumber = entry.file.record;
        row.sequence = entry.file.sequence;
        row.location = entry.location;
        row.name.assign(names_, entry.nameOffset, entry.nameBytes);
        row.parent = entry.parent;
        // Cleared because the row is reused and AppendFolderPath appends.
        row.folder.clear();
        row.folderComplete = AppendFolderPath(entry.parent, liveFolders, row.folder, entry.order);
        row.deletionTime = entry.time;
        row.condition = FileCondition{};
        row.source = RowSource::Journal;
        onRow(row);
    }
}

}  // namespace brevinor
