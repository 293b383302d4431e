// The opening phase of a scan: open the volume, read the boot sector, test for NTFS,
// derive the geometry and show the drive's name, serial, size and MFT location.
// Every step after the open reports through the Reporter with the program's own texts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "platform/VolumeSelection.h"
#include "volume/BootSector.h"

namespace brevinor {

// "Gathering Information concerning the drive {drive}\ ...", the first line of a scan.
std::string GatheringMessage(std::string_view driveText);

struct OpenedVolume {
    std::unique_ptr<VolumeReader> volume;
    VolumeGeometry geometry;          // the first five fields set
    TDynamicCharArray bootSector;     // the 512 bytes read
    BootSectorFields fields;
    std::string label;
};

// Why the opening phase stopped. A volume that could not be opened is said by no one:
// the caller words it (the window's box, the command line's one line). Every later step
// has already been reported.
struct OpenFailure {
    enum class Kind { CannotOpen, CannotRead, NotNtfs, BadGeometry } kind;
    std::string message;  // one line, for a command-line tool
};

struct OpenOutcome {
    std::optional<OpenedVolume> opened;
    std::optional<OpenFailure> failure;
};

// The boot sector that cannot be read (the read fails, or stops short although the volume
// is longer) is reported as "Unable to read the boot sector of the selected drive :
// {reason}" in red and in an error box, with the system's reason; a volume shorter than a
// boot sector is not NTFS.
//
// Runs the opening phase on a source just opened (after the caller has logged
// GatheringMessage and disabled its controls): its label is read from its own reader.
OpenOutcome OpenVolumeForScan(VolumeSource& source, Reporter& reporter);
// Opens driveText read-only, then the same.
OpenOutcome OpenVolumeForScan(std::string_view driveText, Reporter& reporter);

// The steps after the open, on a volume already open (tests and fuzzing give their own).
OpenOutcome ReadVolumeGeometry(std::unique_ptr<VolumeReader> volume, std::string_view driveText,
                               std::string label, Reporter& reporter);

}  // namespace brevinor
