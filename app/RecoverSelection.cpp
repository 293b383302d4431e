#include "app/RecoverSelection.h"

#include <memory>

#include "app/OpenErrorText.h"
#include "app/RecoveryReport.h"
#include "recovery/BatchRecovery.h"
#include "recovery/Recovery.h"

namespace brevinor::app {
namespace {

// Says each file's steps, progress and outcome in the window's log; the batch ends with
// one summary box, not a box per file.
class WindowListener final : public BatchListener {
public:
    explicit WindowListener(WindowReporter& reporter) : reporter_(reporter), log_(reporter) {}
    void Starting(std::size_t index, std::size_t count) override {
        reporter_.SetStatus("Recovering File " + std::to_string(index + 1) + " out of " + std::to_string(count));
        reporter_.SetProgress(index, count);
    }
    void RecordRecovered(std::uint64_t location, const RecoveryTrace& trace,
                         const Result<RecoveredFile>& file) override {
        log_.Log(AttemptingRecoveryMessage(location), LogColour::Black);
        ReportRecovery(location, trace, file, log_);
        wrote_ = false;
    }
    void Written(const std::string& path, const RecoveredWrite& write) override {
        ReportRecoveredWrite(path, write, log_);
        wrote_ = true;
    }
    void Finished(const FileOutcome& outcome) override {
        if (outcome.state == Completeness::Failed) {
            // The steps' own lines said why, but for a folder that could not be made or a
            // name that could not be found.
            if (outcome.failedAt == FileOutcome::Step::Folder) reporter_.Log("Error : " + outcome.reason, LogColour::Red);
            if (outcome.failedAt == FileOutcome::Step::Write && !wrote_) reporter_.Log(outcome.reason, LogColour::Red);
            return;
        }
        if (!outcome.condition.empty()) reporter_.Log("Warning : " + outcome.condition, LogColour::Maroon);
        reporter_.Pump();
    }

private:
    WindowReporter& reporter_;
    BoxlessReporter log_;
    bool wrote_ = false;
};

void ReportRefusal(const std::string& outputDir, WindowReporter& reporter) {
    const std::string what = "The recovered files cannot be saved on the scanned volume itself :";
    reporter.Log("Error : " + what + " " + outputDir, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", what + "\r\n" + outputDir + "\r\nPlease choose a folder on another drive.");
}

}  // namespace

std::string SelectionSummaryText(const SelectionSummary& summary) {
    return BatchSummaryText(summary.recovered, summary.incomplete, summary.failed);
}

SelectionSummary RecoverSelection(const std::string& driveText, const VolumeGeometry& geometry,
                                  const std::vector<SelectedFile>& files, const std::string& outputDir,
                                  WindowReporter& reporter) {
    SelectionSummary summary;
    // Refused before the volume is even opened; the batch checks again itself.
    if (OutputFolderOnVolume(outputDir, driveText)) {
        ReportRefusal(outputDir, reporter);
        summary.refused = true;
        return summary;
    }

    OpenVolumeResult open = OpenVolumeExplained(driveText, reporter, "\r\n");
    if (!open.volume) {
        summary.failed = files.size();
        return summary;
    }
    reporter.Log("Drive " + driveText + "\\ Successfully Opened", LogColour::Green);
    std::vector<BatchFile> batchFiles;
    batchFiles.reserve(files.size());
    for (const SelectedFile& selected : files) {
        batchFiles.push_back({selected.location, "", selected.details.folder, selected.details.folderComplete,
                              ConditionShortcoming(selected.details.condition)});
    }
    WindowListener listener(reporter);
    BatchOptions options;
    options.keepFixedUpRecords = reporter.DebugMode();
    const BatchOutcome batch = RecoverBatch(*open.volume, geometry, driveText, batchFiles, outputDir, options, listener);
    if (batch.refusal) {
        if (batch.refusal->kind == BatchRefusal::Kind::OnScannedVolume) {
            ReportRefusal(outputDir, reporter);
            summary.refused = true;
        } else {
            reporter.Log("Error : The folder " + outputDir + " cannot be used : " + batch.refusal->reason, LogColour::Red);
            summary.failed = files.size();
        }
        return summary;
    }
    reporter.SetProgress(files.size(), files.size());
    summary.recovered = batch.Count(Completeness::Complete);
    summary.incomplete = batch.Count(Completeness::Incomplete);
    summary.failed = batch.Count(Completeness::Failed);
    if (batch.flushError) {
        reporter.Log("Error : The recovered files in " + outputDir + " could not be flushed to the disk : " + *batch.flushError,
                     LogColour::Red);
        summary.failed += summary.recovered + summary.incomplete;
        summary.recovered = summary.incomplete = 0;
    }
    return summary;
}

void ReportSelectionSummary(const SelectionSummary& summary, WindowReporter& reporter) {
    if (summary.refused) return;
    const std::string text = SelectionSummaryText(summary);
    const bool whole = summary.incomplete == 0 && summary.failed == 0;
    reporter.Log(text, whole ? LogColour::Green : LogColour::Maroon);
    if (whole) {
        reporter.ShowBox(BoxKind::Information, "", text);
    } else {
        reporter.ShowBox(BoxKind::Warning, "Warning", text);
    }
}

}  // namespace brevinor::app
