// The command-line tool's Reporter: log lines go to stderr when verbose, boxes never
// wait, and progress can be shown as one self-rewriting line on stderr when it is a
// terminal. A command's error comes from the value its call returned, never from a log line.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/Progress.h"
#include "app/OpeningReport.h"
#include "app/WindowReporter.h"
#include "platform/Terminal.h"
#include "volume/VolumeOpening.h"

namespace brevinor::cli {

class CliReporter final : public WindowReporter {
public:
    explicit CliReporter(bool verbose) : verbose_(verbose) {}

    void Log(std::string_view message, LogColour colour) override {
        if (!verbose_) return;
        ClearProgress();
        std::fprintf(stderr, "%s%.*s\n", Tag(colour), static_cast<int>(message.size()), message.data());
    }
    void ShowBox(BoxKind, std::string_view, std::string_view) override {}

    // From now on, SetProgress draws a progress line in noun ("records") on stderr when
    // stderr is a terminal and the work has run for more than a second.
    void ShowProgressOnTerminal(std::string noun) {
        progressNoun_ = std::move(noun);
        progress_ = std::make_unique<ProgressLine>(stderr, IsTerminal(stderr), TerminalColumns(stderr),
                                                   ProgressLine::Clock::now());
    }
    void SetProgress(std::uint64_t done, std::uint64_t total) override {
        if (!progress_) return;
        const ProgressMeasure measure{done, total, progressNoun_};
        progress_->Update({&measure, 1}, ProgressLine::Clock::now());
    }
    // Blanks the progress line, before other text goes to the terminal.
    void ClearProgress() {
        if (progress_) progress_->Clear();
    }

private:
    static const char* Tag(LogColour colour) {
        switch (colour) {
            case LogColour::Red: return "error: ";
            case LogColour::Maroon: return "warning: ";
            case LogColour::Blue: return "debug: ";
            default: return "";
        }
    }
    bool verbose_;
    std::string progressNoun_;
    std::unique_ptr<ProgressLine> progress_;
};

// Prints "brevinor-cli: {message}" on stderr: the one line a failed command ends with.
inline void PrintError(const std::string& message) { std::fprintf(stderr, "brevinor-cli: %s\n", message.c_str()); }

// The opening phase of every command, on the volume its argument opened: logs the first
// line and reads the volume's geometry. On failure prints the one error line (for a volume
// that did not open, its reason in plain words: what failed first) and gives nothing.
inline std::optional<OpenedVolume> OpenForCommand(VolumeSource& source, CliReporter& reporter) {
    reporter.Log(GatheringMessage(source.driveText), LogColour::Black);
    OpenOutcome outcome = app::OpenAndReport(source, reporter);
    if (!outcome.opened) {
        reporter.ClearProgress();
        PrintError(outcome.failure->message);
        return std::nullopt;
    }
    return std::move(outcome.opened);
}

}  // namespace brevinor::cli
