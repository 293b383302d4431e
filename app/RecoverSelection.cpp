#include "app/RecoverSelection.h"

#include <memory>

#include "app/FolderWriter.h"
#include "app/OpenErrorText.h"
#include "app/OutputTree.h"
#include "platform/OutputFile.h"
#include "recovery/Recovery.h"

namespace brevinor::app {
namespace {

// Passes everything on but the boxes: in a run of many files each failure is said by its
// log line, and the run ends with one summary box.
class LogOnlyReporter final : public Reporter {
public:
    explicit LogOnlyReporter(Reporter& to) : to_(to) {}
    void Log(std::string_view message, LogColour colour) override { to_.Log(message, colour); }
    void ShowBox(BoxKind, std::string_view, std::string_view) override {}
    void SetDriveLabel(DriveLabel label, std::string_view text) override { to_.SetDriveLabel(label, text); }
    void SetStatus(std::string_view text) override { to_.SetStatus(text); }
    void SetProgress(std::uint64_t done, std::uint64_t total) override { to_.SetProgress(done, total); }
    void Pump() override { to_.Pump(); }
    bool DebugMode() const override { return to_.DebugMode(); }
    std::size_t WriteDump(std::string_view fileName, ByteView bytes) override { return to_.WriteDump(fileName, bytes); }

private:
    Reporter& to_;
};

}  // namespace

std::string SelectionSummaryText(const SelectionSummary& summary) {
    return std::to_string(summary.recovered) + " recovered, " + std::to_string(summary.incomplete) + " incomplete, " +
           std::to_string(summary.failed) + " failed";
}

SelectionSummary RecoverSelection(const std::string& driveText, const VolumeGeometry& geometry,
                                  const std::vector<SelectedFile>& files, const std::string& outputDir,
                                  Reporter& reporter) {
    SelectionSummary summary;
    if (OutputIsOnVolume(outputDir, driveText) || OutputIsOnVolume(outputDir + "/.", driveText)) {
        const std::string what = "The recovered files cannot be saved on the scanned volume itself :";
        reporter.Log("Error : " + what + " " + outputDir, LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", what + "\r\n" + outputDir + "\r\nPlease choose a folder on another drive.");
        summary.refused = true;
        return summary;
    }

    OpenVolumeResult open = OpenVolumeExplained(driveText, reporter, "\r\n");
    if (!open.volume) {
        summary.failed = files.size();
    } else {
        reporter.Log("Drive " + driveText + "\\ Successfully Opened", LogColour::Green);
        LogOnlyReporter quietBoxes(reporter);
        OutputTree tree(outputDir);
        NamesInUse used;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const SelectedFile& selected = files[i];
            reporter.SetStatus("Recovering File " + std::to_string(i + 1) + " out of " + std::to_string(files.size()));
            reporter.SetProgress(i, files.size());
            reporter.Log(AttemptingRecoveryMessage(selected.location), LogColour::Black);
            const Result<RecoveredFile> file = RecoverRecord(*open.volume, geometry, selected.location, quietBoxes);
            if (!file) {
                ++summary.failed;
                continue;
            }
            std::string treeError;
            const auto relative = tree.FolderFor(selected.details.folder, selected.details.folderComplete, treeError);
            if (!relative) {
                reporter.Log("Error : " + treeError, LogColour::Red);
                ++summary.failed;
                continue;
            }
            RecoveredWrite write;
            const auto name = WriteIntoFolder(outputDir, *relative, file->name, *open.volume, *file,
                                              geometry.BytesPerSector, false, used, quietBoxes, write);
            if (!name) {
                ++summary.failed;
                continue;
            }
            const std::string shortcoming = ConditionShortcoming(selected.details.condition);
            if (!shortcoming.empty()) reporter.Log("Warning : " + shortcoming, LogColour::Maroon);
            if (write.Complete() && shortcoming.empty()) {
                ++summary.recovered;
            } else {
                ++summary.incomplete;
            }
            reporter.Pump();
        }
        reporter.SetProgress(files.size(), files.size());
    }
    // One flush for the whole run (WriteIntoFolder leaves each file to it).
    std::string flushError;
    if (!FlushFileSystemOf(outputDir, flushError)) {
        reporter.Log("Error : The recovered files in " + outputDir + " could not be flushed to the disk : " + flushError,
                     LogColour::Red);
        summary.failed += summary.recovered + summary.incomplete;
        summary.recovered = summary.incomplete = 0;
    }
    return summary;
}

void ReportSelectionSummary(const SelectionSummary& summary, Reporter& reporter) {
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
