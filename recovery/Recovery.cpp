#include "recovery/Recovery.h"

#include "common/TextFormat.h"
#include "recovery/WofPlan.h"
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

std::string ErrorHeading(std::uint64_t location) {
    return "Error during File Recovery (File Record Address : " + FormatLocation(location) + ")";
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

// A file whose attributes leave it without a name, or without a plan for every byte of the
// wanted stream: its attribute list may have been cut short.
bool LooksIncomplete(const FileAttributes& file, const VolumeGeometry& geometry, std::uint64_t volumeSize,
                     const RecoverOptions& options) {
    if (!FindRecordAttributes(file).name) return true;
    const Result<StreamPlan> plan = PlanStream(file, options.streamName, geometry.BytesPerCluster, volumeSize);
    return !plan || plan->UndescribedBytes() != 0;
}

// The record's own number, as an NTFS 3.1 header keeps it (bytes 44-47, when the header is
// long enough to hold it): a carved record has no place in the live MFT to tell it.
std::optional<std::uint64_t> HeaderRecordNumber(ByteView record) {
    constexpr std::size_t kHeaderRecordNumber = 44;
    if (ReadU16(record, kRecordFirstAttributeOffset) < kHeaderRecordNumber + 4) return std::nullopt;
    return ReadU32(record, kHeaderRecordNumber);
}

// Completes the file with the extension records that name it as their base, when its
// attribute list is there but may no longer lead to all of them.
void AddExtensionsFoundByBase(FileAttributes& attributes, const FileRecord& base, std::optional<std::uint64_t> number,
                              VolumeReader& volume, const VolumeGeometry& geometry, const MftMap* map,
                              const RecoverOptions& options) {
    if (!attributes.hasAttributeList || !number || *number == 0) return;
    const ExtensionRecordMap* byBase = options.extensionsByBase;
    std::optional<ExtensionRecordMap> walked;
    if (byBase == nullptr) {
        if (options.carved || map == nullptr || !LooksIncomplete(attributes, geometry, volume.Size(), options)) return;
        std::optional<ExtensionRecordMap>& kept = options.extensionCache != nullptr ? *options.extensionCache : walked;
        if (!kept) kept = FindExtensionRecords(volume, *map, geometry.BytesPerFileRecord);
        byBase = &*kept;
    }
    const std::size_t added = AddExtensionRecordsByBase(attributes, *number, base.SequenceNumber(), *byBase, volume);
    // A carved file's list is not read (its record numbers now name the live MFT's records):
    // the extension records found by base stand in for it.
    if (options.carved && added != 0) std::erase(attributes.problems, std::string(kListRecordsNotRead));
}

void ReadDates(const RecordAttributes& attributes, RecoveredFile& file) {
    if (attributes.info && StandardInformation(*attributes.info).HasTimes()) {
        const StandardInformation info(*attributes.info);
        file.creationTime = info.CreationTime();
        file.changeTime = info.ChangeTime();
        file.creation = FileTimeToLocalDateTime(*file.creationTime);
        file.change = FileTimeToLocalDateTime(*file.changeTime);
        return;
    }
    file.creation = file.change = CurrentLocalDateTime();
}

void ReadName(const RecordAttributes& attributes, RecoveredFile& file) {
    if (attributes.name) {
        file.name = Utf16LeToUtf8(FileName::From(*attributes.name)->NameUtf16());
        file.nameFound = true;
        return;
    }
    file.name = std::string(kUntitledFileName);
}

Result<void> ReadData(const FileAttributes& attributes, const VolumeGeometry& geometry, std::uint64_t volumeSize,
                      const RecoverOptions& options, RecoveredFile& file, RecoveryTrace& trace) {
    // The first $DATA of the wanted stream, for the facts the trace keeps about it.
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
        if (first) trace.dataDamage = damage.Message();
        trace.end = RecoveryTrace::End::NoData;
        return Error::Plain("Error : Unable to get any DataType information");
    }
    file.nonResident = !data->IsResident();
    RecoveryTrace::DataFacts facts;
    facts.nonResident = file.nonResident;
    facts.attributeLength = data->Header().LengthField();
    if (file.nonResident) {
        facts.runListOffset = data->RunListOffset();
        facts.realSize = data->RealSize();
    } else {
        facts.valueOffset = ReadU16(data->Header().Bytes(), kAttrValueOffset);
        facts.valueSize = data->Value().size();
    }
    trace.data = facts;

    Result<StreamPlan> plan = PlanStream(attributes, options.streamName, geometry.BytesPerCluster, volumeSize);
    if (!plan) {
        trace.end = RecoveryTrace::End::DataRunsUnusable;
        trace.stepError = plan.error();
        return Error::Plain("Error : Unable to compute correctly the DataRuns information : " + plan.error().Message());
    }
    file.stream = std::move(plan).value();
    if (options.raw && file.stream.wof && file.stream.wof->problem.empty()) {
        const std::shared_ptr<const WofSource> wof = file.stream.wof;
        file.stream = wof->stored;
    }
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
                                    const RecoverOptions& options, RecoveryTrace* traceOrNull) {
    RecoveryTrace unused;
    RecoveryTrace& trace = traceOrNull != nullptr ? *traceOrNull : unused;
    using End = RecoveryTrace::End;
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
        trace.end = End::Unreadable;
        trace.stepError = error;
        return error;
    }
    Result<UpdateSequenceFixup> fixup = ApplyUpdateSequence(record, "FILE");
    if (!fixup) {
        trace.end = End::NotFixedUp;
        trace.stepError = fixup.error();
        return Error::Plain(ErrorHeading(location) + " : " + fixup.error().Message());
    }
    trace.tornBlocks = fixup->tornBlocks;
    if (trace.keepFixedUpRecord) trace.fixedUpRecord = record;

    const std::optional<FileRecord> view = FileRecord::From(record);
    trace.carvedInUse = options.carved && view && !view->IsDeletedFile();
    if (view && !view->IsDeletedFile() && !options.carved && !options.inUse) {
        trace.end = End::NotDeleted;
        return Error::Plain("Error : The file seems no longer listed as Deleted.");
    }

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
    FileAttributes attributes =
        view ? GatherFileAttributes(record, recordNumber.value_or(0), reader ? &*reader : nullptr, volume,
                                    geometry.BytesPerCluster)
             : FileAttributes{};
    if (view) {
        const std::optional<std::uint64_t> number = options.carved ? HeaderRecordNumber(record) : recordNumber;
        AddExtensionsFoundByBase(attributes, *view, number, volume, geometry, map, options);
    }

    RecoveredFile file;
    file.location = location;
    file.tornBlocks = std::move(fixup->tornBlocks);
    const RecordAttributes found = FindRecordAttributes(attributes);
    ReadDates(found, file);
    ReadName(found, file);
    trace.creationTime = file.creationTime;
    trace.changeTime = file.changeTime;
    if (file.nameFound) trace.name = file.name;
    if (Result<void> data = ReadData(attributes, geometry, volume.Size(), options, file, trace); !data) {
        return data.error();
    }
    trace.end = End::Recovered;
    file.problems = attributes.problems;
    file.namedStreams = NamedStreams(attributes);
    return file;
}

Result<RecoveredFile> RecoverFromOpenedDrive(std::unique_ptr<VolumeReader> volume, const VolumeGeometry& geometry,
                                             std::uint64_t location, const RecoverOptions& options,
                                             RecoveryTrace* trace) {
    std::shared_ptr<VolumeReader> source = std::move(volume);
    Result<RecoveredFile> file = RecoverRecord(*source, geometry, location, options, trace);
    if (file) file->source = std::move(source);
    return file;
}

}  // namespace brevinor
