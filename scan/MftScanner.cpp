#include "scan/MftScanner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "common/TextFormat.h"
#include "common/CheckedMath.h"
#include "scan/ListingCompletion.h"
#include "volume/DataAttribute.h"
#include "volume/FileAttributes.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"
#include "volume/MftOwnRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/StandardInformation.h"
#include "volume/UpdateSequence.h"

namespace brevinor {
namespace {

constexpr std::int64_t kFirstScannedRecord = 16;
constexpr std::int64_t kProgressInterval = 512;
constexpr std::size_t kBufferAlignment = 4096;
// While the MFT comes from memory, a batch is read in pieces of at most this size: the
// kernel's copy leaves a piece in the processor's cache, where the parse then finds it
// (1 MiB pieces had left most of it behind: about 8 % more CPU time for the warm scan).
constexpr std::size_t kWarmPieceBytes = 256 << 10;
// Up to this many records past the last readable byte of the MFT are warned about one by
// one; a longer tail (a damaged $DATA can claim billions of records) gets one line.
constexpr std::int64_t kMaxUnreadableTailWarnings = 65536;

// Why the bytes of a record in a batch cannot be used.
enum class RecordBytes : std::uint8_t { Readable = 0, Unmapped, ReadFailed };

// Reads the records [first, first + count) of the MFT into buffer through the MFT's
// extents, in MFT order, so a record that straddles two extents comes out whole. Each
// record's entry in state says whether all its bytes were read.
class BatchReader {
public:
    BatchReader(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize)
        : volume_(volume), map_(map), recordSize_(recordSize) {}

    void Load(std::uint64_t first, std::size_t count, MutableByteView buffer, std::vector<RecordBytes>& state) {
        state.assign(count, RecordBytes::Readable);
        begin_ = first * recordSize_;
        const std::uint64_t end = begin_ + std::uint64_t{count} * recordSize_;
        std::uint64_t pos = begin_;
        while (pos < end) {
            const MftExtent* extent = map_.ExtentAt(pos);
            if (extent == nullptr) {
                Mark(state, pos, end, RecordBytes::Unmapped);
                break;
            }
            const std::uint64_t pieceEnd = std::min(end, extent->streamOffset + extent->length);
            if (extent->sparse) {
                Mark(state, pos, pieceEnd, RecordBytes::Unmapped);
            } else {
                ReadPiece(*extent, pos, pieceEnd, buffer, state);
            }
            pos = pieceEnd;
        }
    }

private:
    // Marks every record that has a byte in [from, to).
    void Mark(std::vector<RecordBytes>& state, std::uint64_t from, std::uint64_t to, RecordBytes why) const {
        const std::size_t firstIndex = static_cast<std::size_t>((from - begin_) / recordSize_);
        const std::size_t endIndex = static_cast<std::size_t>((to - begin_ + recordSize_ - 1) / recordSize_);
        for (std::size_t i = firstIndex; i < endIndex && i < state.size(); ++i) {
            if (state[i] == RecordBytes::Readable) state[i] = why;
        }
    }

    bool VolumeOffsetOf(const MftExtent& extent, std::uint64_t mftPos, std::uint64_t& out) const {
        return CheckedAdd(extent.volumeOffset, mftPos - extent.streamOffset, out);
    }

    void ReadPiece(const MftExtent& extent, std::uint64_t from, std::uint64_t to, MutableByteView buffer,
                   std::vector<RecordBytes>& state) {
        std::uint64_t volumeOffset = 0;
        if (!VolumeOffsetOf(extent, from, volumeOffset)) {
            Mark(state, from, to, RecordBytes::ReadFailed);
            return;
        }
        const MutableByteView target = buffer.subspan(static_cast<std::size_t>(from - begin_),
                                                      static_cast<std::size_t>(to - from));
        const std::size_t got = volume_.ReadAt(volumeOffset, target);
        if (got >= target.size()) return;

        // A short read: the end of the volume, or an I/O error somewhere in the piece.
        // Read the records that lost bytes one by one, so one bad sector costs only the
        // records it holds.
        const std::uint64_t missingFrom = from + got;
        const std::uint64_t volumeSize = volume_.Size();
        std::uint64_t recordStart = begin_ + (missingFrom - begin_) / recordSize_ * recordSize_;
        for (; recordStart < to; recordStart += recordSize_) {
            const std::uint64_t partFrom = std::max(recordStart, from);
            const std::uint64_t partTo = std::min(recordStart + recordSize_, to);
            std::uint64_t partVolumeOffset = 0;
            bool ok = VolumeOffsetOf(extent, partFrom, partVolumeOffset) &&
                      (volumeSize == 0 || partVolumeOffset < volumeSize);
            if (ok) {
                const MutableByteView part = buffer.subspan(static_cast<std::size_t>(partFrom - begin_),
                                                            static_cast<std::size_t>(partTo - partFrom));
                ok = volume_.ReadAt(partVolumeOffset, part) == part.size();
            }
            if (!ok) Mark(state, partFrom, partTo, RecordBytes::ReadFailed);
        }
    }

