#include "recovery/Recovery.h"

#include <exception>

#include "common/TextFormat.h"
#include "recovery/ProcessDataRuns.h"
#include "volume/Attribute.h"
#include "volume/RecordLayout.h"
#include "volume/UpdateSequence.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

using namespace layout;

// The bytes each attribute must hold for the fields read from it; a shorter attribute
// (a damaged record) counts as missing.
constexpr std::size_t kStdInfoMinLength = kStdInfoChangeTime + 8;  // 0x28
constexpr std::size_t kFileNameMinLength = kFileNameChars;         // 0x5A: length and namespace bytes
constexpr std::size_t kDataMinLength = kAttrNonResident + 1;       // 0x09
constexpr std::size_t kNonResidentDataMinLength = kAttrRealSize + 8;  // 0x38
constexpr std::size_t kResidentDataMinLength = kAttrValueOffset + 2;  // 0x16
constexpr std::size_t kAttrInitializedSize = 56;                       // u64, non-resident

std::string Hex(std::uint64_t value) { return "$" + FormatHex(value, 2); }

// "Error during File Recovery (File Record Address : ${location})".
std::string ErrorHeading(std::uint64_t location) {
    return "Error during File Recovery (File Record Address : " + FormatLocation(location) + ")";
}
std::string WarningHeading(std::uint64_t location) {
    return "Warning during File Recovery (File Record Address : " + FormatLocation(location) + ")";
}

// Logs "Error : {reason}" and shows the recovery's error box for it.
void EndWithError(Reporter& reporter, std::uint64_t location, const std::string& logLine, const std::string& reason) {
    reporter.Log(logLine, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", ErrorHeading(location) + "\r\n" + reason + "\r\nUnable to continue.");
}

void ReadDates(ByteView record, std::uint64_t location, RecoveredFile& file, Reporter& reporter) {
    const ByteView info = FindAttribute(record, kTypeStandardInformation, false);
    if (info.size() >= kStdInfoMinLength) {
        file.creationTime = ReadU64(info, kStdInfoCreationTime);
        file.changeTime = ReadU64(info, kStdInfoChangeTime);
        reporter.Log("FileCreationTime : " + std::to_string(*file.creationTime), LogColour::Blue);
        reporter.Log("FileChangeTime : " + std::to_string(*file.changeTime), LogColour::Blue);
        file.creation = FileTimeToLocalDateTime(*file.creationTime);
        file.change = FileTimeToLocalDateTime(*file.changeTime);
        reporter.Log("DateTime information retrieved", LogColour::Green);
        return;
    }
    file.creation = file.change = CurrentLocalDateTime();
    reporter.Log("Warning : Unable to retrieve the file DateTime information.", LogColour::Maroon);
    reporter.Log("DateTime information recreated (default value: now)", LogColour::Maroon);
    reporter.ShowBox(BoxKind::Warning, "Warning",
                     WarningHeading(location) +
                         "\r\nUnable to retrieve the file DateTime information.\r\nDefault values will be used instead.");
}

void ReadName(ByteView record, std::uint64_t location, RecoveredFile& file, Reporter& reporter) {
    const ByteView name = FindAttribute(record, kTypeFileName, true);
    if (name.size() >= kFileNameMinLength) {
        const std::size_t units = ReadU8(name, kFileNameLength);
        file.name = Utf16LeToUtf8(SliceClamped(name, kFileNameChars, 2 * units));
        file.nameFound = true;
        reporter.Log("FileName : " + file.name, LogColour::Blue);
        reporter.Log("FileName information retrieved", LogColour::Green);
        return;
    }
    file.name = std::string(kUntitledFileName);
    reporter.Log("Warning : Unable to retrieve the file FileName information.", LogColour::Maroon);
    reporter.Log("FileName information recreated (default value: UntitledFile.xxx)", LogColour::Maroon);
    reporter.ShowBox(BoxKind::Warning, "Warning",
                     WarningHeading(location) +
                         "\r\nUnable to retrieve the file FileName information.\r\nDefault value will be used instead.");
}

// Zero bytes put in place of data that could not be had are a fallback: logged in maroon
// and shown in a warning box, so that an incomplete file is never taken for a whole one.
void WarnAboutZeroFilledData(Reporter& reporter, std::uint64_t location, const RecoveredFile& file) {
    const auto warn = [&](const std::string& what) {
        reporter.Log("Warning : " + what + " They were replaced by zeros.", LogColour::Maroon);
        reporter.ShowBox(BoxKind::Warning, "Warning",
                         WarningHeading(location) + "\r\n" + what + "\r\nThey were replaced by zeros.");
    };
    if (file.undescribedBytes != 0) {
        warn("The Data Runs do not describe the last " + std::to_string(file.undescribedBytes) +
             " Bytes of the file.");
    }
    if (file.unreadBytes != 0) {
        warn(std::to_string(file.unreadBytes) + " Bytes of the file could not be read from the drive.");
    }
}

// The first $DATA attribute, or an empty view when there is none or it is too short for
// the fields that its residency makes the recovery read.
ByteView FindUsableData(ByteView record) {
    const ByteView data = FindAttribute(record, kTypeData, false);
    if (data.size() < kDataMinLength) return {};
    const bool nonResident = ReadU8(data, kAttrNonResident) == 1;
    if (data.size() < (nonResident ? kNonResidentDataMinLength : kResidentDataMinLength)) return {};
    return data;
}

bool ReadData(VolumeReader& volume, const VolumeGeometry& geometry, ByteView record, std::uint64_t location,
              RecoveredFile& file, Reporter& reporter) {
    const ByteView data = FindUsableData(record);
    if (data.empty()) {
        EndWithError(reporter, location, "Error : Unable to get any DataType information",
                     "Unable to get any DataType information.");
        return false;
    }
    file.nonResident = ReadU8(data, kAttrNonResident) == 1;
    reporter.Log(std::string("Non-Resident Flag : ") + (file.nonResident ? "1" : "0"), LogColour::Blue);
    reporter.Log("Data Attribute Size : " + std::to_string(ReadU32(data, kAttrLength)), LogColour::Blue);

    if (file.nonResident) {
        reporter.Log("The Data Attribute is Non-Resident.", LogColour::Black);
        const std::uint16_t runListOffset = ReadU16(data, kAttrRunListOffset);
        const std::uint64_t realSize = ReadU64(data, kAttrRealSize);
        // The initialized size follows the real size in every non-resident header; bytes
        // past it read as zeros.
        const std::uint64_t initializedSize =
            FieldFits(data, kAttrInitializedSize, 8) ? ReadU64(data, kAttrInitializedSize) : realSize;
        reporter.Log("Offset To Data Runs : " + Hex(runListOffset), LogColour::Blue);
        reporter.Log("Data Size : " + Hex(realSize), LogColour::Blue);
        const ByteView runList = SliceClamped(data, runListOffset, data.size());
        reporter.Log("Data Runs retrieved.", LogColour::Green);
        try {
            ProcessedData processed =
                ProcessDataRuns(volume, runList, geometry.BytesPerCluster, realSize, reporter, initializedSize);
            file.data = std::move(processed.data);
            file.unreadBytes = processed.unreadBytes;
            file.undescribedBytes = processed.describedBytes < realSize ? realSize - processed.describedBytes : 0;
        } catch (...) {
            EndWithError(reporter, location, "Error : Unable to compute correctly the DataRuns information.",
                         "Unable to compute correctly the DataRuns information.");
            return false;
        }
        WarnAboutZeroFilledData(reporter, location, file);
        return true;
    }

    reporter.Log("The Data Attribute is Resident.", LogColour::Black);
    const std::uint32_t valueLength = ReadU32(data, kAttrValueLength);
    const std::uint16_t valueOffset = ReadU16(data, kAttrValueOffset);
    reporter.Log("Offset To Data : " + Hex(valueOffset), LogColour::Blue);
    reporter.Log("Data Size : " + Hex(valueLength), LogColour::Blue);
    const ByteView value = SliceClamped(data, valueOffset, valueLength);
    file.data.assign(value.begin(), value.end());
    reporter.Log("Data Recovered", LogColour::Green);
    return true;
}

}  // namespace

