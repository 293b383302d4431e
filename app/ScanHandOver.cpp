/*
 * Every report from the worker becomes a ScanEvent on one mutex-guarded queue, and Take hands the
 * whole queue to the window's thread. Rows gather in the worker's own batch without the lock. The
 * batch goes over as one Rows event when it is full, and also at Pump, ShowBox and Finish;
 * ReturnBatch puts a taken batch aside in spare_ for reuse. woken_ makes wake fire only on the
 * first push after a Take. A box blocks the worker until the window's answers reach the box's
 * ticket or a stop is asked for.
 */
#include "app/ScanHandOver.h"

#include <utility>

namespace brevinor::app {

ScanHandOver::ScanHandOver(bool debugMode, std::function<void()> wake, DumpWriter writeDump)
    : debugMode_(debugMode), wake_(std::move(wake)), writeDump_(std::move(writeDump)) {}

void ScanHandOver::Push(ScanEvent event) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        wake = !woken_;
        woken_ = true;
    }
    // wake is called after the lock is released, so a wake that takes the events straight away can
    // lock the mutex itself.
    if (wake && wake_) wake_();
}

void ScanHandOver::Log(std::string_view message, LogColour colour) {
    ScanEvent event;
    event.kind = ScanEvent::Kind::Log;
    event.text = message;
    event.colour = colour;
    Push(std::move(event));
}

void ScanHandOver::ShowBox(BoxKind kind, std::string_view caption, std::string_view text) {
    // After a stop no box waits: the scan ends at its next repaint point.
    if (StopRequested()) return;
    // The rows listed so far come first, as they would in the window.
    HandOverRows();
    ScanEvent event;
    event.kind = ScanEvent::Kind::Box;
    event.box = kind;
    event.caption = caption;
    event.text = text;
    std::uint64_t ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        // Tickets count boxes from 1, and each BoxAnswered adds one answer, so the second box
        // waits until two answers have come in.
        ticket = ++boxesShown_;
    }
    Push(std::move(event));
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [&] { return boxesAnswered_ >= ticket || stop_.stop_requested(); });
}

void ScanHandOver::SetDriveLabel(DriveLabel label, std::string_view text) {
    ScanEvent event;
    event.kind = ScanEvent::Kind::DriveLabel;
    event.label = label;
    event.text = text;
    Push(std::move(event));
}

void ScanHandOver::SetStatus(std::string_view text) {
    ScanEvent event;
    event.kind = ScanEvent::Kind::Status;
    event.text = text;
    Push(std::move(event));
}

void ScanHandOver::SetProgress(std::uint64_t done, std::uint64_t total) {
    ScanEvent event;
    event.kind = ScanEvent::Kind::Progress;
    event.done = done;
    event.total = total;
    Push(std::move(event));
}

void ScanHandOver::Pump() {
    HandOverRows();
    ScanEvent event;
    event.kind = ScanEvent::Kind::Pump;
    Push(std::move(event));
}

std::size_t ScanHandOver::WriteDump(std::string_view fileName, ByteView bytes) {
    return writeDump_ ? writeDump_(fileName, bytes) : 0;
}

void ScanHandOver::ResetRows() {
    // Rows filled but not yet handed over are dropped; the vector keeps them only for their
    // memory.
    filled_ = 0;
    ScanEvent event;
    event.kind = ScanEvent::Kind::ResetRows;
    Push(std::move(event));
}

void ScanHandOver::AddRow(const FoundFile& file) {
    if (files_.empty()) {
        {
            const std::lock_guard lock(mutex_);
            // A fresh batch starts from the spare the window gave back, or from an empty vector
            // when no spare is waiting.
            files_ = std::exchange(spare_, {});
        }
        if (files_.capacity() < kRowBatch) files_.reserve(kRowBatch);
    }
    if (filled_ < files_.size()) {
        files_[filled_] = file;  // the strings keep their memory where it is large enough
    } else {
        files_.push_back(file);
    }
    ++filled_;
    if (filled_ >= kRowBatch) HandOverRows();
}

void ScanHandOver::HandOverRows() {
    if (filled_ == 0) return;
    // Cuts off the rows left over from a reused batch: a returned batch of 8192 rows refilled with
    // 100 before a Pump goes over with 100 rows.
    files_.resize(filled_);
    filled_ = 0;
    ScanEvent event;
    event.kind = ScanEvent::Kind::Rows;
    event.files = std::exchange(files_, {});
    Push(std::move(event));
}

void ScanHandOver::ReturnBatch(std::vector<FoundFile>&& files) {
    const std::lock_guard lock(mutex_);
    // Only one batch is kept aside; when one is already waiting, files stays with the caller.
    if (spare_.empty()) spare_ = std::move(files);
}

void ScanHandOver::Finish() {
    HandOverRows();
    finished_.store(true);
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        wake = !woken_;
        woken_ = true;
    }
    // The wake comes without an event, so the window still learns that Finished() is now true.
    if (wake && wake_) wake_();
}

std::vector<ScanEvent> ScanHandOver::Take() {
    const std::lock_guard lock(mutex_);
    woken_ = false;
    return std::exchange(events_, {});
}

void ScanHandOver::BoxAnswered() {
    {
        const std::lock_guard lock(mutex_);
        ++boxesAnswered_;
    }
    answered_.notify_all();
}

void ScanHandOver::RequestStop() {
    {
        const std::lock_guard lock(mutex_);
        // The stop is requested under the mutex so that a ShowBox caught between checking its
        // condition and going to sleep cannot miss the notification.
        stop_.request_stop();
    }
    answered_.notify_all();
}

}  // namespace brevinor::app