    VolumeReader& volume_;
    const MftMap& map_;
    std::uint32_t recordSize_;
    std::uint64_t begin_ = 0;
};

// The batch buffer, starting on a page boundary (the kernel copies into an aligned
// buffer several times faster than into one that is not), with its records' states. The
// buffer is left uninitialized, so pages a scan never reads into are never touched; only
// bytes that a read filled are parsed (state says which).
struct BatchSlot {
    BatchSlot(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize, std::size_t size)
        : reader(volume, map, recordSize), recordSize(recordSize), storage(new std::uint8_t[size + kBufferAlignment]) {
        const std::size_t skew = reinterpret_cast<std::uintptr_t>(storage.get()) % kBufferAlignment;
        whole = MutableByteView(storage.get() + (skew == 0 ? 0 : kBufferAlignment - skew), size);
    }

    void Load(std::int64_t firstRecord, std::size_t recordCount) {
        first = firstRecord;
        count = recordCount;
        buffer = whole.first(count * recordSize);
        reader.Load(static_cast<std::uint64_t>(first), count, buffer, state);
    }

    BatchReader reader;
    std::uint32_t recordSize;
    std::unique_ptr<std::uint8_t[]> storage;
    MutableByteView whole;
    MutableByteView buffer;
    std::vector<RecordBytes> state;
    std::int64_t first = 0;  // the record number of the batch's first record
    std::size_t count = 0;
};

// Hands out the MFT's batches in order. Each batch is read when it is asked for while the
// reads are quick (the MFT is in the page cache: a second thread would only add CPU time),
// in pieces of at most kWarmPieceBytes.
// Once most reads have come from the device, and when the volume may be read from two
// threads at once, a worker thread reads the next batch into a second slot while the scan
// parses the current one, so the disk is kept busy while records are parsed. Either way
// every batch is read whole, with its records' states, before it is handed out.
class BatchFeed {
public:
    BatchFeed(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize, std::size_t batchSize,
              std::int64_t first, std::int64_t end, std::int64_t perBatch)
        : volume_(volume), map_(map), recordSize_(recordSize), batchSize_(batchSize), next_(first), end_(end),
          perBatch_(perBatch),
          perWarmPiece_(std::clamp<std::int64_t>(static_cast<std::int64_t>(kWarmPieceBytes / recordSize), 1, perBatch)) {
        slots_[0] = std::make_unique<BatchSlot>(volume, map, recordSize, batchSize);
    }
    ~BatchFeed() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    BatchFeed(const BatchFeed&) = delete;
    BatchFeed& operator=(const BatchFeed&) = delete;

    // The next batch, or null after the last. The batch handed out before is given back.
    BatchSlot* Next() {
        if (!worker_.joinable()) {
            if (next_ >= end_) return nullptr;
            const auto start = std::chrono::steady_clock::now();
            LoadInto(*slots_[0], perWarmPiece_);
            const auto took = std::chrono::steady_clock::now() - start;
            // Slower than 1 GB/s: the bytes came from the device rather than from memory
            // (a busy machine can slow a copy from memory that much now and then, so most
            // reads must be slow).
            ++reads_;
            if (took > std::chrono::microseconds(slots_[0]->buffer.size() / 1000)) ++slowReads_;
            if (slowReads_ >= 2 && 2 * slowReads_ > reads_ && next_ < end_ && volume_.SupportsConcurrentReads()) {
                slots_[1] = std::make_unique<BatchSlot>(volume_, map_, recordSize_, batchSize_);
                handedOut_ = 0;
                busy_[0] = true;
                worker_ = std::thread([this] { Work(1); });
            }
            return slots_[0].get();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (handedOut_ >= 0) {
            busy_[handedOut_] = false;  // the scan is done with it: the worker may refill it
            changed_.notify_all();
        }
        const int slot = handedOut_ < 0 ? 0 : 1 - handedOut_;
        changed_.wait(lock, [&] { return ready_[slot] || finished_; });
        if (failure_) std::rethrow_exception(failure_);
        if (!ready_[slot]) return nullptr;
        ready_[slot] = false;
        busy_[slot] = true;
        handedOut_ = slot;
        return slots_[slot].get();
    }

private:
    void LoadInto(BatchSlot& slot, std::int64_t most) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(end_ - next_, most));
        slot.Load(next_, count);
        next_ += static_cast<std::int64_t>(count);
    }