bool SelectionAllowsRecovery(int currentRow, std::string_view firstRowLocationCell) {
    return currentRow >= 1 && !firstRowLocationCell.empty() && firstRowLocationCell != " ";
}

std::string AttemptingRecoveryMessage(std::uint64_t location) {
    return "Attempting to restore from FileRecord " + FormatLocation(location);
}

OpenVolumeResult OpenVolumeForRecovery(std::string_view driveText, Reporter& reporter) {
    OpenVolumeResult open = OpenVolumeReportingFailure(driveText, reporter, "\r\n");
    if (!open.volume) return open;
    reporter.Log("Drive " + std::string(driveText) + "\\ Successfully Opened", LogColour::Green);
    return open;
}

std::optional<RecoveredFile> RecoverRecord(VolumeReader& volume, const VolumeGeometry& geometry,
                                           std::uint64_t location, Reporter& reporter) {
    TDynamicCharArray record(geometry.BytesPerFileRecord, 0);
    ReadVolumeAt(volume, location, record);
    try {
        FixupUpdateSequence(record, reporter);
    } catch (const std::exception& e) {
        reporter.Log(ErrorHeading(location) + " : " + e.what(), LogColour::Red);
        reporter.ShowBox(BoxKind::Error, "Error",
                         ErrorHeading(location) + "\r\n" + e.what() + "\r\nUnable to continue.");
        return std::nullopt;
    }
    reporter.Log("FileRecord Data FixedUp", LogColour::Green);
    if (reporter.DebugMode()) {
        const std::size_t written = reporter.WriteDump("filerecord_fixedup.txt", record);
        reporter.Log("FixedUp FileRecordData Written : filerecord_fixedup.txt (" + std::to_string(written) + " Bytes)",
                     LogColour::Blue);
    }

    if (ReadU16(record, kRecordFlags) != 0) {
        EndWithError(reporter, location, "Error : The file seems no longer listed as Deleted.",
                     "The file seems no longer listed as Deleted.");
        return std::nullopt;
    }
    reporter.Log("File actually listed as Deleted.", LogColour::Green);

    RecoveredFile file;
    file.location = location;
    ReadDates(record, location, file, reporter);
    ReadName(record, location, file, reporter);
    if (!ReadData(volume, geometry, record, location, file, reporter)) return std::nullopt;
    return file;
}

std::optional<RecoveredFile> RecoverFromDrive(std::string_view driveText, const VolumeGeometry& geometry,
                                              std::uint64_t location, Reporter& reporter) {
    reporter.Log(AttemptingRecoveryMessage(location), LogColour::Black);
    const OpenVolumeResult open = OpenVolumeForRecovery(driveText, reporter);
    if (!open.volume) return std::nullopt;
    return RecoverRecord(*open.volume, geometry, location, reporter);
}

}  // namespace brevinor
