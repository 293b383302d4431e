// A read that hangs is given up on after the limit and counts as unreadable; the caller's
// buffer is never written after that; reads elsewhere go on; hanging reads do not pile up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/TimedReadVolume.h"

namespace brevinor {
namespace {

using namespace std::chrono_literals;

// Bytes [0, 1 MiB) of 0x5A, except that a read reaching [hangFrom, hangTo) waits until
// released, then writes 0xAB into every byte it was given.
class HangingVolume final : public VolumeReader {
public:
    HangingVolume(std::uint64_t hangFrom, std::uint64_t hangTo) : hangFrom_(hangFrom), hangTo_(hangTo) {}

    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        if (offset < hangTo_ && hangFrom_ < offset + buffer.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++hanging_;
            ++started_;
            released_.wait_for(lock, 20s, [this] { return release_; });
            --hanging_;
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xAB});
            return buffer.size();
        }
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0x5A});
        return buffer.size();
    }
    std::uint64_t Size() const override { return 1 << 20; }

    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    int Hanging() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hanging_;
    }
    // Reads that ever reached the hanging range.
    int Started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

private:
    std::uint64_t hangFrom_, hangTo_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    int hanging_ = 0;
    int started_ = 0;
};

TEST(TimedReadVolume, AHangingReadIsGivenUpOnAfterTheLimitAndNeverWritesTheCallersBuffer) {
    auto base = std::make_shared<HangingVolume>(4096, 8192);
    TimedReadVolume volume(base, 200ms);

    std::vector<std::uint8_t> buffer(4096, 0x11);
    const auto start = std::chrono::steady_clock::now();
    const ReadOutcome hung = volume.ReadAtWithReason(4096, MutableByteView(buffer));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(hung.bytesRead, 0u);
    EXPECT_EQ(hung.errorCode, ETIMEDOUT);
    EXPECT_EQ(hung.errorText, "the read did not finish within 0.2 s: given up");
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(volume.AbandonedReads(), 1u);

    // A read that reaches the bytes that hung fails at once.
    std::vector<std::uint8_t> other(8192, 0x11);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(volume.ReadAtWithReason(0, MutableByteView(other)).errorText, "not tried: a read of these bytes hung before");
    EXPECT_LT(std::chrono::steady_clock::now() - again, 100ms);

    // The next read, elsewhere, is served while the first still hangs.
    EXPECT_EQ(volume.ReadAt(65536, MutableByteView(other)), other.size());
    EXPECT_EQ(other, std::vector<std::uint8_t>(8192, 0x5A));

    // Once the hung read comes back, its bytes go to its own thread's buffer only.
    base->Release();
    for (int i = 0; i < 100 && base->Hanging() != 0; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(4096, 0x11));
}

TEST(TimedReadVolume, ReadsThatHangDoNotPileUpThreads) {
    auto base = std::make_shared<HangingVolume>(0, 1 << 20);
    {
        TimedReadVolume volume(base, 10ms);
        std::vector<std::uint8_t> buffer(512);
        for (int i = 0; i < kMostHangingReads; ++i) EXPECT_EQ(volume.ReadAt(i * 4096, MutableByteView(buffer)), 0u);
        const ReadOutcome refused = volume.ReadAtWithReason(1 << 19, MutableByteView(buffer));
        EXPECT_EQ(refused.bytesRead, 0u);
        EXPECT_EQ(refused.errorText, "not tried: 16 reads of the disk hang already");
        // A loaded machine may start the reader threads late: wait for them, then check
        // that the refused read never reached the disk.
        for (int i = 0; i < 100 && base->Started() < kMostHangingReads; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(base->Started(), kMostHangingReads);
        EXPECT_EQ(base->Hanging(), kMostHangingReads);
    }
    // The reader is gone and its threads still hang: releasing them ends them cleanly.
    base->Release();
    for (int i = 0; i < 100 && base->Hanging() != 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(base->Hanging(), 0);
}

}  // namespace
}  // namespace brevinor
