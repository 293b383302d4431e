#include "platform/ReadAheadVolume.h"

#include <algorithm>
#include <cstring>

namespace brevinor {

ReadAheadVolume::~ReadAheadVolume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::size_t ReadAheadVolume::ReadBase(std::uint64_t offset, MutableByteView buffer) {
    std::lock_guard<std::mutex> lock(baseMutex_);
    return std::min(base_->ReadAt(offset, buffer), buffer.size());
}

std::size_t ReadAheadVolume::ReadAt(std::uint64_t offset, MutableByteView buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool asked = (wanted_ || reading_ || ready_) && aheadOffset_ == offset && aheadSize_ == buffer.size();
    std::size_t got = 0;
    if (asked) {
        changed_.wait(lock, [this] { return ready_ || (!wanted_ && !reading_); });
    }
    if (asked && ready_ && aheadOffset_ == offset && aheadSize_ == buffer.size()) {
        got = aheadGot_;
        std::memcpy(buffer.data(), ahead_.data(), got);
        ready_ = false;
    } else {
        wanted_ = false;  // a piece not asked for now is not worth reading
        ready_ = false;
        lock.unlock();
        got = ReadBase(offset, buffer);
        lock.lock();
    }

    // Read on after a full read that followed on from the previous one.
    const bool following = offset == lastEnd_;
    std::uint64_t end = 0;
    lastEnd_ = __builtin_add_overflow(offset, got, &end) ? UINT64_MAX : end;
    if (following && got == buffer.size() && got >= kMinReadAhead && got <= kMaxReadAhead && end < Size() &&
        !reading_) {
        aheadOffset_ = end;
        aheadSize_ = got;
        wanted_ = true;
        if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
        lock.unlock();
        changed_.notify_all();
    }
    return got;
}

void ReadAheadVolume::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || wanted_; });
        if (stopping_) return;
        wanted_ = false;
        reading_ = true;
        const std::uint64_t offset = aheadOffset_;
        const std::size_t size = aheadSize_;
        lock.unlock();
        TDynamicCharArray piece;
        piece.swap(ahead_);  // ahead_ is not in use while reading_
        if (piece.size() < size) piece.resize(size);
        const std::size_t got = ReadBase(offset, MutableByteView(piece).first(size));
        lock.lock();
        ahead_.swap(piece);
        reading_ = false;
        // Still wanted unless a read meanwhile asked for something else.
        if (aheadOffset_ == offset && aheadSize_ == size && !wanted_) {
            aheadGot_ = got;
            ready_ = true;
        }
        changed_.notify_all();
    }
}

}  // namespace brevinor
