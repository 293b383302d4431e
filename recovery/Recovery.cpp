#include "recovery/Recovery.h"

#include "common/TextFormat.h"
#include "volume/FileAttributes.h"
#include "volume/MftOwnRecord.h"
#include "volume/MftRecordReader.h"
#include "volume/DataAttribute.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"
#include "volume/StandardInformation.h"
#include "volume/UpdateSequence.h"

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

// Logs "Error : {reason}" and shows the recovery's error box for it; the error the
// recovery returns holds the same line.
Error EndWithError(Reporter& reporter, std::uint64_t location, const std::string& logLine, const std::string& reason) {
    reporter.Log(logLine, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", ErrorHeading(location) + "\r\n" + reason + "\r\nUnable to continue.");
    return Error::Plain(logLine);
}

// A step on the record itself failed (it could not be read, or fixed up): the heading and
// the error on one red line, which is returned, and in the box.
std::string EndWithRecordError(Reporter& reporter, std::uint64_t location, const Error& error) {
    const std::string message = error.Message();
    const std::string line = ErrorHeading(location) + " : " + message;
    reporter.Log(line, LogColour::Red);
    reporter.ShowBox(BoxKind::Error, "Error", ErrorHeading(location) + "\r\n" + message + "\r\nUnable to continue.");
    return line;
}

// The attributes a recovery reads, from the base record and its extension records: the
// first standard information and the first name that is not a DOS alias.
struct RecordAttributes {
    std::optional<Attribute> info;
    std::optional<Attribute> name;
};

RecordAttributes FindRecordAttributes(const FileAttributes& file) {
    RecordAttributes out;
    for (const Attribute& a : file.attributes) {
        if (a.Type() == kTypeStandardInformation && !out.info) out.info = a;
        if (a.Type() == kTypeFileName && !out.name && FileName::IsWin32OrPosix(a)) out.name = a;
    }
    return out;
}

bool HasAttributeList(const FileRecord& record) {
    AttributeWalk walk = record.Attributes();
    while (const auto a = walk.Next()) {
        if (a->Type() == kTypeAttributeList) return true;
    }
    return false;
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

Result<void> ReadData(const FileAttributes& attributes, const VolumeGeometry& geometry, std::uint64_t volumeSize,
                      std::uint64_t location, const RecoverOptions& options, RecoveredFile& file, Reporter& reporter) {
    // The first $DATA of the wanted stream, for the log lines that describe it.
    std::optional<Attribute> first;
    for (const Attribute& a : attributes.attributes) {
        if (a.Type() != kTypeData) continue;
        if (options.streamName.empty() ? a.IsNamed() : Utf16LeToUtf8(a.NameUtf16()) != options.streamName) continue;
        first = a;
        break;
    }
    Error damage;
    const std::optional<DataAttribute> data = first ? DataAttribute::From(*first, &damage) : std::nullopt;
    if (!data) {
        if (first) reporter.Log("$DATA attribute damaged : " + damage.Message(), LogColour::Blue);
        return EndWithError(reporter, location, "Error : Unable to get any DataType information",
                            "Unable to get any DataType information.");
    }
    file.nonResident = !data->IsResident();
    reporter.Log(std::string("Non-Resident Flag : ") + (file.nonResident ? "1" : "0"), LogColour::Blue);
    reporter.Log("Data Attribute Size : " + std::to_string(data->Header().LengthField()), LogColour::Blue);
    if (file.nonResident) {
        reporter.Log("The Data Attribute is Non-Resident.", LogColour::Black);
        reporter.Log("Offset To Data Runs : " + Hex(data->RunListOffset()), LogColour::Blue);
        reporter.Log("Data Size : " + Hex(data->RealSize()), LogColour::Blue);
        reporter.Log("Data Runs retrieved.", LogColour::Green);
    } else {
        reporter.Log("The Data Attribute is Resident.", LogColour::Black);
        reporter.Log("Offset To Data : " + Hex(ReadU16(data->Header().Bytes(), kAttrValueOffset)), LogColour::Blue);
        reporter.Log("Data Size : " + Hex(data->Value().size()), LogColour::Blue);
    }

    Result<StreamPlan> plan = PlanStream(attributes, options.streamName, geometry.BytesPerCluster, volumeSize);
    if (!plan) {
        // The window keeps its fixed line and box; the reason follows on the log, and is
        // what the error says.
        const std::string fixedLine = "Error : Unable to compute correctly the DataRuns information.";
        EndWithError(reporter, location, fixedLine, "Unable to compute correctly the DataRuns information.");
        reporter.Log("Reason : " + plan.error().Message(), LogColour::Red);
        return Error::Plain("Error : Unable to compute correctly the DataRuns information : " + plan.error().Message());
    }
    file.stream = std::move(plan).value();
    reporter.Log(file.nonResident ? "Data Runs processed : Data Recovered" : "Data Recovered", LogColour::Green);
    for (const std::string& problem : attributes.problems) {
        reporter.Log("Warning : Extension record left out : " + problem, LogColour::Maroon);
    }
    if (file.stream.UndescribedBytes() != 0) {
        const std::vector<ByteRange>& gaps = file.stream.undescribed;
        const bool tail = gaps.size() == 1 && gaps[0].offset + gaps[0].length == file.stream.size;
        const std::string what = "The Data Runs do not describe " + std::string(tail ? "the last " : "") +
                                 std::to_string(file.stream.UndescribedBytes()) + " Bytes of the file.";
        reporter.Log("Warning : " + what + " They were replaced by zeros.", LogColour::Maroon);
        reporter.ShowBox(BoxKind::Warning, "Warning", WarningHeading(location) + "\r\n" + what + "\r\nThey were replaced by zeros.");
    }
    if (file.stream.encrypted) reporter.Log("Warning : " + std::string(kEncryptedNote), LogColour::Maroon);
    return {};
}

}  // namespace

bool SelectionAllowsRecovery(int currentRow, std::string_view firstRowLocationCell) {
    return currentRow >= 1 && !firstRowLocationCell.empty() && firstRowLocationCell != " ";
}

std::string AttemptingRecoveryMessage(std::uint64_t location) {
    return "Attempting to restore from FileRecord " + FormatLocation(location);
}

std::string TornBlockNote(std::size_t block) {
    return "sector #" + std::to_string(block) + " of the file record may be corrupted";
}

Result<RecoveredFile> RecoverRecord(VolumeReader& volume, const VolumeGeometry& geometry, std::uint64_t location,
                                    Reporter& reporter, const RecoverOptions& options) {
    // The record's number, when the MFT's map is at hand: errors then name it.
    std::optional<std::uint64_t> recordNumber;
    if (options.mftMap != nullptr && !options.carved) recordNumber = options.mftMap->RecordNumberAt(location, geometry.BytesPerFileRecord);

    TDynamicCharArray record(geometry.BytesPerFileRecord, 0);
    const std::size_t got = ReadVolumeAt(volume, location, record);
    if (got != record.size()) {
        Error error;
        error.what = "the file record could not be read";
        error.offset = location;
        error.expected = std::to_string(record.size()) + " bytes";
        error.found = std::to_string(got);
        if (recordNumber) error.record = *recordNumber;
        EndWithRecordError(reporter, location, error);
        return error;
    }
    Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(record, "FILE");
    if (!fixup) return Error::Plain(EndWithRecordError(reporter, location, fixup.error()));
    for (const std::size_t block : fixup->tornBlocks) ReportTornBlock(block, reporter);
    reporter.Log("FileRecord Data FixedUp", LogColour::Green);
    if (reporter.DebugMode()) {
        const std::size_t written = reporter.WriteDump("filerecord_fixedup.txt", record);
        reporter.Log("FixedUp FileRecordData Written : filerecord_fixedup.txt (" + std::to_string(written) + " Bytes)",
                     LogColour::Blue);
    }

    const std::optional<FileRecord> view = FileRecord::From(record);
    if (view && !view->IsDeletedFile() && !options.carved) {
        return EndWithError(reporter, location, "Error : The file seems no longer listed as Deleted.",
                            "The file seems no longer listed as Deleted.");
    }
    reporter.Log("File actually listed as Deleted.", LogColour::Green);

    // The file's attributes, from its extension records too when it has an attribute
    // list; those records are found through the MFT's own runs.
    std::optional<MftMap> ownMap;
    const MftMap* map = options.carved ? nullptr : options.mftMap;
    if (map == nullptr && view && HasAttributeList(*view) && !options.carved) {
        if (auto mft = ReadMftOwnRecord(volume, geometry)) ownMap = std::move(mft->map);
        if (ownMap) map = &*ownMap;
    }
    std::optional<MftRecordReader> reader;
    if (map != nullptr) {
        reader.emplace(volume, *map, geometry.BytesPerFileRecord);
        if (!recordNumber) recordNumber = map->RecordNumberAt(location, geometry.BytesPerFileRecord);
    }
    const FileAttributes attributes =
        view ? GatherFileAttributes(record, recordNumber.value_or(0), reader ? &*reader : nullptr, volume,
                                    geometry.BytesPerCluster)
             : FileAttributes{};

    RecoveredFile file;
    file.location = location;
    file.tornBlocks = std::move(fixup->tornBlocks);
    const RecordAttributes found = FindRecordAttributes(attributes);
    ReadDates(found, location, file, reporter);
    ReadName(found, location, file, reporter);
    if (Result<void> data = ReadData(attributes, geometry, volume.Size(), location, options, file, reporter); !data) {
        return data.error();
    }
    file.problems = attributes.problems;
    file.namedStreams = NamedStreams(attributes);
    return file;
}

Result<RecoveredFile> RecoverFromOpenedDrive(std::unique_ptr<VolumeReader> volume, std::string_view driveText,
                                             const VolumeGeometry& geometry, std::uint64_t location,
                                             Reporter& reporter, const RecoverOptions& options) {
    reporter.Log("Drive " + std::string(driveText) + "\\ Successfully Opened", LogColour::Green);
    std::shared_ptr<VolumeReader> source = std::move(volume);
    Result<RecoveredFile> file = RecoverRecord(*source, geometry, location, reporter, options);
    if (file) file->source = std::move(source);
    return file;
}

}  // namespace brevinor