    // Fills the two slots in turn, from slot first on, each as soon as the scan has given
    // it back.
    void Work(int first) {
        int slot = first;
        std::unique_lock<std::mutex> lock(mutex_);
        while (next_ < end_) {
            changed_.wait(lock, [&] { return stopping_ || (!busy_[slot] && !ready_[slot]); });
            if (stopping_) return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                LoadInto(*slots_[slot], perBatch_);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                failure_ = failure;
                break;
            }
            ready_[slot] = true;
            changed_.notify_all();
            slot = 1 - slot;
        }
        finished_ = true;
        changed_.notify_all();
    }

    VolumeReader& volume_;
    const MftMap& map_;
    std::uint32_t recordSize_;
    std::size_t batchSize_;
    std::unique_ptr<BatchSlot> slots_[2];
    int reads_ = 0;
    int slowReads_ = 0;
    std::int64_t next_;  // the first record of the next batch to read (the reading thread's)
    std::int64_t end_;
    std::int64_t perBatch_;
    std::int64_t perWarmPiece_;  // records per read while reads are quick
    std::thread worker_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    bool ready_[2] = {false, false};  // read, not yet handed out
    bool busy_[2] = {false, false};   // handed out, not yet given back
    int handedOut_ = -1;
    bool finished_ = false;  // the worker has read the last batch, or failed
    bool stopping_ = false;
    std::exception_ptr failure_;
};

void Warn(Reporter& reporter, const ScanOptions& options, std::int64_t n, std::int32_t count, std::string_view why) {
    if (options.logInvalidRecordWarnings) reporter.Log(InvalidRecordWarning(n, count, why), LogColour::Maroon);
}

}  // namespace

std::string AnalyzingStatusText(std::int64_t recordNumber, std::int32_t recordCount) {
    return "Analyzing File Record " + std::to_string(recordNumber) + " out of " + std::to_string(recordCount);
}

std::string InvalidRecordWarning(std::int64_t recordNumber, std::int32_t recordCount, std::string_view message) {
    return "Warning : File Record " + std::to_string(recordNumber) + " out of " +
           std::to_string(std::int64_t{recordCount} - 1) + " : " + std::string(message);
}

std::string UnreadableRecordsText(std::uint64_t count) {
    return std::to_string(count) + " MFT record" + (count == 1 ? "" : "s") + " could not be read; files in them are not listed";
}

std::string AllRecordsAnalyzedText(std::int32_t recordCount) {
    return "All File Records Analyzed (" + std::to_string(recordCount) + ")";
}

namespace {

// The attributes a listed file needs: the first standard information, the first name
// that is not a DOS alias and the first unnamed data stream (its extent at VCN 0, which
// carries the sizes, when the attributes come from several records).
struct ListedAttributes {
    std::optional<Attribute> info;
    std::optional<Attribute> name;
    std::optional<Attribute> data;
    bool hasAttributeList = false;
    std::vector<FoundFile::NamedStream>* streams = nullptr;  // collects named streams when set

    bool Complete() const { return info && name && data; }
    void Offer(const Attribute& a, bool wantFirstExtent) {
        switch (a.Type()) {
            case layout::kTypeStandardInformation:
                if (!info) info = a;
                break;
            case layout::kTypeFileName:
                if (!name && FileName::IsWin32OrPosix(a)) name = a;
                break;
            case layout::kTypeData:
                if (!data && !a.IsNamed() && (!wantFirstExtent || IsFirstExtent(a))) data = a;
                if (streams != nullptr && a.IsNamed()) AddStream(a);
                break;
            case layout::kTypeAttributeList:
                hasAttributeList = true;
                break;
            default:
                break;
        }
    }
    void AddStream(const Attribute& a) {
        const auto d = DataAttribute::From(a);
        if (!d || (!d->IsResident() && d->StartingVcn() != 0)) return;
        streams->push_back({Utf16LeToUtf8(a.NameUtf16()), d->Size()});
    }
    static bool IsFirstExtent(const Attribute& a) {
        const auto d = DataAttribute::From(a);
        return d && (d->IsResident() || d->StartingVcn() == 0);
    }

