// The recovery of one deleted file from its MFT file record.
//
// The caller (the desktop program or the command-line tool) picks a record location, opens
// the volume with the helpers below, and calls RecoverRecord, which re-reads the record,
// fixes it up, checks that it is still a deleted file, and collects its dates, its name and
// its data. Every step is reported through the Reporter with the program's own texts; a
// step that ends the recovery is also shown in an error box, a fallback in a warning box.
// Writing the data out is WriteRecoveredFile (recovery/RecoveredFileWriter.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "common/Reporter.h"
#include "platform/Volume.h"
#include "volume/BootSector.h"
#include "volume/FileTime.h"

namespace brevinor {

// The name given to a file whose record holds no usable file name.
inline constexpr std::string_view kUntitledFileName = "UntitledFile.xxx";

struct RecoveredFile {
    std::uint64_t location = 0;  // byte offset of the record on the volume
    std::string name;            // UTF-8; kUntitledFileName when the record has none
    bool nameFound = false;
    // The raw time stamps of $STANDARD_INFORMATION, when the record has one.
    std::optional<std::uint64_t> creationTime;
    std::optional<std::uint64_t> changeTime;
    // Local date-times: the time stamps converted, or both the time of the recovery.
    LocalDateTime creation;
    LocalDateTime change;
    bool nonResident = false;
    TDynamicCharArray data;
    // Non-resident data only: bytes of the runs that could not be read, and bytes of the
    // file that the runs do not describe at all. Both are zeros in data, and each was
    // reported with a warning.
    std::uint64_t unreadBytes = 0;
    std::uint64_t undescribedBytes = 0;
};

// Step 1 of the desktop program's recover button: a recovery starts only when a result
// row is selected (currentRow >= 1) and the first result row's location cell is neither
// empty nor a single blank. The location itself is ParseLocation of the row's cell.
bool SelectionAllowsRecovery(int currentRow, std::string_view firstRowLocationCell);

// "Attempting to restore from FileRecord ${location}", the first line of a recovery.
std::string AttemptingRecoveryMessage(std::uint64_t location);

// Opens driveText read-only for a recovery. On failure logs "Invalid Handle Value : Error
// {code}" and shows the error box "Invalid Handle Value\r\nError {code}"; the result's
// volume is null and its errorCode and errorText say why. On success logs
// "Drive {driveText}\ Successfully Opened".
OpenVolumeResult OpenVolumeForRecovery(std::string_view driveText, Reporter& reporter);

// Re-reads the record at location (geometry.BytesPerFileRecord bytes) and rebuilds the
// file. Nothing when a step ends the recovery (the reporter has been told why): the
// record fails its fixup, is no longer a deleted file, has no usable $DATA attribute, or
// its data runs cannot be processed. Attributes too short for the fields read from them
// are treated as missing. In debug mode the fixed-up record is dumped to
// "filerecord_fixedup.txt".
std::optional<RecoveredFile> RecoverRecord(VolumeReader& volume, const VolumeGeometry& geometry,
                                           std::uint64_t location, Reporter& reporter);

// Logs the attempt line, opens driveText and runs RecoverRecord on it: the whole road of a
// recovery from a location up to the details dialog. The volume is closed on return.
std::optional<RecoveredFile> RecoverFromDrive(std::string_view driveText, const VolumeGeometry& geometry,
                                              std::uint64_t location, Reporter& reporter);

}  // namespace brevinor
