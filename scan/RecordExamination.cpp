/*
 * Turns a fixed-up file record, or the attributes gathered from its base and extension records,
 * into the FoundFile a listing shows. ListedAttributes takes attributes one at a time through
 * Offer and keeps the first standard information, the first Win32 or POSIX name and the first
 * unnamed data stream; it can also collect named streams. Fill or FillNameless then writes the
 * found file. ExamineBaseRecord serves the single-record entry points, while ExamineWithExtensions
 * and ExamineGatheredAttributes offer attributes drawn from several records.
 */
#include "scan/RecordExamination.h"

#include <optional>

#include "common/TextFormat.h"
#include "volume/DataAttribute.h"
#include "volume/FileAttributes.h"
#include "volume/FileName.h"
#include "volume/FileRecord.h"
#include "volume/StandardInformation.h"

namespace brevinor {
namespace {

// The attributes a listed file needs: the first standard information, the first name
// that is not a DOS alias and the first unnamed data stream (its extent at VCN 0, which
// carries the sizes, when the attributes come from several records).
struct ListedAttributes {
    std::optional<Attribute> info;
    std::optional<Attribute> name;
    std::optional<Attribute> data;
    // Tells the caller that extension records may hold what the base record alone lacks.
    bool hasAttributeList = false;
    bool anyName = false;  // a $FILE_NAME of any namespace, a DOS alias included
    std::vector<FoundFile::NamedStream>* streams = nullptr;  // collects named streams when set

    bool Complete() const { return info && name && data; }
    // wantFirstExtent is false for one record's own attributes. It is true for attributes gathered
    // from several records, where a later extent of the unnamed stream could otherwise be taken
    // first.
    void Offer(const Attribute& a, bool wantFirstExtent) {
        switch (a.Type()) {
            case layout::kTypeStandardInformation:
                if (!info) info = a;
                break;
            case layout::kTypeFileName:
                if (!name && FileName::IsWin32OrPosix(a)) name = a;
                // Set even for a DOS alias or a second name, so FillNameless can tell a record
                // with only a DOS alias from one with no name at all.
                anyName = true;
                break;
            case layout::kTypeData:
                if (!data && !a.IsNamed() && (!wantFirstExtent || IsFirstExtent(a))) data = a;
                // Named streams are collected whether or not data is already found. AddStream
                // keeps only a resident stream or its VCN 0 extent, so a stream split over records
                // is listed once.
                if (streams != nullptr && a.IsNamed()) AddStream(a);
                break;
            case layout::kTypeAttributeList:
                hasAttributeList = true;
                break;
            default:
                break;
        }
    }
    void AddStream(const Attribute& a) {
        const auto d = DataAttribute::From(a);
        if (!d || (!d->IsResident() && d->StartingVcn() != 0)) return;
        streams->push_back({Utf16LeToUtf8(a.NameUtf16()), d->Size()});
    }
    static bool IsFirstExtent(const Attribute& a) {
        const auto d = DataAttribute::From(a);
        return d && (d->IsResident() || d->StartingVcn() == 0);
    }

    // Fills found from the attributes; false when one is missing or the $DATA is damaged
    // (the recovery would refuse it with the same reading).
    bool Fill(FoundFile& found) const {
        if (!Complete()) return false;
        const std::optional<DataAttribute> stream = DataAttribute::From(*data);
        if (!stream) return false;
        const StandardInformation times(*info);
        found.creationTime = times.CreationTime();
        found.changeTime = times.ChangeTime();
        found.mftChangeTime = times.MftChangeTime();
        found.accessTime = times.AccessTime();
        const FileName fileName = *FileName::From(*name);
        // found is reused from record to record, so the old name is cleared before the new one is
        // appended.
        found.name.clear();
        AppendUtf16LeAsUtf8(found.name, fileName.NameUtf16());
        found.parent = fileName.Parent();
        found.size = stream->Size();
        found.nameless = false;
        return true;
    }

