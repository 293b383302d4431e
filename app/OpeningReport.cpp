/*
 * Tells the opening of a volume through a WindowReporter: log lines, error boxes and drive labels,
 * all derived from the OpenOutcome that OpenVolumeForScan returns. ReportOpening writes the steps
 * in order and stops at the first failure. A CannotOpen failure is left entirely to the caller. A
 * CannotRead failure stops after the boot-sector byte count, NotNtfs after the name and serial,
 * and any other failure after the NTFS line. The two OpenAndReport overloads open the volume first
 * and then report it.
 */
#include "app/OpeningReport.h"

#include <string>

#include "common/TextFormat.h"

namespace brevinor::app {

void ReportOpening(std::string_view driveText, const OpenOutcome& outcome, WindowReporter& reporter) {
    using Kind = OpenFailure::Kind;
    // An outcome carries either a failure or an opened volume; the pointer avoids copying the
    // failure.
    const OpenFailure* failure = outcome.failure ? &*outcome.failure : nullptr;
    if (failure != nullptr && failure->kind == Kind::CannotOpen) return;
    // The failure keeps what was read before the step that failed, so the earlier lines come from
    // the same fields as on success. With no failure, outcome.opened must be set.
    const OpenedVolume& read = failure != nullptr ? failure->read : *outcome.opened;

    reporter.Log("Drive " + std::string(driveText) + "\\ Successfully Opened", LogColour::Green);
    // The dump is written only in debug mode, and before the bytes-read line.
    if (reporter.DebugMode()) {
        const std::size_t written = reporter.WriteDump("BootSequence.txt", read.bootSector);
        reporter.Log("Boot Sequence File Written : BootSequence.txt (" + std::to_string(written) + " Bytes)",
                     LogColour::Blue);
    }
    reporter.Log("Boot Sequence Data Read : " + std::to_string(read.bootBytesRead) + " Bytes", LogColour::Blue);
    if (failure != nullptr && failure->kind == Kind::CannotRead) {
        reporter.Log(failure->message, LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error",
                         std::string(kBootSectorUnreadable) + ".\r\n" + failure->reason + "\r\nUnable to continue.");
        return;
    }
    reporter.SetDriveLabel(DriveLabel::Name, "Name : " + read.label);
    reporter.SetDriveLabel(DriveLabel::Serial, "Serial : " + FormatHex(read.fields.serialNumber, 8));
    // For NotNtfs the box is shown before the red log line, and its caption is empty.
    if (failure != nullptr && failure->kind == Kind::NotNtfs) {
        reporter.ShowBox(BoxKind::Error, "",
                         "The selected drive is not NTFS.\r\nPlease select a drive with NTFS file system.");
        reporter.Log(kNotNtfsLine, LogColour::Red);
        return;
    }
    reporter.Log("This is an NTFS drive.", LogColour::Green);
    // Only BadGeometry is left at this point, since CannotOpen, CannotRead and NotNtfs have
    // already returned.
    if (failure != nullptr) {  // BadGeometry
        reporter.Log("Error : " + failure->reason, LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error", failure->reason + "\r\nUnable to continue.");
        return;
    }
    const VolumeGeometry& g = read.geometry;
    reporter.Log("Bytes Per Sector : " + std::to_string(g.BytesPerSector), LogColour::Blue);
    reporter.Log("Sectors Per Cluster : " + std::to_string(g.SectorsPerCluster), LogColour::Blue);
    reporter.Log("Bytes Per Cluster : " + std::to_string(g.BytesPerCluster), LogColour::Blue);
    reporter.SetDriveLabel(DriveLabel::Size, "Size : " + std::to_string(VolumeSizeBytes(read.fields)) + " bytes");
    reporter.Log("Bytes Per File Record : " + std::to_string(g.BytesPerFileRecord), LogColour::Blue);
    // The same text serves both the log line and the MFT label.
    const std::string location = "MFT Location : " + FormatLocation(static_cast<std::uint64_t>(g.MftByteOffset));
    reporter.Log(location, LogColour::Black);
    reporter.SetDriveLabel(DriveLabel::MftLocation, location);
}

OpenOutcome OpenAndReport(VolumeSource& source, WindowReporter& reporter) {
    OpenOutcome outcome = OpenVolumeForScan(source);
    ReportOpening(source.driveText, outcome, reporter);
    return outcome;
}

// The source lives on this frame for the whole open-and-report call.
OpenOutcome OpenAndReport(std::string_view driveText, WindowReporter& reporter) {
    VolumeSource source = OpenVolumeSource(driveText);
    return OpenAndReport(source, reporter);
}

}  // namespace brevinor::app
