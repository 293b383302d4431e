#include "scan/DeepScan.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/FolderPathText.h"
#include "platform/ReadAround.h"
#include "platform/SkipAheadReader.h"
#include "scan/CarvedFolders.h"
#include "scan/Condition.h"
#include "scan/RecordCarver.h"
#include "scan/RecordExamination.h"
#include "volume/ClusterBitmap.h"
#include "volume/DataRuns.h"
#include "volume/ExtensionRecordMap.h"
#include "volume/FileAttributes.h"
#include "volume/FileRecord.h"
#include "volume/IndexRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::size_t kMinReadBytes = 64 << 10;
constexpr std::size_t kBufferAlignment = 4096;
// Bytes read past a request's last free byte, so a record that starts there is whole.
constexpr std::size_t kTailBytes = kLargeRecordSize - kCarveStride;
// The first record numbers hold the file system's own files.
constexpr std::uint32_t kFirstUserRecord = 16;

// A byte range [begin, end) on the volume.
struct Span {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// One read request: the bytes [read.begin, read.end), and the free stretches in it where
// a record may start.
struct Request {
    std::uint64_t endCluster = 0;  // where the plan stands once this request is read
    Span read;
    std::vector<Span> free;
    std::uint64_t freeBytes = 0;
};

// A request's bytes, read into a page-aligned buffer.
struct ReadBuffer {
    explicit ReadBuffer(std::size_t size) : storage(new std::uint8_t[size + kBufferAlignment]) {
        const std::size_t skew = reinterpret_cast<std::uintptr_t>(storage.get()) % kBufferAlignment;
        data = storage.get() + (skew == 0 ? 0 : kBufferAlignment - skew);
        capacity = size;
    }
    std::unique_ptr<std::uint8_t[]> storage;
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
};

// The bytes that could not be read, as stretches: known to be unreadable without a try
// (lost), or skipped over bad areas by the forward pass (come back to at the end).
struct ReadResult {
    std::vector<Span> unreadable;
    std::vector<ByteRange> skipped;
};

void AppendSpan(std::vector<Span>& spans, Span span) {
    if (!spans.empty() && spans.back().end == span.begin) {
        spans.back().end = span.end;
    } else {
        spans.push_back(span);
    }
}

ReadResult ReadRequest(VolumeReader& volume, SkipAheadReader& reader, const Span& span, ReadBuffer& buffer) {
    ReadResult result;
    const MutableByteView target(buffer.data, static_cast<std::size_t>(span.end - span.begin));
    // What the volume knows it cannot read (an image's map file marks it unread) is not
    // tried: zeros, and said.
    std::vector<ByteRange> known;
    volume.AppendKnownUnreadable(span.begin, span.end - span.begin, known);
    std::uint64_t at = span.begin;
    const auto readPart = [&](std::uint64_t from, std::uint64_t to) {
        if (from >= to) return;
        reader.ReadForward(from, target.subspan(static_cast<std::size_t>(from - span.begin), static_cast<std::size_t>(to - from)),
                           result.skipped);
    };
    for (const ByteRange& r : known) {
        readPart(at, r.offset);
        std::memset(target.data() + (r.offset - span.begin), 0, static_cast<std::size_t>(r.length));
        AppendSpan(result.unreadable, {r.offset, r.offset + r.length});
        at = r.offset + r.length;
    }
    readPart(at, span.end);
    return result;
}

// FNV-1a over a record's bytes: carved copies of one record are told apart by it.
std::uint64_t Fingerprint(ByteView bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// One carved file kept until the pass ends, compactly: its name lies in the names arena.
struct KeptFile {
    std::uint64_t location;
    std::uint64_t size;
    std::uint64_t creationTime;
    std::uint64_t changeTime;
    std::uint64_t mftChangeTime;
    std::uint64_t accessTime;
    std::uint64_t parentRaw;
    std::uint64_t nameOffset;
    std::uint32_t recordNumber;
    std::uint16_t nameBytes;
    std::uint16_t sequence;
    FileCondition condition;
    bool damaged;
    bool inUse;  // the record's flags say in use: it comes from a former MFT
    bool insideLiveData;  // found in clusters in use (a whole-volume scan): see InLiveData
    bool nameless;  // a deleted file that kept no name: "(record N)" under "?"
};

class Carver {
public:
    Carver(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft, ClusterBitmap* bitmap,
           const DeepScanOptions& options, const DeepScanCallbacks& callbacks, DeepScanOutcome& outcome)
        : volume_(volume), geometry_(geometry), mft_(mft), bitmap_(bitmap), options_(options),
          callbacks_(callbacks), outcome_(outcome), live_(volume, mft.map, geometry.BytesPerFileRecord),
          liveMftStart_(mft.map.RecordLocation(0, geometry.BytesPerFileRecord)) {}

    // Looks through the free stretches of one request read into bytes.
    void Parse(const Request& request, const std::uint8_t* bytes) {
        for (const Span& free : request.free) {
            std::uint64_t at = (free.begin + kCarveStride - 1) / kCarveStride * kCarveStride;
            for (; at + 4 <= free.end; at += kCarveStride) {
                const std::uint8_t* p = bytes + (at - request.read.begin);
                const std::size_t available = static_cast<std::size_t>(request.read.end - at);
                if (std::memcmp(p, "INDX", 4) == 0) {
                    if (TakeIndexBlock(at, p, available, free)) {
                        taken_.push_back({'I', at});
                        at += indexBlockSize_ - kCarveStride;
                    }
                    continue;
                }
                if (std::memcmp(p, "FILE", 4) != 0) continue;
                const std::optional<std::uint32_t> size = CarvedRecordSize(ByteView(p, std::min<std::size_t>(available, 48)));
                if (!size || *size > available) continue;
                if (!WhollyOutsideTheLiveMft(at, *size, free)) continue;
                if (Take(at, ByteView(p, *size))) {
                    taken_.push_back({'F', at});
                    at += *size - kCarveStride;
                }
            }
        }
    }

    // Takes again the records and index blocks a stopped pass had taken, in their order, so
    // the pass goes on as if it had not stopped.
    void Replay(const std::vector<DeepScanState::Taken>& taken) {
        std::vector<std::uint8_t> bytes;
        for (const DeepScanState::Taken& t : taken) {
            const std::uint32_t size =
                t.kind == 'I' ? indexBlockSize_ : CarvedRecordSizeAt(volume_, t.offset, geometry_.BytesPerFileRecord);
            if (size == 0) continue;
            bytes.assign(size, 0);
            if (ReadVolumeAt(volume_, t.offset, MutableByteView(bytes.data(), bytes.size())) != bytes.size()) continue;
            const bool took = t.kind == 'I' ? AcceptIndexBlock(t.offset, ByteView(bytes.data(), bytes.size()))
                                            : Take(t.offset, ByteView(bytes.data(), bytes.size()));
            if (took) taken_.push_back(t);
        }
    }

    const std::vector<DeepScanState::Taken>& Taken() const { return taken_; }

    // Looks through the records in the live MFT's free slots (after a quick format, the
    // new MFT's free slots still hold records of the old one).
    void TakeFreeMftSlots(const std::vector<std::uint8_t>& mftBitmap) {
        const std::uint64_t recordCount = static_cast<std::uint64_t>(std::max(mft_.recordCount, 0));
        std::vector<std::uint8_t> raw(geometry_.BytesPerFileRecord);
        for (std::uint64_t n = kFirstUserRecord; n < recordCount && n / 8 < mftBitmap.size(); ++n) {
            if ((mftBitmap[n / 8] >> (n % 8)) & 1) continue;
            const auto location = mft_.map.RecordLocation(n, geometry_.BytesPerFileRecord);
            if (!location) continue;
            if (ReadVolumeAt(volume_, *location, MutableByteView(raw.data(), raw.size())) != raw.size()) continue;
            if (CarvedRecordSize(ByteView(raw.data(), raw.size())) != raw.size()) continue;
            Take(*location, ByteView(raw.data(), raw.size()), true);
        }
    }

    // Hands on the kept files, each with its folder, in the order of their locations.
    void Finish(const PathTable* liveFolders) {
        TakePendingBases();
        std::stable_sort(kept_.begin(), kept_.end(),
                         [](const KeptFile& a, const KeptFile& b) { return a.location < b.location; });
        FoundFile found;
        for (const KeptFile& k : kept_) {
            found.recordNumber = k.recordNumber;
            found.sequence = k.sequence;
            found.location = k.location;
            found.name.assign(names_, static_cast<std::size_t>(k.nameOffset), k.nameBytes);
            found.size = k.size;
            found.creationTime = k.creationTime;
            found.changeTime = k.changeTime;
            found.mftChangeTime = k.mftChangeTime;
            found.accessTime = k.accessTime;
            found.parent = FileReference::FromRaw(k.parentRaw);
            found.folder.clear();
            found.nameless = k.nameless;
            if (k.insideLiveData || k.nameless) {
                found.folder = kUnknownFolderMarker;
                found.folderComplete = false;
            } else {
                const bool former = FromFormerMft(k);
                if (former) ++outcome_.formerMftFiles;
                found.folderComplete = folders_.AppendFolderPath(found.parent, liveFolders, former, found.folder);
            }
            found.condition = k.condition;
            found.source = RowSource::Carved;
            found.damaged = k.damaged;
            found.streams.clear();
            if (const auto s = streams_.find(k.location); s != streams_.end()) found.streams = s->second;
            ++outcome_.rowsListed;
            if (callbacks_.onFound) callbacks_.onFound(found);
        }
    }

private:
    // Whether a kept record comes from a former MFT, whose folders are not the live ones
    // even where their numbers and sequence numbers agree: it is still marked in use, or
    // it lies exactly where the live MFT's first extent, run on, would keep its number (a
    // quick format writes the new MFT where the old one stood; the old records past the
    // new one's end are the old MFT's, deleted or not).
    bool FromFormerMft(const KeptFile& k) const {
        if (k.inUse) return true;
        if (!liveMftStart_ || k.recordNumber == 0) return false;
        const std::uint64_t offset = std::uint64_t{k.recordNumber} * geometry_.BytesPerFileRecord;
        return k.location >= offset && k.location - offset == *liveMftStart_;
    }

    // Whether the record's bytes all lie outside the live MFT and, for a free-space scan,
    // in free clusters (a record may run past its free stretch into the next one).
    bool WhollyOutsideTheLiveMft(std::uint64_t at, std::uint32_t size, const Span& free) {
        if (mft_.map.RecordNumberAt(at, geometry_.BytesPerFileRecord) ||
            mft_.map.RecordNumberAt(at + size - 1, geometry_.BytesPerFileRecord)) {
            return false;
        }
        if (options_.scope == DeepScope::WholeVolume || at + size <= free.end) return true;
        if (bitmap_ == nullptr) return false;
        const std::uint64_t cluster = geometry_.BytesPerCluster;
        const std::uint64_t first = free.end / cluster;
        const std::uint64_t last = (at + size - 1) / cluster;
        const auto tally = bitmap_->Count(first, last - first + 1);
        return tally && tally->inUse == 0 && tally->outside == 0;
    }

    // Whether [at, at + size) lies in clusters in use (met only by a whole-volume scan, and
    // known only while the bitmap can be read): what is found there is inside a live file
    // (a disk image, a backup of records) or the live volume's own index, not left from
    // this volume's past. Its records and index entries name folders of another volume, or
    // of this one that the live folders name already, so they name no carved file's folder;
    // its records' runs count clusters of whatever volume they came from.
    bool InLiveData(std::uint64_t at, std::uint64_t size) const {
        return options_.scope == DeepScope::WholeVolume && LiesInLiveData(bitmap_, geometry_.BytesPerCluster, at, size);
    }

    // Takes an index block found at at when its update sequence covers exactly the
    // volume's block size and at least one of its sectors ends in the sequence number (the
    // others are torn; the parser leaves out the entries that touch them): its folder
    // entries name carved files' folders whose records are gone, and it is handed on.
    bool TakeIndexBlock(std::uint64_t at, const std::uint8_t* p, std::size_t available, const Span& free) {
        if (indexBlockSize_ == 0 || indexBlockSize_ > available) return false;
        const ByteView block(p, indexBlockSize_);
        if (ReadU16(block, layout::kRecordUpdateSequenceCount) != indexBlockSize_ / layout::kUpdateSequenceStride + 1) return false;
        if (!WhollyOutsideTheLiveMft(at, indexBlockSize_, free)) return false;
        return AcceptIndexBlock(at, block);
    }

    // Hands on a block found outside the live MFT when enough of it fixes up.
    bool AcceptIndexBlock(std::uint64_t at, ByteView block) {
        if (indexBlockSize_ == 0 || block.size() != indexBlockSize_) return false;
        scratch_.assign(block.begin(), block.end());
        const Result<UpdateSequenceFixup> fixup =
            ApplyUpdateSequence(MutableByteView(scratch_.data(), scratch_.size()), "INDX");
        if (!fixup || fixup->tornBlocks.size() * layout::kUpdateSequenceStride >= indexBlockSize_) return false;
        if (InLiveData(at, indexBlockSize_)) return false;
        ++outcome_.indexBlocks;
        if (const Result<IndexNode> node = FindIndexEntriesInBlock(block)) {
            for (const IndexEntry& entry : node->entries) folders_.NoteIndexEntry(entry);
        }
        if (callbacks_.onIndexBlock) callbacks_.onIndexBlock(block, at);
        return true;
    }

public:
    void SetIndexBlockSize(std::uint32_t size) { indexBlockSize_ = size; }
    bool HasDeletedFiles() const {
        return std::any_of(kept_.begin(), kept_.end(), [](const KeptFile& k) { return !k.inUse && !k.insideLiveData; });
    }
    void NoteLiveIndexEntry(const IndexEntry& entry) { folders_.NoteIndexEntry(entry, CarvedFolders::EntryOrigin::LiveIndex); }

    // Fixes up a candidate and keeps what it holds; false when it is no record. inFreeMftSlot:
    // the candidate lies in a slot of the live MFT that the MFT's own bitmap marks free.
    bool Take(std::uint64_t at, ByteView candidate, bool inFreeMftSlot = false) {
        scratch_.assign(candidate.begin(), candidate.end());
        Result<CarvedRecord> carved = CarveRecord(MutableByteView(scratch_.data(), scratch_.size()));
        if (!carved) return false;
        ++outcome_.recordsCarved;
        const ByteView record(scratch_.data(), scratch_.size());
        const std::uint32_t number = carved->recordNumber.value_or(0);
        if (carved->recordNumber && number < kFirstUserRecord) return true;
        // In a free slot of the live MFT, a record marked free is a deleted file the MFT
        // scan lists already; one still marked in use is left from a former MFT.
        if (inFreeMftSlot && (ReadU16(record, layout::kRecordFlags) & 0x0001) == 0) return true;
        const bool insideLiveData = !inFreeMftSlot && InLiveData(at, record.size());
        // A folder is noted even when its record is the same as the live one: it names the
        // carved files inside it all the same.
        if (carved->recordNumber && !insideLiveData) folders_.Note(number, record);
        // An extension record: a carved file whose attribute list names it finds it by its base.
        if (callbacks_.extensionRecords != nullptr && !insideLiveData) callbacks_.extensionRecords->Note(record, at);
        if (!insideLiveData) extensions_.Note(record, at);
        if (inFreeMftSlot ? !fingerprints_.insert(Fingerprint(record)).second : IsDuplicate(carved->recordNumber, record)) {
            ++outcome_.duplicates;
            return true;
        }
        // A deleted file that kept no name is listed by its number while it holds data.
        bool nameless = false;
        if (!ExamineCarvedRecord(record, found_, options_.listStreams)) {
            if (!carved->recordNumber || !ExamineNamelessRecord(record, number, found_, options_.listStreams)) {
                // Its name or data may stand in its extension records (ntfs-3g moves the name
                // out of a base record its runs have filled): looked for once the pass is over.
                if (carved->recordNumber && !insideLiveData && NeedsExtensionRecords(record)) {
                    pending_.push_back({at, static_cast<std::uint32_t>(record.size())});
                }
                return true;
            }
            nameless = true;
        }
        // An attribute list's extension records would be looked up in the live MFT, where
        // their numbers now name other records: the stream is read from this record alone.
        ReadStreamClusters(record, number, nullptr, volume_, geometry_.BytesPerCluster, stream_);
        Keep(at, record, *carved, insideLiveData, nameless);
        return true;
    }

    // Keeps the file found_ describes, its stream's clusters in stream_, carved from record
    // at at.
    void Keep(std::uint64_t at, ByteView record, const CarvedRecord& carved, bool insideLiveData, bool nameless) {
        const std::uint32_t number = carved.recordNumber.value_or(0);
        const bool damaged = !carved.tornBlocks.empty();
        if (damaged) {
            ++outcome_.damagedRecords;
            if (callbacks_.damage != nullptr) {
                Error error = Error::Plain(kCarvedTornMessage);
                error.offset = at;
                if (carved.recordNumber) error.record = number;
                callbacks_.damage->Damage(error);
            }
        }
        KeptFile k{};
        k.location = at;
        k.size = found_.size;
        k.creationTime = found_.creationTime;
        k.changeTime = found_.changeTime;
        k.mftChangeTime = found_.mftChangeTime;
        k.accessTime = found_.accessTime;
        k.parentRaw = (static_cast<std::uint64_t>(found_.parent.sequence) << 48) | found_.parent.record;
        k.nameOffset = names_.size();
        k.nameBytes = static_cast<std::uint16_t>(std::min<std::size_t>(found_.name.size(), UINT16_MAX));
        names_.append(found_.name, 0, k.nameBytes);
        k.recordNumber = number;
        k.sequence = carved.sequence;
        k.condition = AssessCondition(stream_, bitmap_, geometry_.BytesPerCluster, &volume_);
        if (insideLiveData && stream_.kind != StreamClusters::Kind::Resident) k.condition = FileCondition{};
        k.insideLiveData = insideLiveData;
        k.damaged = damaged;
        k.inUse = (ReadU16(record, layout::kRecordFlags) & 0x0001) != 0;
        k.nameless = nameless;
        kept_.push_back(k);
        if (!found_.streams.empty()) streams_.emplace(at, found_.streams);
    }

    // A file's base record that lists nothing alone but has an attribute list.
    static bool NeedsExtensionRecords(ByteView record) {
        const std::optional<FileRecord> view = FileRecord::From(record);
        if (!view || !view->IsBaseRecord() || view->IsDirectory()) return false;
        AttributeWalk walk = view->Attributes();
        while (const std::optional<Attribute> a = walk.Next()) {
            if (a->Type() == layout::kTypeAttributeList) return true;
        }
        return false;
    }

    // Lists the base records put aside for their extension records, now that every carved
    // extension record is known: each with the attributes of those that name it as their
    // base (its own list is not followed: its record numbers name the live MFT's records).
    void TakePendingBases() {
        extensions_.Finish();
        std::vector<std::uint8_t> bytes;
        for (const PendingBase& p : pending_) {
            bytes.assign(p.size, 0);
            if (ReadVolumeAt(volume_, p.location, MutableByteView(bytes.data(), bytes.size())) != bytes.size()) continue;
            Result<CarvedRecord> carved = CarveRecord(MutableByteView(bytes.data(), bytes.size()));
            if (!carved || !carved->recordNumber) continue;
            const ByteView record(bytes.data(), bytes.size());
            FileAttributes attributes =
                GatherFileAttributes(record, *carved->recordNumber, nullptr, volume_, geometry_.BytesPerCluster);
            if (AddExtensionRecordsByBase(attributes, *carved->recordNumber, carved->sequence, extensions_, volume_) == 0) {
                continue;
            }
            bool nameless = false;
            if (!ExamineGatheredAttributes(attributes.attributes, *carved->recordNumber, found_, options_.listStreams,
                                           nameless)) {
                continue;
            }
            found_.sequence = carved->sequence;
            StreamClustersOf(attributes.attributes, geometry_.BytesPerCluster, stream_);
            Keep(p.location, record, *carved, false, nameless);
        }
        pending_ = {};
    }

    // The same as a live record of that number (whose own row, if any, the MFT scan gave),
    // or as a record carved before.
    bool IsDuplicate(std::optional<std::uint32_t> number, ByteView record) {
        if (!fingerprints_.insert(Fingerprint(record)).second) return true;
        if (!number || *number >= static_cast<std::uint64_t>(std::max(mft_.recordCount, 0)) ||
            record.size() != geometry_.BytesPerFileRecord) {
            return false;
        }
        if (!live_.Read(*number, liveRecord_)) return false;
        return liveRecord_.size() == record.size() && std::memcmp(liveRecord_.data(), record.data(), record.size()) == 0;
    }

    VolumeReader& volume_;
    const VolumeGeometry& geometry_;
    const MftInfo& mft_;
    ClusterBitmap* bitmap_;
    const DeepScanOptions& options_;
    const DeepScanCallbacks& callbacks_;
    DeepScanOutcome& outcome_;
    MftRecordReader live_;
    std::optional<std::uint64_t> liveMftStart_;  // where the live MFT's record 0 lies
    TDynamicCharArray liveRecord_;
    std::vector<std::uint8_t> scratch_;
    std::uint32_t indexBlockSize_ = 0;
    FoundFile found_;
    StreamClusters stream_;
    CarvedFolders folders_;
    std::vector<KeptFile> kept_;
    // Base records whose name or data lies in extension records, and those records.
    struct PendingBase {
        std::uint64_t location;
        std::uint32_t size;
    };
    std::vector<PendingBase> pending_;
    ExtensionRecordMap extensions_;
    std::string names_;
    std::unordered_set<std::uint64_t> fingerprints_;
    std::unordered_map<std::uint64_t, std::vector<FoundFile::NamedStream>> streams_;
    std::vector<DeepScanState::Taken> taken_;  // what Parse took, in order, for a state file
};

// Plans the read requests in order: each covers at most requestClusters clusters, from
// the first free cluster among them to the last (reading through the clusters in use
// between them costs less than a second request), plus a tail for a record that starts
// near the end.
class RequestPlan {
public:
    RequestPlan(ClusterBitmap* bitmap, DeepScope scope, std::uint64_t clusterSize, std::uint64_t clusterCount,
                std::uint64_t volumeBytes, std::uint64_t requestClusters)
        : bitmap_(bitmap), scope_(scope), clusterSize_(clusterSize), clusterCount_(clusterCount),
          volumeBytes_(volumeBytes), requestClusters_(requestClusters) {}

    // The next request with free bytes in it, or nothing at the end. unreadableBitmap is
    // set to the clusters whose bitmap chunk could not be read (they are passed over).
    std::optional<Request> Next(std::uint64_t& bitmapUnreadableBytes) {
        while (next_ < clusterCount_) {
            const std::uint64_t first = next_;
            const std::uint64_t count = std::min(requestClusters_, clusterCount_ - first);
            next_ += count;
            Request request;
            request.endCluster = next_;
            if (scope_ == DeepScope::WholeVolume) {
                request.free.push_back({first * clusterSize_, (first + count) * clusterSize_});
            } else {
                const auto used = bitmap_->InUseRuns(first, count);
                if (!used) {
                    bitmapUnreadableBytes += count * clusterSize_;
                    continue;
                }
                std::uint64_t at = first;
                for (const ClusterRun& run : *used) {
                    if (run.first > at) request.free.push_back({at * clusterSize_, run.first * clusterSize_});
                    at = run.first + run.count;
                }
                if (at < first + count) request.free.push_back({at * clusterSize_, (first + count) * clusterSize_});
            }
            if (request.free.empty()) continue;
            for (Span& s : request.free) {
                s.end = std::min(s.end, volumeBytes_);
                if (s.end > s.begin) request.freeBytes += s.end - s.begin;
            }
            std::erase_if(request.free, [](const Span& s) { return s.end <= s.begin; });
            if (request.free.empty()) continue;
            request.read = {request.free.front().begin, std::min(request.free.back().end + kTailBytes, volumeBytes_)};
            return request;
        }
        return std::nullopt;
    }

    void StartAt(std::uint64_t cluster) { next_ = std::min(cluster, clusterCount_); }

private:
    ClusterBitmap* bitmap_;
    DeepScope scope_;
    std::uint64_t clusterSize_;
    std::uint64_t clusterCount_;
    std::uint64_t volumeBytes_;
    std::uint64_t requestClusters_;
    std::uint64_t next_ = 0;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadMftRecordBitmap(VolumeReader& volume, const VolumeGeometry& geometry,
                                                             const MftInfo& mft) {
    const std::optional<FileRecord> record = FileRecord::From(ByteView(mft.record.data(), mft.record.size()));
    if (!record) return std::nullopt;
    constexpr std::uint32_t kTypeBitmap = 0xB0;
    const std::uint64_t wanted = (static_cast<std::uint64_t>(std::max(mft.recordCount, 0)) + 7) / 8;
    AttributeWalk walk = record->Attributes();
    while (const std::optional<Attribute> a = walk.Next()) {
        if (a->Type() != kTypeBitmap || a->IsNamed()) continue;
        if (a->NonResidentFlag() == 0) {
            if (!a->ResidentValueFits()) return std::nullopt;
            const ByteView value = a->ResidentValue();
            return std::vector<std::uint8_t>(value.begin(), value.end());
        }
        const ByteView bytes = a->Bytes();
        const auto runs = DecodeDataRuns(SliceClamped(bytes, ReadU16(bytes, layout::kAttrRunListOffset), bytes.size()));
        if (!runs) return std::nullopt;
        const auto extents = RunsToExtents(*runs, 0, geometry.BytesPerCluster);
        if (!extents) return std::nullopt;
        const std::uint64_t size = std::min<std::uint64_t>(ReadU64(bytes, layout::kAttrRealSize), wanted);
        std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(size), 0);
        for (const Extent& e : *extents) {
            if (e.streamOffset >= size || e.sparse) continue;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(e.length, size - e.streamOffset));
            const MutableByteView target(bitmap.data() + e.streamOffset, n);
            if (ReadVolumeAt(volume, e.volumeOffset, target) != n) return std::nullopt;
        }
        return bitmap;
    }
    return std::nullopt;
}

bool IsCarvedLocation(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft, std::uint64_t location) {
    const auto number = mft.map.RecordNumberAt(location, geometry.BytesPerFileRecord);
    if (!number) return true;
    std::uint8_t header[24] = {};
    if (ReadVolumeAt(volume, location, MutableByteView(header, sizeof header)) != sizeof header) return false;
    if ((ReadU16(ByteView(header, sizeof header), layout::kRecordFlags) & 0x0001) == 0) return false;
    const auto bitmap = ReadMftRecordBitmap(volume, geometry, mft);
    return bitmap && *number / 8 < bitmap->size() && ((*bitmap)[*number / 8] >> (*number % 8) & 1) == 0;
}

std::uint32_t VolumeIndexBlockSize(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft) {
    constexpr std::uint32_t kUsualSize = 4096;
    constexpr std::uint64_t kRootFolder = 5;
    constexpr std::uint32_t kTypeIndexRoot = 0x90;
    const MftRecordReader records(volume, mft.map, geometry.BytesPerFileRecord);
    TDynamicCharArray root;
    if (!records.Read(kRootFolder, root)) return kUsualSize;
    const std::optional<FileRecord> record = FileRecord::From(ByteView(root.data(), root.size()));
    if (!record) return kUsualSize;
    AttributeWalk walk = record->Attributes();
    while (const std::optional<Attribute> a = walk.Next()) {
        if (a->Type() != kTypeIndexRoot || a->NonResidentFlag() != 0 || !a->ResidentValueFits()) continue;
        const ByteView value = a->ResidentValue();
        if (!FieldFits(value, layout::kIndexRootBlockSize, 4)) continue;
        const std::uint32_t size = ReadU32(value, layout::kIndexRootBlockSize);
        // A size no NTFS volume has is not trusted.
        if (size >= 512 && size <= 65536 && size % 512 == 0) return size;
    }
    return kUsualSize;
}

bool LiesInLiveData(ClusterBitmap* bitmap, std::uint32_t clusterSize, std::uint64_t at, std::uint64_t size) {
    if (bitmap == nullptr || clusterSize == 0 || size == 0) return false;
    const auto tally = bitmap->Count(at / clusterSize, (at + size - 1) / clusterSize - at / clusterSize + 1);
    return !tally || tally->inUse != 0;
}

bool CarvedInsideLiveData(const VolumeGeometry& geometry, const MftInfo& mft, ClusterBitmap* bitmap,
                          std::uint64_t location, std::uint32_t size) {
    // A record in the live MFT's own clusters (a free slot holding a former MFT's record)
    // is not inside a file.
    if (mft.map.RecordNumberAt(location, geometry.BytesPerFileRecord)) return false;
    return LiesInLiveData(bitmap, geometry.BytesPerCluster, location, size);
}

std::uint32_t CarvedRecordSizeAt(VolumeReader& volume, std::uint64_t location, std::uint32_t fallback) {
    std::uint8_t header[48] = {};
    if (ReadVolumeAt(volume, location, MutableByteView(header, sizeof header)) != sizeof header) return fallback;
    return CarvedRecordSize(ByteView(header, sizeof header)).value_or(fallback);
}

Result<ExtensionRecordMap> FindCarvedExtensionRecords(VolumeReader& volume, const VolumeGeometry& geometry,
                                                      const MftInfo& mft, Reporter& progress) {
    ExtensionRecordMap map;
    DeepScanCallbacks callbacks;
    callbacks.extensionRecords = &map;
    const Result<DeepScanOutcome> pass = DeepScan(volume, geometry, mft, nullptr, progress, {}, callbacks);
    if (!pass) return pass.error();
    map.Finish();
    return map;
}

std::string UnreadableFreeSpaceText(std::uint64_t bytes) {
    return std::to_string(bytes) + " bytes of free space could not be read; records in them are not listed";
}

std::string DeepScanComeBackText(std::uint64_t leftBytes) {
    return "Deep scan: reading again what was skipped over bad areas, " + std::to_string((leftBytes + (1 << 20) - 1) >> 20) +
           " MiB left";
}

std::string DeepScanStatusText(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    constexpr std::uint64_t kMiB = 1 << 20;
    return "Deep scan: " + std::to_string(doneBytes / kMiB) + " of " + std::to_string(totalBytes / kMiB) + " MiB read";
}

Result<DeepScanOutcome> DeepScan(VolumeReader& volume, const VolumeGeometry& geometry, const MftInfo& mft,
                                 const PathTable* liveFolders, Reporter& progress, const DeepScanOptions& options,
                                 const DeepScanCallbacks& callbacks) {
    DeepScanOutcome outcome;
    const std::uint64_t clusterSize = geometry.BytesPerCluster;
    if (clusterSize == 0 || geometry.BytesPerFileRecord == 0) return Error::Plain("the volume's geometry is unknown");
    std::uint64_t volumeBytes = volume.Size();
    if (volumeBytes == 0) volumeBytes = geometry.VolumeBytes;

    const MftRecordReader records(volume, mft.map, geometry.BytesPerFileRecord);
    std::optional<ClusterBitmap> bitmap;
    if (Result<ClusterBitmap> opened = ClusterBitmap::Open(volume, records, geometry.BytesPerCluster)) {
        bitmap.emplace(std::move(opened).value());
    } else if (options.scope == DeepScope::FreeSpace) {
        Error error = opened.error();
        error.what = "the cluster bitmap cannot be read, so the free space is unknown: " + error.what;
        return error;
    }
    ClusterBitmap* const bitmapOrNull = bitmap ? &*bitmap : nullptr;
    const std::uint64_t clusterCount = bitmap ? bitmap->ClusterCount() : volumeBytes / clusterSize;
    if (options.scope == DeepScope::FreeSpace) {
        constexpr std::uint64_t kCountStep = std::uint64_t{1} << 24;
        for (std::uint64_t first = 0; first < clusterCount; first += kCountStep) {
            const std::uint64_t count = std::min(kCountStep, clusterCount - first);
            if (const auto tally = bitmap->Count(first, count)) outcome.bytesToRead += (count - tally->inUse - tally->outside) * clusterSize;
        }
    } else {
        outcome.bytesToRead = clusterCount * clusterSize;
    }

    const DeepScanState* const resume = options.resume;
    const std::uint64_t requestClusters =
        resume != nullptr && resume->requestClusters != 0
            ? resume->requestClusters
            : std::max<std::uint64_t>(std::max(options.readBytes, kMinReadBytes) / clusterSize, 1);
    const std::size_t bufferSize = static_cast<std::size_t>(requestClusters * clusterSize + kTailBytes);
    RequestPlan plan(bitmapOrNull, options.scope, clusterSize, clusterCount, volumeBytes, requestClusters);
    Carver carver(volume, geometry, mft, bitmapOrNull, options, callbacks, outcome);
    carver.SetIndexBlockSize(VolumeIndexBlockSize(volume, geometry, mft));
    ReadBuffer buffers[2] = {ReadBuffer(bufferSize), ReadBuffer(bufferSize)};
    const std::launch policy = volume.SupportsConcurrentReads() ? std::launch::async : std::launch::deferred;
    // One reader for the whole pass, so a bad area across requests is skipped as one.
    SkipAheadReader reader(volume);

    std::uint64_t bitmapUnreadable = 0;
    // The free bytes skipped over bad areas, in order, not yet come back to.
    std::vector<ByteRange> skipped;
    if (resume != nullptr) {
        carver.Replay(resume->taken);
        plan.StartAt(resume->nextCluster);
        outcome.bytesRead = resume->bytesRead;
        outcome.unreadableBytes = resume->unreadableBytes;
        bitmapUnreadable = resume->bitmapUnreadableBytes;
        skipped = resume->skipped;
    }
    // The state after the requests read so far: the next cluster, and the bitmap's
    // unreadable bytes up to there (the plan has counted the next request's already).
    std::uint64_t parsedEnd = resume != nullptr ? resume->nextCluster : 0;
    std::uint64_t bitmapUnreadableParsed = bitmapUnreadable;
    auto lastCheckpoint = std::chrono::steady_clock::now();
    const auto checkpoint = [&] {
        DeepScanState state;
        state.wholeVolume = options.scope == DeepScope::WholeVolume;
        state.requestClusters = requestClusters;
        state.nextCluster = parsedEnd;
        state.bytesRead = outcome.bytesRead;
        state.unreadableBytes = outcome.unreadableBytes;
        state.bitmapUnreadableBytes = bitmapUnreadableParsed;
        state.skipped = skipped;
        state.taken = carver.Taken();
        callbacks.onCheckpoint(state);
        lastCheckpoint = std::chrono::steady_clock::now();
    };
    const auto checkpointWhenDue = [&] {
        if (callbacks.onCheckpoint && std::chrono::steady_clock::now() - lastCheckpoint >= callbacks.checkpointEvery) {
            checkpoint();
        }
    };
    // Counts and tells the free bytes of `bad` that are lost.
    const auto lose = [&](const Span& bad, const std::vector<Span>& free) {
        for (const Span& f : free) {
            const std::uint64_t from = std::max(bad.begin, f.begin);
            const std::uint64_t to = std::min(bad.end, f.end);
            if (from < to) outcome.unreadableBytes += to - from;
        }
        if (callbacks.damage != nullptr) {
            Error error = Error::Plain("free space could not be read");
            error.offset = bad.begin;
            error.found = std::to_string(bad.end - bad.begin) + " bytes unreadable";
            callbacks.damage->Damage(error);
        }
    };
    std::optional<Request> current = plan.Next(bitmapUnreadable);
    std::uint64_t bitmapUnreadableCurrent = bitmapUnreadable;
    int slot = 0;
    std::future<ReadResult> reading;
    if (current) {
        reading = std::async(policy, ReadRequest, std::ref(volume), std::ref(reader), current->read, std::ref(buffers[slot]));
    }
    progress.SetStatus(DeepScanStatusText(0, outcome.bytesToRead));
    progress.SetProgress(0, outcome.bytesToRead);
    progress.Pump();
    while (current) {
        const ReadResult read = reading.get();
        // The next request is read while this one is parsed.
        std::optional<Request> next;
        if (!callbacks.stop.stop_requested()) {
            next = plan.Next(bitmapUnreadable);
            if (next) {
                reading = std::async(policy, ReadRequest, std::ref(volume), std::ref(reader), next->read,
                                     std::ref(buffers[1 - slot]));
            }
        } else {
            outcome.stopped = true;
        }
        // Only the free bytes count: the clusters in use between were read only to keep
        // the request whole.
        for (const Span& bad : read.unreadable) lose(bad, current->free);
        for (const ByteRange& r : read.skipped) {
            for (const Span& f : current->free) {
                const std::uint64_t from = std::max(r.offset, f.begin);
                const std::uint64_t to = std::min(r.offset + r.length, f.end);
                if (from < to) AppendByteRange(skipped, {from, to - from});
            }
        }
        carver.Parse(*current, buffers[slot].data);
        outcome.bytesRead += current->freeBytes;
        parsedEnd = current->endCluster;
        bitmapUnreadableParsed = bitmapUnreadableCurrent;
        bitmapUnreadableCurrent = bitmapUnreadable;
        checkpointWhenDue();
        progress.SetStatus(DeepScanStatusText(outcome.bytesRead, outcome.bytesToRead));
        progress.SetProgress(outcome.bytesRead, outcome.bytesToRead);
        progress.Pump();
        if (outcome.stopped) break;
        current = std::move(next);
        slot = 1 - slot;
    }
    if (reading.valid() && outcome.stopped) reading.wait();
    if (!outcome.stopped) {
        parsedEnd = clusterCount;
        bitmapUnreadableParsed = bitmapUnreadable;
    }
    // Last, the areas skipped over: read again from their far ends down, a request at most
    // at a time (with the tail a record that starts near the end needs), and carved.
    const std::uint64_t chunkBytes = requestClusters * clusterSize;
    std::uint64_t skippedLeft = 0;
    for (const ByteRange& r : skipped) skippedLeft += r.length;
    while (!outcome.stopped && !skipped.empty()) {
        if (callbacks.stop.stop_requested()) {
            outcome.stopped = true;
            break;
        }
        ByteRange& last = skipped.back();
        const std::uint64_t length = std::min(last.length, chunkBytes);
        const Span free{last.offset + last.length - length, last.offset + last.length};
        Request request;
        request.read = {free.begin, std::max(free.end, std::min(free.end + kTailBytes, volumeBytes))};
        request.free.push_back(free);
        std::vector<ByteRange> lost;
        reader.ComeBack(request.read.begin,
                        MutableByteView(buffers[0].data, static_cast<std::size_t>(request.read.end - request.read.begin)),
                        lost);
        for (const ByteRange& l : lost) {
            const Span bad{l.offset, std::min(l.offset + l.length, free.end)};
            if (bad.begin < bad.end) lose(bad, request.free);
        }
        carver.Parse(request, buffers[0].data);
        last.length -= length;
        if (last.length == 0) skipped.pop_back();
        skippedLeft -= length;
        checkpointWhenDue();
        progress.SetStatus(DeepScanComeBackText(skippedLeft));
        progress.Pump();
    }
    if (callbacks.onCheckpoint) checkpoint();
    if (!outcome.stopped) {
        if (const auto mftBitmap = ReadMftRecordBitmap(volume, geometry, mft)) carver.TakeFreeMftSlots(*mftBitmap);
    }
    outcome.unreadableBytes += bitmapUnreadable;
    // Read again only when a carved file is a deleted one (a former MFT's files, still
    // marked in use, never take their folders from the live volume).
    if (callbacks.liveIndexes != nullptr && !outcome.stopped && carver.HasDeletedFiles()) {
        callbacks.liveIndexes->ReadGoneFolderEntries([&](const IndexEntry& e) { carver.NoteLiveIndexEntry(e); },
                                                     callbacks.stop);
    }
    carver.Finish(liveFolders);
    return outcome;
}

}  // namespace brevinor