    // Fills found for a file that has data but no name left; false when it has a name (a
    // DOS alias alone included: such a record is left out, as it always was), no data, or
    // data of no size.
    bool FillNameless(std::uint64_t recordNumber, FoundFile& found) const {
        if (name || anyName || !data) return false;
        const std::optional<DataAttribute> stream = DataAttribute::From(*data);
        if (!stream || stream->Size() == 0) return false;
        // Times are zeroed first so that a record with no standard information, or one without
        // times, does not keep the previous record's values.
        found.creationTime = found.changeTime = found.mftChangeTime = found.accessTime = 0;
        if (info) {
            const StandardInformation times(*info);
            if (times.HasTimes()) {
                found.creationTime = times.CreationTime();
                found.changeTime = times.ChangeTime();
                found.mftChangeTime = times.MftChangeTime();
                found.accessTime = times.AccessTime();
            }
        }
        found.name = NamelessRecordName(recordNumber);
        // Cleared so that no earlier record's parent reference stays in found.
        found.parent = {};
        found.size = stream->Size();
        found.nameless = true;
        return true;
    }
};

}  // namespace

namespace {

bool ExamineBaseRecord(ByteView bytes, FoundFile& found, bool& needsExtensions, bool listStreams, bool deletedOnly) {
    needsExtensions = false;
    found.streams.clear();
    const std::optional<FileRecord> record = FileRecord::From(bytes);
    if (!record || !record->IsBaseRecord()) return false;
    // With deletedOnly, only deleted files go on; otherwise every base record that is not a
    // directory goes on, in use or not.
    if (deletedOnly ? !record->IsDeletedFile() : record->IsDirectory()) return false;
    found.sequence = record->SequenceNumber();
    ListedAttributes listed;
    if (listStreams) listed.streams = &found.streams;
    AttributeWalk walk = record->Attributes();
    // Stops as soon as the three attributes are found, unless named streams are listed, which
    // needs the whole walk.
    while (!listed.Complete() || listStreams) {
        const std::optional<Attribute> a = walk.Next();
        if (!a) break;
        listed.Offer(*a, false);
    }
    if (listed.Fill(found)) return true;
    // Only a failed fill can ask for extensions, and only when the record has an attribute list to
    // lead to them.
    needsExtensions = listed.hasAttributeList;
    return false;
}

}  // namespace

bool ExamineRecord(ByteView bytes, FoundFile& found, bool& needsExtensions, bool listStreams) {
    return ExamineBaseRecord(bytes, found, needsExtensions, listStreams, true);
}

bool ExamineAnyFileRecord(ByteView bytes, FoundFile& found, bool& needsExtensions, bool listStreams) {
    return ExamineBaseRecord(bytes, found, needsExtensions, listStreams, false);
}

// Takes any non-directory base record, in use or not; the extension hint is dropped.
bool ExamineCarvedRecord(ByteView bytes, FoundFile& found, bool listStreams) {
    bool needsExtensions = false;
    return ExamineBaseRecord(bytes, found, needsExtensions, listStreams, false);
}

bool ExamineWithExtensions(ByteView bytes, std::uint64_t recordNumber, const MftRecordReader& reader,
                           VolumeReader& volume, std::uint32_t clusterSize, FoundFile& found, bool listStreams) {
    // Gathers the attributes of the base record and, through reader, of its extension records.
    // Offering them with wantFirstExtent true means the unnamed data must be the extent at VCN 0.
    const FileAttributes attributes = GatherFileAttributes(bytes, recordNumber, &reader, volume, clusterSize);
    found.streams.clear();
    ListedAttributes listed;
    if (listStreams) listed.streams = &found.streams;
    for (const Attribute& a : attributes.attributes) listed.Offer(a, true);
    return listed.Fill(found);
}

// For example, record 42 gives "(record 42)".
std::string NamelessRecordName(std::uint64_t recordNumber) {
    return "(record " + std::to_string(recordNumber) + ")";
}

bool ExamineNamelessRecord(ByteView bytes, std::uint64_t recordNumber, FoundFile& found, bool listStreams) {
    found.streams.clear();
    const std::optional<FileRecord> record = FileRecord::From(bytes);
    if (!record || !record->IsBaseRecord() || !record->IsDeletedFile()) return false;
    found.sequence = record->SequenceNumber();
    ListedAttributes listed;
    if (listStreams) listed.streams = &found.streams;
    AttributeWalk walk = record->Attributes();
    while (const auto a = walk.Next()) listed.Offer(*a, false);
    return listed.FillNameless(recordNumber, found);
}

bool ExamineGatheredAttributes(const std::vector<Attribute>& attributes, std::uint64_t recordNumber, FoundFile& found,
                               bool listStreams, bool& nameless) {
    nameless = false;
    found.streams.clear();
    ListedAttributes listed;
    if (listStreams) listed.streams = &found.streams;
    for (const Attribute& a : attributes) listed.Offer(a, true);
    // A full fill wins. The nameless form is tried only when it fails, and nameless tells the
    // caller which one filled found.
    if (listed.Fill(found)) return true;
    nameless = listed.FillNameless(recordNumber, found);
    return nameless;
}

bool ExamineFixedUpRecord(ByteView bytes, FoundFile& found) {
    bool needsExtensions = false;
    // Deleted files only, without named streams; the extension hint is not passed on.
    return ExamineRecord(bytes, found, needsExtensions, false);
}

}  // namespace brevinor
