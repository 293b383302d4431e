#include "platform/TimedReadVolume.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace brevinor {

struct TimedReadVolume::Worker {
    explicit Worker(std::shared_ptr<VolumeReader> reader) : base(std::move(reader)) {}

    std::shared_ptr<VolumeReader> base;
    std::mutex mutex;  // guards what follows
    std::condition_variable changed;
    bool hasJob = false;
    bool done = false;
    bool quit = false;  // given up on, or the reader is gone: end after the read in hand
    std::uint64_t offset = 0;
    std::size_t size = 0;
    std::vector<std::uint8_t> bytes;  // the thread's own buffer
    ReadOutcome outcome;
};

namespace {

void RunWorker(const std::shared_ptr<TimedReadVolume::Worker>& w) {
    std::unique_lock<std::mutex> lock(w->mutex);
    for (;;) {
        w->changed.wait(lock, [&] { return w->hasJob || w->quit; });
        if (!w->hasJob) return;
        w->hasJob = false;
        const std::uint64_t offset = w->offset;
        const std::size_t size = w->size;
        lock.unlock();
        if (w->bytes.size() < size) w->bytes.resize(size);
        ReadOutcome outcome = w->base->ReadAtWithReason(offset, MutableByteView(w->bytes.data(), size));
        outcome.bytesRead = std::min(outcome.bytesRead, size);
        lock.lock();
        w->outcome = std::move(outcome);
        w->done = true;
        w->changed.notify_all();
        if (w->quit) return;
    }
}

}  // namespace

std::string ReadTimedOutText(std::chrono::milliseconds limit) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limit.count()) / 1000.0);
    return std::string("the read did not finish within ") + seconds + " s: given up";
}

TimedReadVolume::TimedReadVolume(std::shared_ptr<VolumeReader> base, std::chrono::milliseconds limit)
    : base_(std::move(base)), limit_(limit), size_(base_->Size()), concurrent_(base_->SupportsConcurrentReads()) {}

TimedReadVolume::~TimedReadVolume() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Worker>& w : idle_) {
        std::lock_guard<std::mutex> workerLock(w->mutex);
        w->quit = true;
        w->changed.notify_all();
    }
}

std::uint64_t TimedReadVolume::AbandonedReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return abandonedReads_;
}

std::shared_ptr<TimedReadVolume::Worker> TimedReadVolume::TakeWorker() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(abandoned_, [](const std::shared_ptr<Worker>& w) {
        std::lock_guard<std::mutex> workerLock(w->mutex);
        return w->done;
    });
    if (static_cast<int>(abandoned_.size()) >= kMostHangingReads) return nullptr;
    if (!idle_.empty()) {
        std::shared_ptr<Worker> w = std::move(idle_.back());
        idle_.pop_back();
        return w;
    }
    auto w = std::make_shared<Worker>(base_);
    std::thread([w] { RunWorker(w); }).detach();
    return w;
}

ReadOutcome TimedReadVolume::ReadAtWithReason(std::uint64_t offset, MutableByteView buffer) {
    if (buffer.empty()) return {};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const ByteRange& r : hanging_) {
            if (offset < r.offset + r.length && r.offset < offset + buffer.size()) {
                return {0, ETIMEDOUT, "not tried: a read of these bytes hung before"};
            }
        }
    }
    const std::shared_ptr<Worker> w = TakeWorker();
    if (!w) {
        return {0, ETIMEDOUT,
                "not tried: " + std::to_string(kMostHangingReads) + " reads of the disk hang already"};
    }
    ReadOutcome outcome;
    {
        std::unique_lock<std::mutex> lock(w->mutex);
        w->offset = offset;
        w->size = buffer.size();
        w->done = false;
        w->hasJob = true;
        w->changed.notify_all();
        if (!w->changed.wait_for(lock, limit_, [&] { return w->done; })) {
            // Given up: the thread ends once its read returns; its buffer goes with it.
            w->quit = true;
            lock.unlock();
            std::lock_guard<std::mutex> guard(mutex_);
            ++abandonedReads_;
            abandoned_.push_back(w);
            if (buffer.size() <= kMostHangingBytes && hanging_.size() < 4096) hanging_.push_back({offset, buffer.size()});
            return {0, ETIMEDOUT, ReadTimedOutText(limit_)};
        }
        outcome = std::move(w->outcome);
        std::memcpy(buffer.data(), w->bytes.data(), outcome.bytesRead);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    idle_.push_back(w);
    return outcome;
}

std::unique_ptr<VolumeReader> WithReadTimeout(std::unique_ptr<VolumeReader> volume, std::chrono::milliseconds limit) {
    if (!volume || limit.count() <= 0) return volume;
    return std::make_unique<TimedReadVolume>(std::shared_ptr<VolumeReader>(std::move(volume)), limit);
}

bool IsBlockDevice(const std::string& path) {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::block;
}

}  // namespace brevinor
