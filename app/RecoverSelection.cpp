/*
 * Recovers the grid rows the user selected into one folder and sums up the outcome.
 * RecoverSelection first refuses a folder on the scanned volume and opens the volume. It then
 * orders the files: the volume's own rows first, then each snapshot's rows by ascending snapshot
 * number. RecoverBatch runs once for the own rows and once per snapshot, all feeding one
 * WindowListener, so status, progress and the work line count over the whole selection. AddBatch
 * folds each batch into a SelectionSummary and ends the run on a refusal or a stop.
 * ReportSelectionSummary or SelectionSummaryBoxText then turn the summary into the closing log
 * line and box.
 */
#include "app/RecoverSelection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/DriveEntryText.h"
#include "app/OpenErrorText.h"
#include "app/RecoveryReport.h"
#include "app/SnapshotRows.h"
#include "platform/VolumeSelection.h"
#include "recovery/BatchRecovery.h"
#include "recovery/Recovery.h"
#include "scan/DeepScan.h"

namespace brevinor::app {
namespace {

// Says each file's steps, progress and outcome in the window's log; the batch ends with
// one summary box, not a box per file.
class WindowListener final : public BatchListener {
public:
    // The total is summed once over every file of every batch, so the byte share in the work line
    // spans the whole selection.
    WindowListener(WindowReporter& reporter, const std::vector<SelectedFile>& files) : reporter_(reporter), log_(reporter), files_(files) {
        for (const SelectedFile& file : files) totalBytes_ += file.size;
    }
    // The batch that follows starts at files' row first: its indexes count from there.
    void SetFirst(std::size_t first) { first_ = first; }
    // batchIndex counts within the current batch; first_ shifts it to the whole list. For example,
    // first_ 7 and batchIndex 2 show "Recovering File 10 out of N".
    void Starting(std::size_t batchIndex, std::size_t) override {
        const std::size_t index = first_ + batchIndex;
        const std::size_t count = files_.size();
        reporter_.SetStatus("Recovering File " + std::to_string(index + 1) + " out of " + std::to_string(count));
        reporter_.SetProgress(index, count);
        // The work line at most every tenth of a second: a batch of small files would
        // otherwise spend its time redrawing it.
        const auto now = std::chrono::steady_clock::now();
        // Index 0 is always shown, so the work line appears at once whatever shown_ holds.
        if (index == 0 || now - shown_ >= std::chrono::milliseconds(100)) {
            shown_ = now;
            const std::chrono::duration<double> elapsed = now - start_;
            reporter_.SetDriveLabel(DriveLabel::Work, RecoveryProgressText(index, count, doneBytes_, totalBytes_, elapsed.count()));
        }
        // The file's size is added after the line is drawn, so the line counts only the files
        // before this one as done; the first file shows 0 bytes done.
        if (index < files_.size()) doneBytes_ += files_[index].size;
    }
    void RecordRecovered(std::uint64_t location, const RecoveryTrace& trace,
                         const Result<RecoveredFile>& file) override {
        log_.Log(AttemptingRecoveryMessage(location), LogColour::Black);
        ReportRecovery(location, trace, file, log_);
        // Reset for each file, so that Finished can tell whether Written already logged this
        // file's write.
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
            // A write failure is logged here only when no Written line has spoken for this file.
            if (outcome.failedAt == FileOutcome::Step::Write && !wrote_) reporter_.Log(outcome.reason, LogColour::Red);
            return;
        }
        if (!outcome.condition.empty()) reporter_.Log("Warning : " + outcome.condition, LogColour::Maroon);
        // Gives the window a turn between files, for repaints and a click that stops the recovery.
        reporter_.Pump();
    }

private:
    WindowReporter& reporter_;
    // The per-file reports go through log_, which wraps the same reporter.
    BoxlessReporter log_;
    const std::vector<SelectedFile>& files_;
    std::uint64_t totalBytes_ = 0, doneBytes_ = 0;
    // Elapsed time counts from the listener's construction, which RecoverSelection does after the
    // volume is open.
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
    std::size_t first_ = 0;
    bool wrote_ = false;
};

// "45 s", "3 min", "2 h 10 min".
std::string DurationText(double seconds) {
    // Seconds are rounded to the nearest whole, and minutes to the nearest minute. For example,
    // 59.6 s gives 60, then (60+30)/60 = 1 → "1 min"; 3599.7 s gives 3600, then 3630/60 = 60 → "1
    // h 0 min".
    const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
    if (whole < 60) return std::to_string(whole) + " s";
    const std::uint64_t minutes = (whole + 30) / 60;
    if (minutes < 60) return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

// Used both before the volume is opened and when a batch refuses the folder itself; it logs the
// error and also shows a box.
void ReportRefusal(const std::string& outputDir, WindowReporter& reporter) {
    const std::string what = "The recovered files cannot be saved on the scanned volume itself :";
    reporter.Log("Error : " + what + " " + outputDir, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", what + "\r\n" + outputDir + "\r\nPlease choose a folder on another drive.");
}

}  // namespace

std::string SelectionSummaryText(const SelectionSummary& summary) {
    return BatchSummaryText(summary.recovered, summary.incomplete, summary.failed);
}

std::string RecoveryProgressText(std::size_t index, std::size_t count, std::uint64_t doneBytes,
                                 std::uint64_t totalBytes, double elapsedSeconds) {
    // index is 0-based and shown as index + 1.
    std::string text = "File " + std::to_string(index + 1) + " of " + std::to_string(count) + " \xC2\xB7 " +
                       ShortSizeText(doneBytes) + " of " + ShortSizeText(totalBytes);
    // The time left once a second's work tells the pace, from bytes (or files, when the
    // files are all empty).
    if (elapsedSeconds >= 1.0) {
        // The fraction done comes from bytes, or from the file count when every file is empty. The
        // time left is elapsed × (1 − done) / done: 4 s elapsed at 0.25 done gives 4 × 0.75 / 0.25
        // = 12 s. The first file, with 0 done, shows no estimate.
        const double done = totalBytes != 0 ? static_cast<double>(doneBytes) / static_cast<double>(totalBytes)
                                            : static_cast<double>(index) / static_cast<double>(count);
        if (done > 0.0) text += " \xC2\xB7 " + DurationText(elapsedSeconds * (1.0 - done) / done) + " left";
    }
    return text;
}

std::string RecoverButtonCaption(std::size_t selectedRows) {
    // Both 0 and 1 selected rows get the singular caption.
    if (selectedRows <= 1) return "  Recover the Selected File";
    return "  Recover the " + std::to_string(selectedRows) + " Selected Files";
}

namespace {

// Adds a batch's outcome to the summary; false when the recovery is to end (stopped, or
// the folder cannot be used).
bool AddBatch(const BatchOutcome& batch, std::size_t before, std::size_t count, const std::string& outputDir,
              WindowReporter& reporter, SelectionSummary& summary) {
    // A folder on the scanned volume sets refused, which keeps ReportSelectionSummary silent after
    // its own box. Any other refusal counts every file of this batch as failed.
    if (batch.refusal) {
        if (batch.refusal->kind == BatchRefusal::Kind::OnScannedVolume) {
            ReportRefusal(outputDir, reporter);
            summary.refused = true;
        } else {
            reporter.Log("Error : The folder " + outputDir + " cannot be used : " + batch.refusal->reason, LogColour::Red);
            summary.failed += count;
        }
        return false;
    }
    for (const FileOutcome& outcome : batch.files) {
        // Only the first kListedIncomplete paths are kept; the rest show in the box as "and N
        // more".
        if (outcome.state != Completeness::Incomplete || summary.incompletePaths.size() == kListedIncomplete) continue;
        summary.incompletePaths.push_back(outcome.path);
    }
    std::size_t recovered = batch.Count(Completeness::Complete);
    std::size_t incomplete = batch.Count(Completeness::Incomplete);
    summary.failed += batch.Count(Completeness::Failed);
    // Files that were written but could not be flushed are moved to failed. For example, 3
    // complete and 1 incomplete add 4 to failed and nothing to recovered or incomplete.
    if (batch.flushError) {
        reporter.Log("Error : The recovered files in " + outputDir + " could not be flushed to the disk : " + *batch.flushError,
                     LogColour::Red);
        summary.failed += recovered + incomplete;
        recovered = incomplete = 0;
    }
    summary.recovered += recovered;
    summary.incomplete += incomplete;
    // The batch's counts are added before stopping; stoppedAfter counts within the batch, and
    // before turns it into a count over the whole selection.
    if (batch.stoppedAfter) {
        summary.stoppedAfter = before + *batch.stoppedAfter;
        return false;
    }
    return true;
}

}  // namespace

SelectionSummary RecoverSelection(const std::string& driveText, const VolumeGeometry& geometry,
                                  const std::vector<SelectedFile>& selected, const std::string& outputDir,
                                  WindowReporter& reporter, std::stop_token stop,
                                  const ExtensionRecordMap* carvedExtensions) {
    SelectionSummary summary;
    summary.folder = outputDir;
    summary.selected = selected.size();
    // Refused before the volume is even opened; the batch checks again itself.
    if (OutputFolderOnVolume(outputDir, driveText)) {
        ReportRefusal(outputDir, reporter);
        summary.refused = true;
        return summary;
    }

    OpenVolumeResult open = OpenVolumeExplained(driveText, reporter, "\r\n");
    if (!open.volume) {
        // The volume could not be opened, so every selected file counts as failed;
        // OpenVolumeExplained has already said why.
        summary.failed = selected.size();
        return summary;
    }
    reporter.Log("Drive " + driveText + "\\ Successfully Opened", LogColour::Green);
    // The volume's own rows first, then each snapshot's, read from that snapshot: one batch
    // each, one count and one progress over them all.
    std::vector<SelectedFile> files;
    files.reserve(selected.size());
    // Own rows keep their grid order. Snapshot rows are grouped by ascending snapshot number,
    // keeping grid order within each group; the loop at the snapshot batches relies on each group
    // being contiguous.
    for (const SelectedFile& file : selected) {
        if (file.details.source != RowSource::Snapshot) files.push_back(file);
    }
    const std::size_t ownRows = files.size();
    std::vector<unsigned> snapshots;
    for (const SelectedFile& file : selected) {
        if (file.details.source == RowSource::Snapshot) snapshots.push_back(file.details.snapshot);
    }
    std::sort(snapshots.begin(), snapshots.end());
    // sort followed by unique leaves each snapshot number once, ascending.
    snapshots.erase(std::unique(snapshots.begin(), snapshots.end()), snapshots.end());
    for (const unsigned number : snapshots) {
        for (const SelectedFile& file : selected) {
            if (file.details.source == RowSource::Snapshot && file.details.snapshot == number) files.push_back(file);
        }
    }

    // The listener holds a reference to files, which lives to the end of this function.
    WindowListener listener(reporter, files);
    BatchOptions options;
    options.keepFixedUpRecords = reporter.DebugMode();
    options.notes = true;  // FILE.missing beside each incomplete file, as the command line writes
    options.stop = stop;
    options.carvedExtensions = carvedExtensions;
    // Each row becomes a BatchFile. A carved row gets a record size read at its location on the
    // volume given to the lambda; other rows get 0. Rows not from the recycle bin get an empty
    // name.
    const auto batchFile = [&](VolumeReader& volume, const SelectedFile& selectedFile) {
        const RowDetails& row = selectedFile.details;
        const bool carved = row.source == RowSource::Carved;
        // A recycle bin's file is written under the name it had before it went to the bin;
        // a snapshot's file is read as that snapshot keeps it.
        return BatchFile{selectedFile.location, "", row.folder, row.folderComplete, ConditionShortcoming(row.condition),
                         carved,
                         carved ? CarvedRecordSizeAt(volume, selectedFile.location, geometry.BytesPerFileRecord) : 0,
                         row.fromRecycleBin ? row.name : std::string(), row.live || row.source == RowSource::Snapshot,
                         row.streamName};
    };
    std::size_t done = 0;
    // The own rows go in one batch on the volume itself; the listener's first_ stays 0.
    if (ownRows != 0) {
        std::vector<BatchFile> batchFiles;
        batchFiles.reserve(ownRows);
        for (std::size_t i = 0; i < ownRows; ++i) batchFiles.push_back(batchFile(*open.volume, files[i]));
        const BatchOutcome batch = RecoverBatch(*open.volume, geometry, driveText, batchFiles, outputDir, options, listener);
        // On a stop or refusal the summary is returned as it stands, and no snapshot batch runs.
        if (!AddBatch(batch, done, ownRows, outputDir, reporter, summary)) return summary;
        done = ownRows;
    }
    if (done < files.size()) {
        // The shadow copies are looked up once. If that fails, every snapshot group gets an error
        // prefixed "snapshots: " and is logged and counted as failed below.
        Result<std::shared_ptr<ShadowCopies>> copies = ShadowCopiesOf(driveText, *open.volume);
        for (const unsigned number : snapshots) {
            std::size_t count = 0;
            while (done + count < files.size() && files[done + count].details.snapshot == number) ++count;
            Result<OpenedSnapshot> snapshot =
                copies ? OpenSnapshot(**copies, number) : Result<OpenedSnapshot>(Error::Plain("snapshots: " + copies.error().Message()));
            // A snapshot that cannot be opened fails only its own group; the next snapshot is
            // still tried.
            if (!snapshot) {
                reporter.Log("Error : " + snapshot.error().Message(), LogColour::Red);
                summary.failed += count;
                done += count;
                continue;
            }
            // The snapshot's time is taken from the first file of its group.
            reporter.Log("Drive " + driveText + "\\ " + SnapshotSourceText(number, files[done].details.snapshotTime) +
                             " Successfully Opened",
                         LogColour::Green);
            std::vector<BatchFile> batchFiles;
            batchFiles.reserve(count);
            for (std::size_t i = done; i < done + count; ++i) batchFiles.push_back(batchFile(*snapshot->volume, files[i]));
            // Set before the batch starts, so the listener's numbering continues from the files
            // already done.
            listener.SetFirst(done);
            // Each snapshot is read with its own volume and geometry, and under its own volume
            // name.
            const BatchOutcome batch = RecoverBatch(*snapshot->volume, snapshot->geometry, SnapshotVolumeName(driveText, number),
                                                    batchFiles, outputDir, options, listener);
            if (!AddBatch(batch, done, count, outputDir, reporter, summary)) return summary;
            done += count;
        }
    }
    // Progress is set to full once every batch has run.
    reporter.SetProgress(files.size(), files.size());
    return summary;
}

std::string SelectionSummaryBoxText(const SelectionSummary& summary) {
    // The lines follow in a fixed order: counts, stop, metadata-only files, folder, then the
    // incomplete list.
    std::string text = SelectionSummaryText(summary);
    if (summary.stoppedAfter) {
        text += "\r\nStopped after " + std::to_string(*summary.stoppedAfter) + " of " + std::to_string(summary.selected) +
                " files: the files written until then are kept.";
    }
    if (summary.metadataOnly != 0) {
        text += "\r\n" + std::to_string(summary.metadataOnly) +
                (summary.metadataOnly == 1 ? " file is" : " files are") +
                " named only by a folder index entry or the change journal: nothing of them could be recovered.";
    }
    if (!summary.folder.empty()) text += "\r\nSaved in : " + summary.folder;
    if (summary.incomplete != 0) {
        text += "\r\nIncomplete (a note NAME.missing beside each says which bytes are missing) :";
        for (const std::string& path : summary.incompletePaths) text += "\r\n    " + path;
        // For example, 12 incomplete files with 10 paths listed end with "and 2 more".
        if (summary.incomplete > summary.incompletePaths.size()) {
            text += "\r\n    and " + std::to_string(summary.incomplete - summary.incompletePaths.size()) + " more";
        }
    }
    return text;
}

void ReportSelectionSummary(const SelectionSummary& summary, WindowReporter& reporter) {
    // A refused folder already had its box from ReportRefusal.
    if (summary.refused) return;
    const std::string text = SelectionSummaryText(summary);
    // A fully successful run logs in green with an Information box; anything less logs in maroon
    // with a Warning box.
    const bool whole = summary.incomplete == 0 && summary.failed == 0 && !summary.stoppedAfter && summary.metadataOnly == 0;
    reporter.Log(text, whole ? LogColour::Green : LogColour::Maroon);
    if (summary.stoppedAfter) {
        reporter.Log("Recovery stopped after " + std::to_string(*summary.stoppedAfter) + " of " +
                         std::to_string(summary.selected) + " files",
                     LogColour::Maroon);
    }
    if (whole) {
        reporter.ShowBox(BoxKind::Information, "", SelectionSummaryBoxText(summary));
    } else {
        reporter.ShowBox(BoxKind::Warning, "Warning", SelectionSummaryBoxText(summary));
    }
}

}  // namespace brevinor::app
