#include "recovery/Recovery.h"

#include <exception>

#include "common/TextFormat.h"
#include "recovery/ProcessDataRuns.h"
#include "volume/DataAttribute.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"
#include "volume/StandardInformation.h"
#include "volume/UpdateSequence.h"
#include "volume/VolumeOpening.h"

namespace brevinor {
namespace {

using namespace layout;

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

// The attributes a recovery reads, found in one walk: the first standard information,
// the first name that is not a DOS alias, the first unnamed data stream.
struct RecordAttributes {
    std::optional<Attribute> info;
    std::optional<Attribute> name;
    std::optional<Attribute> data;
};

RecordAttributes FindRecordAttributes(const FileRecord& record) {
    RecordAttributes out;
    AttributeWalk walk = record.Attributes();
    while (const std::optional<Attribute> a = walk.Next()) {
        if (a->Type() == kTypeStandardInformation && !out.info) out.info = a;
        if (a->Type() == kTypeFileName && !out.name && FileName::IsWin32OrPosix(*a)) out.name = a;
        if (a->Type() == kTypeData && !out.data && !a->IsNamed()) out.data = a;
    }
    return out;
}

void ReadDates(const RecordAttributes& attributes, std::uint64_t location, RecoveredFile& file, Reporter& reporter) {
    if (attributes.info && StandardInformation(*attributes.info).HasTimes()) {
        const StandardInformation info(*attributes.info);
        file.creationTime = info.CreationTime();
        file.changeTime = info.ChangeTime();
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

void ReadName(const RecordAttributes& attributes, std::uint64_t location, RecoveredFile& file, Reporter& reporter) {
    if (attributes.name) {
        file.name = Utf16LeToUtf8(FileName::From(*attributes.name)->NameUtf16());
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

bool ReadData(VolumeReader& volume, const VolumeGeometry& geometry, const RecordAttributes& attributes,
              std::uint64_t location, RecoveredFile& file, Reporter& reporter) {
    DiskError damage;
    const std::optional<DataAttribute> data =
        attributes.data ? DataAttribute::From(*attributes.data, &damage) : std::nullopt;
    if (!data) {
        if (attributes.data) reporter.Log("$DATA attribute damaged : " + damage.Message(), LogColour::Blue);
        EndWithError(reporter, location, "Error : Unable to get any DataType information",
                     "Unable to get any DataType information.");
        return false;
    }
    file.nonResident = !data->IsResident();
    reporter.Log(std::string("Non-Resident Flag : ") + (file.nonResident ? "1" : "0"), LogColour::Blue);
    reporter.Log("Data Attribute Size : " + std::to_string(data->Header().LengthField()), LogColour::Blue);

    if (file.nonResident) {
        reporter.Log("The Data Attribute is Non-Resident.", LogColour::Black);
        const std::uint64_t realSize = data->RealSize();
        const std::uint64_t initializedSize = data->InitializedSize();
        reporter.Log("Offset To Data Runs : " + Hex(data->RunListOffset()), LogColour::Blue);
        reporter.Log("Data Size : " + Hex(realSize), LogColour::Blue);
        const ByteView runList = data->RunList();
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
    const ByteView value = data->Value();
    reporter.Log("Offset To Data : " + Hex(ReadU16(data->Header().Bytes(), kAttrValueOffset)), LogColour::Blue);
    reporter.Log("Data Size : " + Hex(value.size()), LogColour::Blue);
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

    const std::optional<FileRecord> view = FileRecord::From(record);
    if (view && !view->IsDeletedFile()) {
        EndWithError(reporter, location, "Error : The file seems no longer listed as Deleted.",
                     "The file seems no longer listed as Deleted.");
        return std::nullopt;
    }
    reporter.Log("File actually listed as Deleted.", LogColour::Green);

    RecoveredFile file;
    file.location = location;
    // A header whose first attribute lies outside the record leaves no attributes to read.
    const RecordAttributes attributes = view ? FindRecordAttributes(*view) : RecordAttributes{};
    ReadDates(attributes, location, file, reporter);
    ReadName(attributes, location, file, reporter);
    if (!ReadData(volume, geometry, attributes, location, file, reporter)) return std::nullopt;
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
