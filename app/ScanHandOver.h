// The hand-over between a scan that runs on a worker thread and the window's thread.
//
// The worker gives it to the core as its Reporter and adds the listed rows; everything
// the core reports (log lines, boxes, drive labels, status texts, progress) and the rows,
// in batches, wait here as events, in the order they happened, until the window's thread
// takes them. wake is called (on the worker) when events start to wait, once until the
// next Take, so the window can be told without being called for every line.
//
// A box waits for the window: the worker stops in ShowBox until the window has shown it
// (BoxAnswered), or until a stop is asked for. RequestStop asks through StopToken, which
// the worker hands to the scan: the walk ends at its next repaint point and says so in
// its outcome.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/ConditionStyle.h"
#include "app/WindowReporter.h"
#include "scan/MftScanner.h"

namespace brevinor::app {

struct ScanEvent {
    enum class Kind { Log, Box, DriveLabel, Status, Progress, ResetRows, Rows, Pump } kind = Kind::Log;
    std::string text;
    std::string caption;                      // Box
    LogColour colour = LogColour::Black;      // Log
    BoxKind box = BoxKind::Information;       // Box
    DriveLabel label = DriveLabel::Name;      // DriveLabel
    std::uint64_t done = 0, total = 0;        // Progress
    std::vector<FoundFile> files;             // Rows
};

class ScanHandOver final : public WindowReporter {
public:
    // Rows are handed over in batches of this many, and at every Pump.
    static constexpr std::size_t kRowBatch = 8192;

    using DumpWriter = std::function<std::size_t(std::string_view fileName, ByteView bytes)>;
    ScanHandOver(bool debugMode, std::function<void()> wake, DumpWriter writeDump);

    // ---- The worker's side --------------------------------------------------------
    void Log(std::string_view message, LogColour colour) override;
    void ShowBox(BoxKind kind, std::string_view caption, std::string_view text) override;
    void SetDriveLabel(DriveLabel label, std::string_view text) override;
    void SetStatus(std::string_view text) override;
    void SetProgress(std::uint64_t done, std::uint64_t total) override;
    void Pump() override;
    bool DebugMode() const override { return debugMode_; }
    std::size_t WriteDump(std::string_view fileName, ByteView bytes) override;

    void ResetRows();
    void AddRow(const FoundFile& file);
    // The last rows handed over; Finished() is true from here on.
    void Finish();

    // ---- The window's side --------------------------------------------------------
    std::vector<ScanEvent> Take();
    // The box event taken last has been shown and closed.
    void BoxAnswered();
    void RequestStop();
    // What the worker hands to the scan: stopped by RequestStop.
    std::stop_token StopToken() const { return stop_.get_token(); }
    // Gives a batch of rows back once the window has taken them in: the worker fills the
    // next batch over it, reusing its memory rather than allocating anew.
    void ReturnBatch(std::vector<FoundFile>&& files);
    bool StopRequested() const { return stop_.stop_requested(); }
    bool Finished() const { return finished_.load(); }

private:
    void Push(ScanEvent event);
    void HandOverRows();

    const bool debugMode_;
    const std::function<void()> wake_;
    const DumpWriter writeDump_;

    // The worker's own batch, handed over whole: its first filled_ files are this batch's
    // (those past them are a returned batch's, kept for their memory).
    std::vector<FoundFile> files_;
    std::size_t filled_ = 0;

    std::mutex mutex_;
    std::condition_variable answered_;
    std::vector<ScanEvent> events_;
    std::vector<FoundFile> spare_;  // a batch given back, for the worker's next one
    bool woken_ = false;
    std::uint64_t boxesShown_ = 0, boxesAnswered_ = 0;
    std::stop_source stop_;
    std::atomic<bool> finished_{false};
};

}  // namespace brevinor::app
