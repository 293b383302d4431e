// The opening phase as the window's log, boxes and drive labels tell it (and the
// command-line tool's -v lines), made from the outcome volume/VolumeOpening returns.
#pragma once

#include <string_view>

#include "app/WindowReporter.h"
#include "platform/VolumeSelection.h"
#include "volume/VolumeOpening.h"

namespace brevinor::app {

// Tells the steps the phase went through, in their order: the volume opened, the boot
// sector read (and dumped in debug mode), the drive's name and serial, NTFS or not, the
// geometry, the size and the MFT's location. A volume that could not be opened is said by
// no one here: the caller words it (the window's box, the command line's one line).
void ReportOpening(std::string_view driveText, const OpenOutcome& outcome, WindowReporter& reporter);

// OpenVolumeForScan, then ReportOpening.
OpenOutcome OpenAndReport(VolumeSource& source, WindowReporter& reporter);
OpenOutcome OpenAndReport(std::string_view driveText, WindowReporter& reporter);

}  // namespace brevinor::app
