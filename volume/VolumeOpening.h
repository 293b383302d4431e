// The opening phase of a scan: open the volume, read the boot sector, test for NTFS and
// derive the geometry. It returns what it read and where it stopped; it tells no one (the
// window's lines, boxes and labels are made from the outcome by app/OpeningReport).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "platform/VolumeSelection.h"
#include "volume/BootSector.h"

namespace brevinor {

// "Gathering Information concerning the drive {drive}\ ...", the first line of a scan.
std::string GatheringMessage(std::string_view driveText);

struct OpenedVolume {
    std::unique_ptr<VolumeReader> volume;
    VolumeGeometry geometry;          // the first five fields set
    TDynamicCharArray bootSector;     // the first 512 bytes, zeros past what could be read
    std::size_t bootBytesRead = 0;
    BootSectorFields fields;
    std::string label;
};

// Why the opening phase stopped, and what it had read by then.
struct OpenFailure {
    enum class Kind { CannotOpen, CannotRead, NotNtfs, BadGeometry } kind;
    std::string message;  // one line, for a command-line tool
    std::string reason;   // CannotRead: why the boot sector could not be read; BadGeometry: what is wrong
    OpenedVolume read;    // the boot sector, its fields and the label, when the volume opened
};

struct OpenOutcome {
    std::optional<OpenedVolume> opened;
    std::optional<OpenFailure> failure;
};

// The boot sector that cannot be read (the read fails, or stops short although the volume
// is longer) stops the phase as CannotRead with the system's reason, in the words
// "Unable to read the boot sector of the selected drive : {reason}"; a volume shorter
// than a boot sector is not NTFS.
//
// Runs the opening phase on a source just opened: its label is read from its own reader.
OpenOutcome OpenVolumeForScan(VolumeSource& source);
// Opens driveText read-only, then the same.
OpenOutcome OpenVolumeForScan(std::string_view driveText);

// The steps after the open, on a volume already open (tests and fuzzing give their own).
OpenOutcome ReadVolumeGeometry(std::unique_ptr<VolumeReader> volume, std::string label);

// "Unable to read the boot sector of the selected drive"
inline constexpr const char* kBootSectorUnreadable = "Unable to read the boot sector of the selected drive";
// The one line of a volume that is not NTFS.
inline constexpr const char* kNotNtfsLine = "The selected drive is not NTFS. Please select a drive with NTFS file system.";

}  // namespace brevinor