    // Fills found from the attributes; false when one is missing or the $DATA is damaged
    // (the recovery would refuse it with the same reading).
    bool Fill(FoundFile& found) const {
        if (!Complete()) return false;
        const std::optional<DataAttribute> stream = DataAttribute::From(*data);
        if (!stream) return false;
        const StandardInformation times(*info);
        found.creationTime = times.CreationTime();
        found.changeTime = times.ChangeTime();
        found.mftChangeTime = times.MftChangeTime();
        found.accessTime = times.AccessTime();
        const FileName fileName = *FileName::From(*name);
        found.name.clear();
        AppendUtf16LeAsUtf8(found.name, fileName.NameUtf16());
        found.parent = fileName.Parent();
        found.size = stream->Size();
        return true;
    }
};

// Examines a deleted base record. needsExtensions is set when it is not listable alone
// but holds an attribute list: its name or data may sit in extension records.
bool ExamineRecord(ByteView bytes, FoundFile& found, bool& needsExtensions, bool listStreams) {
    needsExtensions = false;
    found.streams.clear();
    const std::optional<FileRecord> record = FileRecord::From(bytes);
    if (!record || !record->IsDeletedFile() || !record->IsBaseRecord()) return false;
    ListedAttributes listed;
    if (listStreams) listed.streams = &found.streams;
    AttributeWalk walk = record->Attributes();
    while (!listed.Complete() || listStreams) {
        const std::optional<Attribute> a = walk.Next();
        if (!a) break;
        listed.Offer(*a, false);
    }
    if (listed.Fill(found)) return true;
    needsExtensions = listed.hasAttributeList;
    return false;
}

// The same record examined with the attributes of its extension records.
bool ExamineWithExtensions(ByteView bytes, std::uint64_t recordNumber, const MftRecordReader& reader,
                           VolumeReader& volume, std::uint32_t clusterSize, FoundFile& found, bool listStreams) {
    const FileAttributes attributes = GatherFileAttributes(bytes, recordNumber, &reader, volume, clusterSize);
    found.streams.clear();
    ListedAttributes listed;
    if (listStreams) listed.streams = &found.streams;
    for (const Attribute& a : attributes.attributes) listed.Offer(a, true);
    return listed.Fill(found);
}

}  // namespace

bool ExamineFixedUpRecord(ByteView bytes, FoundFile& found) {
    bool needsExtensions = false;
    return ExamineRecord(bytes, found, needsExtensions, false);
}

