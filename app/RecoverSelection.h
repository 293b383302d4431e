// The window's recovery of several selected files at once: the batch recovery
// (recovery/BatchRecovery.h) into one chosen folder, said in the window's words: the
// status and progress per file, how far the work is (file, bytes, time left) on the drive
// panel's work line, each file's log lines, a warning line for a file whose clusters
// other files have taken, and one summary box at the end ("{n} recovered, {p} incomplete,
// {m} failed", the folder, the incomplete files) instead of a box per file. A note
// FILE.missing beside each incomplete file says which bytes are missing. It can be
// stopped between two files; what was written stays, and the summary says so.
//
// Names and folders read from disk only ever name files and folders inside the chosen
// folder, and a file never replaces anything: a taken name gets a numbered one. A chosen
// folder on the scanned volume is refused before anything is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/ConditionStyle.h"
#include "app/WindowReporter.h"
#include "volume/BootSector.h"
#include "volume/ExtensionRecordMap.h"

namespace brevinor::app {

struct SelectedFile {
    std::uint64_t location = 0;  // the record's byte offset on the volume
    RowDetails details;          // its folder and condition, as the scan listed them
    std::uint64_t size = 0;      // its size as listed, for the progress in bytes
};

struct SelectionSummary {
    std::size_t recovered = 0;   // written whole, condition "Intact"
    std::size_t incomplete = 0;  // written, but with bytes missing or a condition other than "Intact"
    std::size_t failed = 0;      // not written
    bool refused = false;        // the folder lies on the scanned volume: nothing was tried
    std::string folder;          // where the files went
    // The incomplete files' paths in the folder, the first kListedIncomplete of them.
    std::vector<std::string> incompletePaths;
    std::optional<std::size_t> stoppedAfter;  // stopped by the user after this many files
    std::size_t selected = 0;                 // how many files were to be recovered
    // Selected rows that only an index entry or the journal names: left out, nothing to read.
    std::size_t metadataOnly = 0;
};

// How many incomplete files the summary box names; it counts the rest.
inline constexpr std::size_t kListedIncomplete = 10;

// "{n} recovered, {p} incomplete, {m} failed"
std::string SelectionSummaryText(const SelectionSummary& summary);

// Recovers files from driveText (scanned with geometry) into outputDir, which must exist.
// Every step is logged through reporter; the only boxes are an error box when the folder
// is refused or the volume cannot be opened. The caller then says the summary
// (ReportSelectionSummary), once its controls are enabled again.
// stop: asked to stop, the recovery ends before its next file. carvedExtensions: the
// extension records a deep scan carved, which carved files with attribute lists need.
SelectionSummary RecoverSelection(const std::string& driveText, const VolumeGeometry& geometry,
                                  const std::vector<SelectedFile>& files, const std::string& outputDir,
                                  WindowReporter& reporter, std::stop_token stop = {},
                                  const ExtensionRecordMap* carvedExtensions = nullptr);

// The summary box's text: the counts' line, then where the files are, the incomplete files
// and, when stopped, how far the recovery went.
std::string SelectionSummaryBoxText(const SelectionSummary& summary);

// The summary's log line and box: green and an information box when every file was
// recovered whole, else maroon and a warning box. Nothing for a refused folder.
void ReportSelectionSummary(const SelectionSummary& summary, WindowReporter& reporter);

// The work line while file index (0-based) of count is recovered, doneBytes of totalBytes
// listed bytes behind, after elapsedSeconds: "File 12 of 300 · 4.2 MB of 96 MB · 1 min left".
std::string RecoveryProgressText(std::size_t index, std::size_t count, std::uint64_t doneBytes,
                                 std::uint64_t totalBytes, double elapsedSeconds);

// The Recover button's caption for this many selected rows: "Recover the Selected File",
// "Recover the 3 Selected Files" (with the leading blanks the button's picture needs).
std::string RecoverButtonCaption(std::size_t selectedRows);
// Its caption while several files are being recovered: a click stops the recovery.
inline constexpr const char* kStopRecoveryCaption = "  Stop the Recovery";

}  // namespace brevinor::app
