// A recovery as the window's log and boxes tell it (and the command-line tool's -v lines),
// made from the values the core returns: the record's recovery (recovery/Recovery.h) and
// the write of its data (recovery/RecoveredFileWriter.h).
#pragma once

#include <cstdint>
#include <string>

#include "app/WindowReporter.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"

namespace brevinor::app {

// Tells each step of the recovery of the record at location in the order it went: a step
// that ended it in red and in an error box, a fallback (no dates, no name, bytes the data
// runs do not describe) in maroon and in a warning box, a torn block with its box; in
// debug mode the fixed-up record is dumped to "filerecord_fixedup.txt" (when the trace
// kept it).
void ReportRecovery(std::uint64_t location, const RecoveryTrace& trace, const Result<RecoveredFile>& file,
                    WindowReporter& reporter);

// Tells what the write of a recovered file to path came to: on success "Recovered File
// Written : {file} ({n} Bytes)" (blue; {file} is the path without its folder), then "File
// Recovered" (green) when the file is complete, or a maroon warning for each shortcoming
// when it is not; on failure "Unable to write the recovered file {path} : {reason}" in red
// and in an error box.
void ReportRecoveredWrite(const std::string& path, const RecoveredWrite& write, WindowReporter& reporter);

// Passes everything on to another reporter but the boxes: a batch ends with its caller's
// summary, not a box per file.
class BoxlessReporter final : public WindowReporter {
public:
    explicit BoxlessReporter(WindowReporter& to) : to_(to) {}
    void Log(std::string_view message, LogColour colour) override { to_.Log(message, colour); }
    void ShowBox(BoxKind, std::string_view, std::string_view) override {}
    void SetDriveLabel(DriveLabel label, std::string_view text) override { to_.SetDriveLabel(label, text); }
    void SetStatus(std::string_view text) override { to_.SetStatus(text); }
    void SetProgress(std::uint64_t done, std::uint64_t total) override { to_.SetProgress(done, total); }
    void Pump() override { to_.Pump(); }
    bool DebugMode() const override { return to_.DebugMode(); }
    std::size_t WriteDump(std::string_view fileName, ByteView bytes) override { return to_.WriteDump(fileName, bytes); }

private:
    WindowReporter& to_;
};

}  // namespace brevinor::app