ScanOutcome ScanForDeletedFiles(VolumeReader& volume, VolumeGeometry& geometry, Reporter& reporter,
                                const ScanOptions& options, const ScanCallbacks& callbacks) {
    ScanOutcome outcome;
    const std::optional<MftInfo> mft = ReadMftOwnRecord(volume, geometry, reporter);
    if (!mft) return outcome;
    outcome.pastMftRecord = true;

    const std::int32_t recordCount = geometry.RecordCount;
    reporter.Log(kScanningMessage, LogColour::Black);
    reporter.SetStatus(AnalyzingStatusText(kFirstScannedRecord, recordCount));
    reporter.Pump();
    if (callbacks.onResetRows) callbacks.onResetRows();

    const std::uint32_t recordSize = geometry.BytesPerFileRecord;
    const MftMap& map = mft->map;
    // Records past the last MFT byte that lies in an extent, on the volume, cannot be read
    // at all: a damaged $DATA can claim billions of them, so they get one line together.
    std::uint64_t mappedBytes = 0;
    std::uint64_t readableBytes = 0;
    const std::uint64_t volumeSize = volume.Size();
    for (const MftExtent& e : map.Extents()) {
        mappedBytes = std::max(mappedBytes, e.streamOffset + e.length);
        if (e.sparse) continue;
        std::uint64_t onVolume = e.length;
        if (volumeSize != 0) onVolume = e.volumeOffset >= volumeSize ? 0 : std::min(e.length, volumeSize - e.volumeOffset);
        if (onVolume != 0) readableBytes = std::max(readableBytes, e.streamOffset + onVolume);
    }
    const std::int64_t readableRecords = static_cast<std::int64_t>(
        std::min<std::uint64_t>((readableBytes + recordSize - 1) / recordSize, std::uint64_t{INT32_MAX}));
    std::int64_t walkEnd = std::min<std::int64_t>(recordCount, std::max(readableRecords, kFirstScannedRecord));
    if (recordCount - walkEnd <= kMaxUnreadableTailWarnings) walkEnd = recordCount;  // a warning each

    // Records per batch: at least one, at most what 64 MiB hold, no more than are walked.
    const std::int64_t perBatch = std::min<std::int64_t>(
        static_cast<std::int64_t>(std::clamp<std::size_t>(options.batchBytes, recordSize, std::size_t{64} << 20) /
                                  recordSize),
        std::max<std::int64_t>(walkEnd - kFirstScannedRecord, 1));
    const std::size_t batchSize = static_cast<std::size_t>(perBatch) * recordSize;
    BatchFeed feed(volume, map, recordSize, batchSize, kFirstScannedRecord, walkEnd, perBatch);
    const MftRecordReader extensions(volume, map, recordSize);
    // Folders and conditions: every record read is noted; a listed file is handed on once
    // its folder is known (ListingCompletion).
    ListingCompletion completion(volume, map, geometry, kFirstScannedRecord, reporter, callbacks.onFound);
    FoundFile found;
    while (BatchSlot* const batch = feed.Next()) {
        BatchSlot& slot = *batch;
        const std::int64_t first = slot.first;
        for (std::size_t i = 0; i < slot.count; ++i) {
            const std::int64_t n = first + static_cast<std::int64_t>(i);
            if (n % kProgressInterval == 0) {
                reporter.SetStatus(AnalyzingStatusText(n, recordCount));
                reporter.SetProgress(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(recordCount));
                reporter.Pump();
            }
            if (slot.state[i] != RecordBytes::Readable) {
                ++outcome.unreadableRecords;
                Warn(reporter, options, n, recordCount,
                     slot.state[i] == RecordBytes::Unmapped ? kRecordUnmappedMessage : kRecordUnreadableMessage);
                continue;
            }
            const MutableByteView record = slot.buffer.subspan(i * recordSize, recordSize);
            const Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(record, "FILE");
            if (!fixup) {
                Warn(reporter, options, n, recordCount, fixup.error().Message());
                continue;
            }
            for (const std::size_t block : fixup->tornBlocks) ReportTornBlock(block, reporter);
            completion.NoteRecord(static_cast<std::uint64_t>(n), record);
            bool needsExtensions = false;
            if (!ExamineRecord(record, found, needsExtensions, options.listStreams) &&
                !(needsExtensions && ExamineWithExtensions(record, static_cast<std::uint64_t>(n), extensions, volume,
                                                           geometry.BytesPerCluster, found, options.listStreams))) {
                continue;
            }
            found.recordNumber = static_cast<std::uint64_t>(n);
            found.location = map.RecordLocation(found.recordNumber, recordSize).value_or(0);
            ++outcome.rowsListed;
            if (callbacks.onFound) completion.Keep(found, record);
        }
    }

    completion.Finish();

    outcome.unreadableRecords += static_cast<std::uint64_t>(recordCount - walkEnd);
    if (walkEnd < recordCount && options.logInvalidRecordWarnings) {
        const bool pastTheRuns = static_cast<std::uint64_t>(walkEnd) * recordSize >= mappedBytes;
        reporter.Log("Warning : File Records " + std::to_string(walkEnd) + " to " +
                         std::to_string(std::int64_t{recordCount} - 1) + " out of " +
                         std::to_string(std::int64_t{recordCount} - 1) + " : " +
                         (pastTheRuns ? kRecordUnmappedMessage : kRecordUnreadableMessage),
                     LogColour::Maroon);
    }

    if (outcome.unreadableRecords != 0) reporter.Log("Warning : " + UnreadableRecordsText(outcome.unreadableRecords), LogColour::Maroon);
    reporter.Log(AllRecordsAnalyzedText(recordCount), LogColour::Green);
    reporter.Pump();
    return outcome;
}

ScanOutcome ScanForDeletedFiles(OpenedVolume& opened, Reporter& reporter, const ScanOptions& options,
                                const ScanCallbacks& callbacks) {
    return ScanForDeletedFiles(*opened.volume, opened.geometry, reporter, options, callbacks);
}

}  // namespace brevinor
