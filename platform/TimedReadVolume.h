// A reader that gives up on a read of a failing disk that does not come back.
//
// A dying disk can leave a read hanging for minutes, or for good, and a blocking read
// cannot be cancelled. So every read is made on a reader thread, into that thread's own
// buffer, while the caller waits at most the time limit: a read that finishes in time is
// copied into the caller's buffer; one that does not is abandoned and counts as unreadable
// (nothing read, ETIMEDOUT). The abandoned thread keeps its buffer and the underlying
// reader alive until its read returns, if ever, then ends; nothing touches the caller's
// buffer after the limit, and nobody waits for the thread (it is detached: a program that
// ends takes it along as soon as the system lets the read go). The next read goes to
// another reader thread. The bytes of a read of at most 1 MiB that hung are known to
// hang: a later read that reaches them fails at once rather than hang again. Once too
// many reads hang at once, further reads fail at once rather than pile up threads.
//
// Reads on two threads at once each get a reader thread of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Volume.h"

namespace brevinor {

// The limit a device's reads get when none is chosen.
inline constexpr std::chrono::seconds kDefaultReadTimeout{30};
// Reads left hanging at once before further reads fail without being tried.
inline constexpr int kMostHangingReads = 16;
// A read that hung marks its bytes as hanging when it is no longer than this.
inline constexpr std::size_t kMostHangingBytes = 1 << 20;

// "the read did not finish within {n} s: given up"
std::string ReadTimedOutText(std::chrono::milliseconds limit);

class TimedReadVolume final : public VolumeReader {
public:
    TimedReadVolume(std::shared_ptr<VolumeReader> base, std::chrono::milliseconds limit);
    ~TimedReadVolume() override;
    TimedReadVolume(const TimedReadVolume&) = delete;
    TimedReadVolume& operator=(const TimedReadVolume&) = delete;

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        return ReadAtWithReason(offset, buffer).bytesRead;
    }
    ReadOutcome ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) override;
    std::uint64_t Size() const override { return size_; }
    bool SupportsConcurrentReads() const override { return concurrent_; }
    void AppendKnownUnreadable(std::uint64_t offset, std::uint64_t length, std::vector<ByteRange>& out) const override {
        base_->AppendKnownUnreadable(offset, length, out);
    }

    // Reads given up on so far.
    std::uint64_t AbandonedReads() const;

    struct Worker;  // one reader thread and what it shares with the caller

private:
    std::shared_ptr<Worker> TakeWorker();

    std::shared_ptr<VolumeReader> base_;
    std::chrono::milliseconds limit_;
    std::uint64_t size_;
    bool concurrent_;
    mutable std::mutex mutex_;  // guards what follows
    std::vector<std::shared_ptr<Worker>> idle_;
    std::vector<std::shared_ptr<Worker>> abandoned_;
    std::vector<ByteRange> hanging_;  // bytes known to hang
    std::uint64_t abandonedReads_ = 0;
};

// The volume whose reads get at most limit each (a limit of 0 leaves the volume as it is).
std::unique_ptr<VolumeReader> WithReadTimeout(std::unique_ptr<VolumeReader> volume, std::chrono::milliseconds limit);

// Whether path names a block device (a disk, not an image file), whose reads get the
// default limit.
bool IsBlockDevice(const std::string& path);

}  // namespace brevinor
