// A reader that, while the caller works on one piece of a volume, already reads the next.
//
// Container libraries do real work per byte (an E01's chunk checksums, a compressed
// chunk's inflation), so a scan that reads a piece and then parses it leaves a second core
// idle while the library works. When a read follows on from the previous one and is at
// least kMinReadAhead long, a worker thread reads the same length after it from the
// underlying reader; the next read, if it asks for exactly that, is served from there.
// Any other read goes straight to the underlying reader. Every byte still comes from the
// underlying reader, with the same count a direct read would give at that moment.
//
// Thread-safe; the underlying reader is used from the caller's thread and the worker,
// never at once (the worker's read and a direct read are serialised).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Volume.h"

namespace brevinor {

class ReadAheadVolume final : public VolumeReader {
public:
    static constexpr std::size_t kMinReadAhead = 64 * 1024;
    static constexpr std::size_t kMaxReadAhead = 64u << 20;

    explicit ReadAheadVolume(std::unique_ptr<VolumeReader> base) : base_(std::move(base)) {}
    ~ReadAheadVolume() override;
    ReadAheadVolume(const ReadAheadVolume&) = delete;
    ReadAheadVolume& operator=(const ReadAheadVolume&) = delete;

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override;
    std::uint64_t Size() const override { return base_->Size(); }

private:
    void Work();
    std::size_t ReadBase(std::uint64_t offset, MutableByteView buffer);

    std::unique_ptr<VolumeReader> base_;
    std::mutex baseMutex_;  // one read of base_ at a time

    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    std::thread worker_;
    bool stopping_ = false;
    std::uint64_t lastEnd_ = UINT64_MAX;  // where the previous read ended
    // The piece asked of the worker, or read by it.
    bool wanted_ = false;   // asked, not yet begun
    bool reading_ = false;  // being read
    bool ready_ = false;    // read: ahead_ holds aheadGot_ bytes from aheadOffset_
    std::uint64_t aheadOffset_ = 0;
    std::size_t aheadSize_ = 0;
    std::size_t aheadGot_ = 0;
    TDynamicCharArray ahead_;
};

}  // namespace brevinor
