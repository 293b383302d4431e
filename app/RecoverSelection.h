// The window's recovery of several selected files at once: the batch recovery
// (recovery/BatchRecovery.h) into one chosen folder, said in the window's words: the
// status and progress per file, each file's log lines, a warning line for a file whose
// clusters other files have taken, and one summary box at the end ("{n} recovered, {p}
// incomplete, {m} failed") instead of a box per file.
//
// Names and folders read from disk only ever name files and folders inside the chosen
// folder, and a file never replaces anything: a taken name gets a numbered one. A chosen
// folder on the scanned volume is refused before anything is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ConditionStyle.h"
#include "app/WindowReporter.h"
#include "volume/BootSector.h"

namespace brevinor::app {

struct SelectedFile {
    std::uint64_t location = 0;  // the record's byte offset on the volume
    RowDetails details;          // its folder and condition, as the scan listed them
};

struct SelectionSummary {
    std::size_t recovered = 0;   // written whole, condition "Intact"
    std::size_t incomplete = 0;  // written, but with bytes missing or a condition other than "Intact"
    std::size_t failed = 0;      // not written
    bool refused = false;        // the folder lies on the scanned volume: nothing was tried
};

// "{n} recovered, {p} incomplete, {m} failed"
std::string SelectionSummaryText(const SelectionSummary& summary);

// Recovers files from driveText (scanned with geometry) into outputDir, which must exist.
// Every step is logged through reporter; the only boxes are an error box when the folder
// is refused or the volume cannot be opened. The caller then says the summary
// (ReportSelectionSummary), once its controls are enabled again.
SelectionSummary RecoverSelection(const std::string& driveText, const VolumeGeometry& geometry,
                                  const std::vector<SelectedFile>& files, const std::string& outputDir,
                                  WindowReporter& reporter);

// The summary's log line and box: green and an information box when every file was
// recovered whole, else maroon and a warning box. Nothing for a refused folder.
void ReportSelectionSummary(const SelectionSummary& summary, WindowReporter& reporter);

}  // namespace brevinor::app
