// The main window's handlers: the drive box, the enabled state, the scan on its worker,
// the searches, the recovery of one file or several, and the event log.
#include "app/MainPresenter.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "app/DebugFiles.h"
#include "app/DriveEntryText.h"
#include "app/ListingRun.h"
#include "scan/SnapshotMerge.h"
#include "scan/StreamRows.h"
#include "app/OpenErrorText.h"
#include "app/OpeningReport.h"
#include "app/RecoverSelection.h"
#include "app/RecoveryReport.h"
#include "app/ScanReport.h"
#include "app/ScanStatusText.h"
#include "app/SnapshotRows.h"
#include "app/VisibleText.h"
#include "app/WindowTexts.h"
#include "common/TextFormat.h"
#include "platform/FixedDrives.h"
#include "platform/OutputFile.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/Recovery.h"
#include "recovery/SafeFileName.h"
#include "platform/Volume.h"
#include "platform/VolumeSelection.h"
#include "volume/VolumeName.h"
#include "volume/VolumeOpening.h"

namespace brevinor::app {

MainPresenter::MainPresenter(MainView& view) : view_(view) {}

// ---- Start-up, the drive box and the enabled state ------------------------------------

void MainPresenter::Start(const std::vector<std::string>& extraVolumes) {
    Log("File Recovery Software Started ...", LogColour::Black);
    debugMode_ = false;
    // The volumes the user named come first, so the first of them is the one selected.
    std::vector<std::string> volumes = extraVolumes;
    for (std::string& drive : ListFixedDrives()) volumes.push_back(std::move(drive));
    std::vector<DriveEntry> entries;
    entries.reserve(volumes.size());
    for (std::string& volume : volumes) entries.push_back({DriveEntryText(ReadDriveFacts(volume)), std::move(volume)});
    view_.SetDriveEntries(entries);
    Log("Drives List Updated", LogColour::Green);
    ClearRows();
    UiBusy = false;
}

void MainPresenter::DriveChanged(const std::string& driveText) {
    // On this system a drive text is a device or image path; its label is looked up whole.
    SetDriveLabel(DriveLabel::Name, DriveNameText(GetVolumeLabel(driveText)));
    SetDriveLabel(DriveLabel::Serial, TextOf("Drive_SerialLbl"));
    SetDriveLabel(DriveLabel::Size, TextOf("Drive_SizeLbl"));
    SetDriveLabel(DriveLabel::MftLocation, TextOf("Drive_MFTLocationLbl"));
    SetDriveLabel(DriveLabel::MftSize, TextOf("Drive_MFTSizeLbl"));
    SetDriveLabel(DriveLabel::RecordsCount, TextOf("Drive_MFTRecordsCountLbl"));
    view_.SetScanCounts("", "", "");
    ClearRows();
}

void MainPresenter::ChangeUIEnableStatus(bool enabled, bool hideGrid) {
    view_.EnableControls(enabled, hideGrid);
    if (enabled) view_.SetStatusText("");
    UiBusy = !enabled;
}

void MainPresenter::ClearRows() {
    rows_.Clear();
    foldedNames_.Clear();
    view_.ShowRows(rows_);
    HeaderRowFixed = false;
}

void MainPresenter::AppendRows(const std::vector<FoundFile>& files) {
    if (files.empty()) return;
    const std::size_t first = rows_.Size();
    for (const FoundFile& file : files) rows_.Add(file);
    view_.RowsAppended(rows_, first);
}

void MainPresenter::SortItemClicked(int item) {
    item = item == 1 ? 1 : 0;
    if (item == sortColumn_) return;
    sortColumn_ = item;
    SortRows(item);
}

void MainPresenter::SortRows(int column) {
    // The selection is kept by the files' identities, not by row numbers: Recover then
    // acts on the files the user picked, wherever the sort puts them.
    constexpr std::size_t kNoFile = SIZE_MAX;
    const int current = view_.CurrentRow();
    const std::size_t currentFile = current >= 1 && static_cast<std::size_t>(current) <= rows_.Size()
                                        ? rows_.Identity(static_cast<std::size_t>(current) - 1)
                                        : kNoFile;
    std::vector<bool> selectedFiles;
    for (const std::size_t row : view_.SelectedRows()) {
        if (row >= rows_.Size()) continue;
        if (selectedFiles.empty()) selectedFiles.resize(rows_.Size());
        selectedFiles[rows_.Identity(row)] = true;
    }
    try {
        rows_.Sort(column == 1 ? 1 : 0, view_.Collation());
    } catch (const std::exception& error) {
        // The rows keep the order they had (memory for a million keys, say, ran out).
        ReportUnableToContinue(error.what());
        return;
    }
    view_.RowsReordered(rows_);
    if (currentFile == kNoFile && selectedFiles.empty()) return;
    std::vector<std::size_t> selected;
    int newCurrent = 0;
    for (std::size_t row = 0; row < rows_.Size(); ++row) {
        const std::size_t file = rows_.Identity(row);
        if (!selectedFiles.empty() && selectedFiles[file]) selected.push_back(row);
        if (file == currentFile) newCurrent = static_cast<int>(row) + 1;
    }
    view_.SelectRows(selected, newCurrent);
}

// ---- The scan -------------------------------------------------------------------------

void MainPresenter::Scan(const std::string& driveText, bool deep, bool snapshots) {
    std::uint64_t unreadableRecords = 0;
    bool scanned = false;
    ScannedDrive = driveText;
    if (ScannedDrive.empty()) {
        ShowBox(BoxKind::Error, "Error", "No Drive Detected !\r\nUnable to continue.");
        return;
    }
    const std::string gathering = GatheringMessage(ScannedDrive);
    Log(gathering, LogColour::Black);
    SetStatus(gathering);
    ChangeUIEnableStatus(false, true);

    try {
        // Opened once: the label is read from the same reader.
        VolumeSource source = OpenVolumeSource(ScannedDrive);
        if (!source.open.volume) ReportOpenFailure(ScannedDrive, source.open, *this, " \r\n ");
        OpenOutcome outcome = OpenAndReport(source, *this);
        if (!outcome.opened) {
            ChangeUIEnableStatus(true, false);
            return;
        }
        // The opening phase gives the first five values; the MFT's size and record count
        // keep the last scan's values until this scan replaces them.
        VolumeGeometry geometry = outcome.opened->geometry;
        geometry.MftSizeClusters = Geometry.MftSizeClusters;
        geometry.RecordCount = Geometry.RecordCount;
        Geometry = geometry;

        ScanRun run = RunScanOnWorker(*outcome.opened->volume, view_.ShowInvalidRecordWarnings(), deep, snapshots);
        CarvedExtensions = std::move(run.carvedExtensions);
        if (run.snapshotsLine) Log(*run.snapshotsLine, LogColour::Black);
        for (const std::string& loss : run.losses) Log("Warning : " + loss, LogColour::Maroon);
        if (run.error) {
            // Whatever the core could not handle (memory exhausted, say) ends the scan here.
            ReportUnableToContinue(*run.error);
        } else if (run.stopped) {
            Log(kScanStoppedMessage, LogColour::Maroon);
        } else if (run.scan && run.scan->mft) {
            scanned = true;
            if (!rows_.Empty()) {
                HeaderRowFixed = true;
                view_.SetCurrentRow(1);
            }
            unreadableRecords = run.scan->outcome.unreadableRecords;
            unreadableRecords_ = unreadableRecords;
        }
    } catch (const std::exception& error) {
        ReportUnableToContinue(error.what());
    }
    ChangeUIEnableStatus(true, false);
    if (scanned) ShowScanCounts(unreadableRecords);
    // A loss is always said: files in unreadable records are not in the list.
    if (unreadableRecords != 0) SetStatus(UnreadableRecordsText(unreadableRecords));
}

void MainPresenter::RunOnWorker(ScanHandOver& handOver, const std::function<void()>& work) {
    handOver_ = &handOver;
    scanFinished_ = false;
    std::thread worker([&] {
        work();
        handOver.Finish();
    });
    // The window's own loop runs while the worker works: it repaints, and takes the rows
    // and texts as they come, every kScanTurnMilliseconds rather than for every event (the
    // toolkit joins the repaints of what came in between). It also ends when the
    // program is quitting; the work is then stopped at its next stop point.
    view_.RunLoop([this] {
        DrainScanEvents();
        return !scanFinished_;
    });
    if (!handOver.Finished()) handOver.RequestStop();
    worker.join();
    DrainScanEvents();
    handOver_ = nullptr;
}

MainPresenter::ScanRun MainPresenter::RunScanOnWorker(VolumeReader& volume, bool recordWarnings, bool deep,
                                                      bool snapshots) {
    ScanRun run;
    const auto writeDump = [this](std::string_view name, ByteView bytes) { return WriteDump(name, bytes); };
    ScanHandOver handOver(debugMode_, nullptr, writeDump);
    VolumeGeometry geometry = Geometry;
    RunOnWorker(handOver, [&] {
        try {
            // The same chain as the command line's scan: the journal's deletion times, the
            // recycle bins' names, and with a deep scan the carved records and index entries.
            ListingOptions options;
            options.recordWarnings = recordWarnings;
            options.scan.listStreams = true;
            if (deep) {
                options.deep = DeepScanOptions{};
                options.deep->listStreams = true;
                options.deepCallbacks.extensionRecords = &run.carvedExtensions;
            }
            ListingHooks hooks;
            hooks.onResetRows = [&] { handOver.ResetRows(); };
            // Each named stream is a row of its own ("file:stream"), as scan --streams lists it.
            FoundFile streamRow;
            hooks.onRow = [&](const FoundFile& file) {
                HandOnWithStreamRows(file, streamRow, [&](const FoundFile& row) { handOver.AddRow(row); });
            };
            hooks.stop = handOver.StopToken();
            // The drive panel's MFT labels, as soon as the MFT's own record is read.
            hooks.onMftRead = [&](const MftInfo& mft) {
                handOver.SetDriveLabel(DriveLabel::MftSize, MftSizeLabel(mft));
                handOver.SetDriveLabel(DriveLabel::RecordsCount, RecordsCountLabel(mft));
            };
            ListingRun listing(volume, geometry);
            ListingOutcome outcome = listing.Run(options, hooks, handOver);
            run.losses = ListingLossLines(outcome);
            run.stopped = outcome.scan.outcome.stopped || (outcome.deep && *outcome.deep && (*outcome.deep)->stopped);
            run.scan = std::move(outcome.scan);
            run.carvedExtensions.Finish();
            // Last, as the command line's scan --snapshots: what the shadow copies hold and
            // the volume lost.
            if (snapshots && run.scan->mft && !run.stopped && !handOver.StopRequested()) ListSnapshotRows(volume, geometry, handOver, run);
        } catch (const std::exception& error) {
            run.error = error.what();
        }
    });
    Geometry = geometry;
    if (handOver.StopRequested() && !run.error) run.stopped = true;
    return run;
}

void MainPresenter::ListSnapshotRows(VolumeReader& volume, const VolumeGeometry& geometry, ScanHandOver& handOver,
                                     ScanRun& run) {
    handOver.Log("Reading the snapshots of the volume ...", LogColour::Black);
    std::size_t listed = 0;
    const Result<SnapshotScanOutcome> outcome = ScanSnapshots(volume, ScannedDrive, geometry, handOver, [&](const FoundFile& file) {
        ++listed;
        handOver.AddRow(file);
    });
    if (!outcome) {
        // A volume without shadow copies lost nothing: said, not warned.
        const std::string reason = outcome.error().Message();
        if (reason == kNoShadowCopiesText) {
            run.snapshotsLine = "Snapshots : " + reason;
        } else {
            run.losses.push_back("snapshots: " + reason);
        }
        return;
    }
    run.snapshotsLine = "Snapshots : " + std::to_string(listed) + (listed == 1 ? " file" : " files") +
                        " the volume no longer has, from " + std::to_string(outcome->snapshots) +
                        (outcome->snapshots == 1 ? " shadow copy" : " shadow copies");
    run.losses.insert(run.losses.end(), outcome->losses.begin(), outcome->losses.end());
}

void MainPresenter::RequestStopScan() {
    if (handOver_ != nullptr) handOver_->RequestStop();
}

void MainPresenter::DrainScanEvents() {
    if (handOver_ == nullptr || draining_) return;
    draining_ = true;
    for (;;) {
        // Read before taking: once finished, one more take holds every event.
        const bool finished = handOver_->Finished();
        std::vector<ScanEvent> events = handOver_->Take();
        ApplyScanEvents(events);
        if (finished) {
            scanFinished_ = true;
            break;
        }
        if (events.empty()) break;
    }
    draining_ = false;
}

void MainPresenter::ApplyScanEvents(std::vector<ScanEvent>& events) {
    using Kind = ScanEvent::Kind;
    // When the window lags behind the worker, what piled up is shown at once: the newest
    // status and progress, one repaint point. Lines, boxes, labels and rows keep their order.
    const ScanEvent* status = nullptr;
    const ScanEvent* progress = nullptr;
    bool pump = false;
    for (ScanEvent& event : events) {
        switch (event.kind) {
            case Kind::Log: Log(event.text, event.colour); break;
            case Kind::Box:
                ShowBox(event.box, event.caption, event.text);
                handOver_->BoxAnswered();
                break;
            case Kind::DriveLabel: SetDriveLabel(event.label, event.text); break;
            case Kind::Status:
                status = &event;
                progress = nullptr;
                break;
            case Kind::Progress: progress = &event; break;
            case Kind::ResetRows:
                ClearRows();
                sortColumn_ = 0;
                view_.ShowSortByLocation();
                break;
            case Kind::Rows:
                AppendRows(event.files);
                handOver_->ReturnBatch(std::move(event.files));
                break;
            case Kind::Pump: pump = true; break;
        }
    }
    if (status != nullptr) SetStatus(status->text);
    if (progress != nullptr) SetProgress(progress->done, progress->total);
    if (pump) Pump();
}

void MainPresenter::ShowScanCounts(std::uint64_t unreadableRecords) {
    view_.SetScanCounts(ListedFilesText(rows_.Size()), UnreadableRecordsShortText(unreadableRecords),
                        unreadableRecords != 0 ? UnreadableRecordsText(unreadableRecords) : std::string());
}

void MainPresenter::ReportUnableToContinue(const std::string& what) {
    Log("Error : " + what, LogColour::Red);
    ShowBox(BoxKind::Error, "Error", what + "\r\nUnable to continue.");
}

// ---- The searches ---------------------------------------------------------------------

void MainPresenter::SearchByName(const std::string& text) {
    // An empty name's cell is a blank, which matches nothing either.
    RunSearch(AnnounceNameSearch(text), [&] {
        return FindNextByFoldedName(
            rows_.Size(), [this](std::size_t row) { return foldedNames_.Of(rows_.Identity(row), rows_.Name(row)); },
            static_cast<std::size_t>(view_.CurrentRow()), text);
    });
}

void MainPresenter::SearchByLocation(const std::string& text) {
    RunSearch(AnnounceLocationSearch(text), [&] {
        return FindByLocation(rows_.Size(), [this](std::size_t row) { return rows_.Location(row); }, text);
    });
}

void MainPresenter::RunSearch(const SearchAnnouncement& announcement, const std::function<SearchOutcome()>& find) {
    if (UiBusy) return;
    ChangeUIEnableStatus(false, false);
    Log(announcement.logText, LogColour::Gray);
    SetStatus(announcement.statusText);
    Pump();
    const SearchOutcome outcome = find();
    if (outcome.foundRow) view_.SetCurrentRow(static_cast<int>(*outcome.foundRow));
    Log(outcome.logText, outcome.logColour);
    if (outcome.boxText) ShowBox(BoxKind::Information, "", *outcome.boxText);
    ChangeUIEnableStatus(true, false);
}

// ---- The recovery ---------------------------------------------------------------------

void MainPresenter::Recover() {
    // While several files are being recovered the button stops the recovery.
    if (recovering_) {
        if (handOver_ != nullptr) handOver_->RequestStop();
        return;
    }
    const std::vector<std::size_t> selected = view_.SelectedRows();
    if (selected.size() > 1) {
        RecoverSelectedFiles(selected);
    } else {
        RecoverCurrentFile();
    }
}

void MainPresenter::SelectionChanged() {
    if (recovering_) return;
    view_.SetRecoverCaption(RecoverButtonCaption(view_.SelectedRows().size()));
}

void MainPresenter::OpenCurrentRow() {
    if (UiBusy) return;
    RecoverCurrentFile();
}

void MainPresenter::RecoverCurrentFile() {
    const int current = view_.CurrentRow();
    const std::string firstLocation = rows_.Empty() ? std::string() : rows_.Cell(0, 0);
    if (!SelectionAllowsRecovery(current, firstLocation)) return;
    if (current < 1 || static_cast<std::size_t>(current) > rows_.Size()) return;
    const RowDetails details = rows_.Facts(static_cast<std::size_t>(current) - 1);
    // Said before anything is read: a row whose record is gone has no data to find.
    if (MetadataOnly(details)) {
        ShowBox(BoxKind::Warning, "Warning", MetadataOnlyText(details));
        return;
    }

    std::optional<RecoveredFile> file;
    VolumeSource source;  // opened once: its files serve the check of the output's place
    try {
        Log(AttemptingRecoveryMessage(details.location), LogColour::Black);
        source = OpenVolumeSource(ScannedDrive);
        if (!source.open.volume) {
            ReportOpenFailure(ScannedDrive, source.open, *this, "\r\n");
            return;
        }
        Log("Drive " + ScannedDrive + "\\ Successfully Opened", LogColour::Green);
        std::unique_ptr<VolumeReader> volume = std::move(source.open.volume);
        VolumeGeometry geometry = Geometry;
        // A snapshot row is read from its snapshot, where its clusters are still its own.
        if (details.source == RowSource::Snapshot) {
            Result<OpenedSnapshot> snapshot = OpenSnapshotOf(ScannedDrive, std::move(volume), details.snapshot);
            if (!snapshot) {
                ReportUnableToContinue(snapshot.error().Message());
                return;
            }
            Log("Drive " + ScannedDrive + "\\ " + SnapshotSourceText(details.snapshot, details.snapshotTime) +
                    " Successfully Opened",
                LogColour::Green);
            volume = std::move(snapshot->volume);
            geometry = snapshot->geometry;
        }
        RecoveryTrace trace;
        trace.keepFixedUpRecord = DebugMode();
        RecoverOptions options;
        options.carved = details.source == RowSource::Carved;
        if (options.carved) options.extensionsByBase = &CarvedExtensions;
        options.inUse = details.live || details.source == RowSource::Snapshot;
        options.streamName = details.streamName;
        Result<RecoveredFile> recovered =
            RecoverFromOpenedDrive(std::move(volume), geometry, details.location, options, &trace);
        ReportRecovery(details.location, trace, recovered, *this);
        if (!recovered) return;
        file = std::move(recovered).value();
        // A recycle bin's file is shown and saved under the name it had before the bin.
        if (details.fromRecycleBin) file->name = details.name;
        if (!details.streamName.empty()) file->name += ":" + details.streamName;
    } catch (const std::exception& error) {
        ReportUnableToContinue(error.what());
        return;
    }
    if (!file) return;

    FileDetails shown;
    shown.name = file->name;
    shown.size = file->Size();
    shown.created = file->creation;
    shown.changed = file->change;
    shown.location = file->location;
    shown.folderLine = FolderLine(details);
    shown.conditionLine = ConditionLine(details.condition);
    for (const std::string& line : {DeletedLine(details), SourceLine(details)}) {
        if (line.empty()) continue;
        if (!shown.sourceLines.empty()) shown.sourceLines += "\n";
        shown.sourceLines += line;
    }
    // The dialog previews the bytes this recovery would write.
    shown.preview = std::make_shared<const PreviewSource>(
        PreviewSource{file->source, file->stream, Geometry.BytesPerSector, MetadataOnly(details)});
    if (!view_.ShowDetails(shown)) return;

    // The name comes from the disk: the dialog is preset with a plain file name only.
    // A named stream is saved as FILE.STREAM, as the recovery of several files names it.
    std::string savedName = file->name;
    if (!details.streamName.empty()) savedName.replace(savedName.size() - details.streamName.size() - 1, 1, ".");
    const std::string target = view_.AskSavePath(SafeFileName(savedName));
    if (target.empty()) return;
    if (OutputIsOnVolume(target, source.files)) {
        const std::string text = "The recovered file cannot be saved on the scanned volume itself :\r\n" + target +
                                 "\r\nPlease choose a folder on another drive.";
        Log("Error : The recovered file cannot be saved on the scanned volume itself : " + target, LogColour::Red);
        ShowBox(BoxKind::Error, "Error", text);
        return;
    }
    // The saved file keeps the record's last change time, as the CLI and the recovery of
    // several files keep it.
    WriteFileOptions options;
    options.modificationFileTime = file->changeTime;
    // Written on the worker, so that the window stays live while a large file is saved.
    ChangeUIEnableStatus(false, false);
    SetDriveLabel(DriveLabel::Work, "Saving " + ShortSizeText(file->Size()) + " \xC2\xB7 " + VisibleText(file->name));
    RecoveredWrite write;
    std::optional<std::string> error;
    const auto writeDump = [this](std::string_view name, ByteView bytes) { return WriteDump(name, bytes); };
    ScanHandOver handOver(debugMode_, nullptr, writeDump);
    const std::uint32_t sectorSize = Geometry.BytesPerSector;
    RunOnWorker(handOver, [&] {
        try {
            write = WriteRecoveredFile(target, *file->source, *file, sectorSize, options);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
    });
    ChangeUIEnableStatus(true, false);
    ShowScanCounts(unreadableRecords_);
    if (error) {
        ReportUnableToContinue(*error);
        return;
    }
    ReportRecoveredWrite(target, write, *this);
    if (write.written.status != WriteStatus::Written) return;
    // A file written with zeros for data that could not be had, or from clusters that other
    // files have taken since, is not a plain success.
    const std::string shortcoming = ConditionShortcoming(details.condition);
    if (!shortcoming.empty()) Log("Warning : " + shortcoming, LogColour::Maroon);
    if (const auto warning = RecoveredWarningText(target, write, details.condition)) {
        ShowBox(BoxKind::Warning, "Warning", *warning);
    } else {
        ShowBox(BoxKind::Information, "", RecoveredAndSavedText(target));
    }
}

void MainPresenter::RecoverSelectedFiles(const std::vector<std::size_t>& rows) {
    std::vector<SelectedFile> files;
    std::size_t metadataOnly = 0;
    RowDetails onlyMetadata;
    for (std::size_t row : rows) {
        if (row >= rows_.Size()) continue;
        RowDetails details = rows_.Facts(row);
        // Rows whose record is gone have nothing to read: counted apart, said in the summary.
        if (MetadataOnly(details)) {
            ++metadataOnly;
            onlyMetadata = std::move(details);
            continue;
        }
        const std::uint64_t location = details.location;
        files.push_back({location, std::move(details), rows_.FileSize(row)});
    }
    if (files.empty()) {
        if (metadataOnly != 0) ShowBox(BoxKind::Warning, "Warning", metadataOnly == 1 ? MetadataOnlyText(onlyMetadata)
                                                                                          : MetadataOnlyRowsText(metadataOnly));
        return;
    }
    const std::string folder = view_.AskFolder();
    if (folder.empty()) return;
    ChangeUIEnableStatus(false, false);
    // The recovery runs on the worker; the button stops it.
    recovering_ = true;
    view_.SetRecoverCaption(kStopRecoveryCaption);
    view_.EnableRecoverButton(true);
    SelectionSummary summary;
    std::optional<std::string> error;
    const auto writeDump = [this](std::string_view name, ByteView bytes) { return WriteDump(name, bytes); };
    ScanHandOver handOver(debugMode_, nullptr, writeDump);
    const std::string drive = ScannedDrive;
    const VolumeGeometry geometry = Geometry;
    RunOnWorker(handOver, [&] {
        try {
            summary = RecoverSelection(drive, geometry, files, folder, handOver, handOver.StopToken(), &CarvedExtensions);
            summary.metadataOnly = metadataOnly;
        } catch (const std::exception& failure) {
            error = failure.what();
        }
    });
    recovering_ = false;
    ChangeUIEnableStatus(true, false);
    SelectionChanged();
    // The work line gives its place back to the scan's counts.
    ShowScanCounts(unreadableRecords_);
    if (error) {
        ReportUnableToContinue(*error);
        return;
    }
    ReportSelectionSummary(summary, *this);
}

// ---- Debug mode -------------------------------------------------------------------------

bool MainPresenter::ToggleDebugMode() {
    if (debugMode_) {
        debugMode_ = false;
    } else {
        debugMode_ = view_.AskYesNo(
            "Warning",
            "Enabling Debug Mode will lead to file creation processes, which may clash with the data "
            "recovery process :\r\nThe new files may overlap deleted data and lead to data "
            "corruption.\r\nDo NOT enable Debug Mode when attempting to recover important "
            "data.\r\n\r\nYou will be able to find Debug files in the subdiretory named "
            "\"Debug\"\r\nDo you want to continue ?");
        // Declined: the box the user ticked is unticked again.
        if (!debugMode_) view_.ShowDebugMode(false);
    }
    if (debugMode_) MakeDebugFolder(view_.DebugFolder());
    return debugMode_;
}

// ---- Reporter -----------------------------------------------------------------------------

void MainPresenter::Log(std::string_view message, LogColour colour) {
    if (colour == LogColour::Blue && !debugMode_) return;
    RtfLogLine line{FormatDateTimeC(CurrentLocalDateTime()) + " | ", std::string(message), colour};
    view_.AppendLogLine(line.prefix, line.message, line.colour);
    logLines_.push_back(std::move(line));
    if (debugMode_) SaveLogFile();
}

void MainPresenter::SaveLogFile() {
    const std::string rtf = WriteRtf(logLines_);
    const std::string path = view_.DebugFolder() + "LOG.RTF";
    WriteFileOptions options;
    // Saved after every line: a crash of the machine may cost the last lines, not the file.
    options.syncEachFile = false;
    const WriteFileResult saved = WriteFileAtomically(path, ByteView(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()), options);
    if (saved.status == WriteStatus::Written) {
        logSaveFailed_ = false;
        return;
    }
    // Reported once until a save succeeds again, so that a folder that cannot be written
    // does not raise a box for every line of a scan.
    if (!logSaveFailed_) {
        logSaveFailed_ = true;
        ShowBox(BoxKind::Error, "Error", "Unable to write " + path + " :\r\n" + saved.error);
    }
}

void MainPresenter::ShowBox(BoxKind kind, std::string_view caption, std::string_view text) {
    view_.ShowBox(kind, caption, text);
}

void MainPresenter::SetDriveLabel(DriveLabel label, std::string_view text) { view_.SetDriveLabel(label, text); }

void MainPresenter::SetStatus(std::string_view text) {
    lastStatus_ = text;
    view_.SetStatusText(text);
}

void MainPresenter::SetProgress(std::uint64_t done, std::uint64_t total) {
    view_.SetStatusText(StatusWithPercentage(lastStatus_, done, total));
}

void MainPresenter::Pump() { view_.Pump(); }

std::size_t MainPresenter::WriteDump(std::string_view fileName, ByteView bytes) {
    return view_.WriteDebugFile(fileName, bytes);
}

}  // namespace brevinor::app
