#include "scan/MftReadAhead.h"

#include <algorithm>
#include <chrono>

#include "common/CheckedMath.h"

namespace brevinor {
namespace {

constexpr std::size_t kBufferAlignment = 4096;
// While the MFT comes from memory, a batch is read in pieces of at most this size: the
// kernel's copy leaves a piece in the processor's cache, where the parse then finds it
// (1 MiB pieces had left most of it behind: about 8 % more CPU time for the warm scan).
constexpr std::size_t kWarmPieceBytes = 256 << 10;

}  // namespace

void BatchReader::Load(std::uint64_t first, std::size_t count, MutableByteView buffer, std::vector<RecordBytes>& state) {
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

void BatchReader::Mark(std::vector<RecordBytes>& state, std::uint64_t from, std::uint64_t to, RecordBytes why) const {
    const std::size_t firstIndex = static_cast<std::size_t>((from - begin_) / recordSize_);
    const std::size_t endIndex = static_cast<std::size_t>((to - begin_ + recordSize_ - 1) / recordSize_);
    for (std::size_t i = firstIndex; i < endIndex && i < state.size(); ++i) {
        if (state[i] == RecordBytes::Readable) state[i] = why;
    }
}

bool BatchReader::VolumeOffsetOf(const MftExtent& extent, std::uint64_t mftPos, std::uint64_t& out) const {
    return CheckedAdd(extent.volumeOffset, mftPos - extent.streamOffset, out);
}

void BatchReader::ReadPiece(const MftExtent& extent, std::uint64_t from, std::uint64_t to, MutableByteView buffer,
               std::vector<RecordBytes>& state) {
    std::uint64_t volumeOffset = 0;
    if (!VolumeOffsetOf(extent, from, volumeOffset)) {
        Mark(state, from, to, RecordBytes::ReadFailed);
        return;
    }
    const MutableByteView target = buffer.subspan(static_cast<std::size_t>(from - begin_),
                                                  static_cast<std::size_t>(to - from));
    // A failing disk: bad areas are skipped and come back to, their edges found to the
    // sector, so a bad stretch costs only the records it holds, at a few failed reads.
    std::vector<ByteRange> lost;
    if (reader_.ReadWhole(volumeOffset, target, lost) == target.size()) return;
    for (const ByteRange& r : lost) {
        const std::uint64_t lostFrom = from + (r.offset - volumeOffset);
        Mark(state, lostFrom, lostFrom + r.length, RecordBytes::ReadFailed);
    }
}

BatchSlot::BatchSlot(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize, std::size_t size)
    : reader(volume, map, recordSize), recordSize(recordSize), storage(new std::uint8_t[size + kBufferAlignment]) {
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(storage.get()) % kBufferAlignment;
    whole = MutableByteView(storage.get() + (skew == 0 ? 0 : kBufferAlignment - skew), size);
}

void BatchSlot::Load(std::int64_t firstRecord, std::size_t recordCount) {
    first = firstRecord;
    count = recordCount;
    buffer = whole.first(count * recordSize);
    reader.Load(static_cast<std::uint64_t>(first), count, buffer, state);
}

BatchFeed::BatchFeed(VolumeReader& volume, const MftMap& map, std::uint32_t recordSize, std::size_t batchSize,
          std::int64_t first, std::int64_t end, std::int64_t perBatch)
    : volume_(volume), map_(map), recordSize_(recordSize), batchSize_(batchSize), next_(first), end_(end),
      perBatch_(perBatch),
      perWarmPiece_(std::clamp<std::int64_t>(static_cast<std::int64_t>(kWarmPieceBytes / recordSize), 1, perBatch)) {
    slots_[0] = std::make_unique<BatchSlot>(volume, map, recordSize, batchSize);
}
BatchFeed::~BatchFeed() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

BatchSlot* BatchFeed::Next() {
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

void BatchFeed::LoadInto(BatchSlot& slot, std::int64_t most) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(end_ - next_, most));
    slot.Load(next_, count);
    next_ += static_cast<std::int64_t>(count);
}

void BatchFeed::Work(int first) {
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

}  // namespace brevinor
