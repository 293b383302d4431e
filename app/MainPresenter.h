// The main window's logic, the same for every window: its state for the whole run and
// its handlers (the drive box, the enabled state, the scan, both searches, the recovery
// of one file or several, the event log). A window (app/MainView.h) forwards its controls'
// events here and shows what the presenter sets.
//
// The presenter is the Reporter the core reports to while a handler runs. The scan's walk
// of the MFT runs on a worker thread: what it reports and the rows it lists come over
// through an app::ScanHandOver and are shown as they come while the window's loop runs.
// Scan returns once the scan has ended; RequestStopScan (the window closing) stops it at
// its next repaint point.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainView.h"
#include "app/ResultTable.h"
#include "app/RtfWriter.h"
#include "app/ScanHandOver.h"
#include "app/ScanReport.h"
#include "app/WindowReporter.h"
#include "scan/MftScanner.h"
#include "volume/ExtensionRecordMap.h"
#include "volume/BootSector.h"

namespace brevinor::app {

// The log line of a scan stopped by closing the window.
inline constexpr std::string_view kScanStoppedMessage = "Scan stopped before the end: the list is not complete";

class MainPresenter final : public WindowReporter {
public:
    explicit MainPresenter(MainView& view);

    // ---- Handlers ---------------------------------------------------------------------
    // Start-up: the drive box lists extraVolumes (named on the command line) first, then
    // the fixed drives; debug mode is off and the grid empty.
    void Start(const std::vector<std::string>& extraVolumes);
    // The drive box now shows driveText (a device or image path): the panel's labels say
    // "Unknown" again and the grid is emptied.
    void DriveChanged(const std::string& driveText);
    void ChangeUIEnableStatus(bool enabled, bool hideGrid);
    // Scans driveText (empty: no drive); returns when the scan has ended. A deep scan also
    // looks through the free space for records and index entries outside the live MFT; with
    // snapshots, the files the volume's shadow copies hold and the volume lost are added,
    // each from the newest snapshot that holds that content.
    void Scan(const std::string& driveText, bool deep = false, bool snapshots = false);
    // Stops a running scan at its next repaint point; nothing when none runs.
    void RequestStopScan();
    // A sort item was picked: 0 "by Location", 1 "by Name". Picking the item already
    // selected does nothing; another orders the rows by its column.
    void SortItemClicked(int item);
    // The selected sort item; a new scan's rows come by location (0) again.
    int SortColumn() const { return sortColumn_; }
    // Orders the rows by location (0) or name (1). The selected files stay selected and
    // the current one current, wherever the sort moves them.
    void SortRows(int column);
    // The searches of the report panel, with the edit's text.
    void SearchByName(const std::string& text);
    void SearchByLocation(const std::string& text);
    // Recovers the selected rows into one folder when several are selected, else the
    // current row through the details dialog and the save dialog.
    void Recover();
    // The current row was opened (Enter or a double-click on it): its details dialog, from
    // where Recover is one key, whatever else is selected.
    void OpenCurrentRow();
    // The selection changed: the Recover button says how many files it will recover.
    void SelectionChanged();
    // The "Debug Mode" box was clicked: debug mode off, or on after the user agreed to its
    // warning (else the box is unticked again); turned on, it makes the debug folder.
    // Returns whether it is on.
    bool ToggleDebugMode();

    // ---- Reporter -----------------------------------------------------------------------
    void Log(std::string_view message, LogColour colour) override;
    void ShowBox(BoxKind kind, std::string_view caption, std::string_view text) override;
    void SetDriveLabel(DriveLabel label, std::string_view text) override;
    void SetStatus(std::string_view text) override;
    // The status text while a scan runs gets the percentage done after it.
    void SetProgress(std::uint64_t done, std::uint64_t total) override;
    void Pump() override;
    bool DebugMode() const override { return debugMode_; }
    std::size_t WriteDump(std::string_view fileName, ByteView bytes) override;

    // ---- State kept for the whole run ---------------------------------------------------
    // The rows of the grid, in its order.
    const ResultTable& Rows() const { return rows_; }
    // Appends listed files to the grid (a scan's batch; tests and benchmarks fill it so).
    void AppendRows(const std::vector<FoundFile>& files);
    std::string ScannedDrive;
    VolumeGeometry Geometry;
    // The extension records the last deep scan carved: a carved file whose attribute list
    // names them is recovered whole only with them, as the command line's recover --all does.
    ExtensionRecordMap CarvedExtensions;
    bool UiBusy = false;
    // Whether the first result row is fixed as the grid's header (a scan listed rows).
    bool HeaderRowFixed = false;
    void SetDebugMode(bool on) { debugMode_ = on; }
    // The event log's lines, as LOG.RTF holds them.
    const std::vector<RtfLogLine>& LogLines() const { return logLines_; }

private:
    struct ScanRun {
        std::optional<ReportedScan> scan;
        std::vector<std::string> losses;  // what the journal, the deep scan, the bins or the snapshots could not read
        std::optional<std::string> snapshotsLine;  // what the snapshots added, or why they added nothing
        std::optional<std::string> error;
        bool stopped = false;
        ExtensionRecordMap carvedExtensions;  // what the deep scan carved, for files with attribute lists
    };
    ScanRun RunScanOnWorker(VolumeReader& volume, bool recordWarnings, bool deep, bool snapshots);
    // On the worker, after the walk: the snapshot rows, handed over as the scan's rows.
    void ListSnapshotRows(VolumeReader& volume, const VolumeGeometry& geometry, ScanHandOver& handOver, ScanRun& run);
    void DrainScanEvents();
    void ApplyScanEvents(std::vector<ScanEvent>& events);
    void ShowScanCounts(std::uint64_t unreadableRecords);
    // Runs work on a worker thread with hand-over as its reporter while the window's loop
    // takes what it reports; false when the program quit meanwhile (the work was asked to stop).
    void RunOnWorker(ScanHandOver& handOver, const std::function<void()>& work);
    void ClearRows();
    // A search of the report panel: says what it looks for, looks with the controls
    // disabled, then makes the row found current and says what it found.
    void RunSearch(const SearchAnnouncement& announcement, const std::function<SearchOutcome()>& find);
    void RecoverCurrentFile();
    void RecoverSelectedFiles(const std::vector<std::size_t>& rows);
    // The error line and box of an operation the core could not finish.
    void ReportUnableToContinue(const std::string& what);
    // In debug mode the log is kept as LOG.RTF in the debug folder, saved after each line.
    void SaveLogFile();

    MainView& view_;
    ResultTable rows_;
    FoldedNames foldedNames_;  // the names as the name search folds them, each folded once
    bool debugMode_ = false;
    int sortColumn_ = 0;
    std::vector<RtfLogLine> logLines_;
    bool logSaveFailed_ = false;
    std::string lastStatus_;  // the status text without its percentage
    ScanHandOver* handOver_ = nullptr;
    bool scanFinished_ = false;
    bool recovering_ = false;          // several files are being recovered on the worker
    std::uint64_t unreadableRecords_ = 0;  // the last scan's, for the counts shown again after a recovery
    bool draining_ = false;
};

}  // namespace brevinor::app
