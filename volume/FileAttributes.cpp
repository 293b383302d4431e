#include "volume/FileAttributes.h"

#include <algorithm>
#include <set>

#include "volume/AttributeList.h"
#include "volume/DataAttribute.h"
#include "volume/DataRuns.h"
#include "volume/FileRecord.h"
#include "volume/RecordLayout.h"

namespace brevinor {
namespace {

// The largest attribute list read from clusters: far above what any file needs (each
// entry is about 32 bytes), and a bound against a damaged size.
constexpr std::uint64_t kMaxAttributeListBytes = 16u << 20;

bool SequenceAgrees(std::uint16_t expected, std::uint16_t found) {
    return found == expected || found == static_cast<std::uint16_t>(expected + 1);
}

// The value of an $ATTRIBUTE_LIST, resident or in clusters of its own.
bool ReadListValue(const Attribute& list, VolumeReader& volume, std::uint32_t clusterSize, TDynamicCharArray& out,
                   std::string& problem) {
    const auto data = DataAttribute::From(list);  // the same residency rules as $DATA
    if (!data) {
        problem = "the attribute list is damaged";
        return false;
    }
    if (data->IsResident()) {
        out.assign(data->Value().begin(), data->Value().end());
        return true;
    }
    const Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
    const auto extents = runs ? RunsToExtents(*runs, 0, clusterSize) : std::nullopt;
    if (!extents || data->RealSize() > kMaxAttributeListBytes) {
        problem = "the attribute list's runs are damaged";
        return false;
    }
    out.assign(static_cast<std::size_t>(data->RealSize()), 0);
    for (const Extent& e : *extents) {
        if (e.streamOffset >= out.size()) break;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(e.length, out.size() - e.streamOffset));
        const MutableByteView target(out.data() + e.streamOffset, n);
        if (e.sparse || ReadVolumeAt(volume, e.volumeOffset, target) != n) {
            problem = "the attribute list could not be read";
            return false;
        }
    }
    return true;
}

}  // namespace

FileAttributes GatherFileAttributes(ByteView baseRecord, std::uint64_t baseNumber, const MftRecordReader* reader,
                                    VolumeReader& volume, std::uint32_t clusterSize) {
    FileAttributes out;
    out.records.push_back(std::make_unique<TDynamicCharArray>(baseRecord.begin(), baseRecord.end()));
    const auto base = FileRecord::From(*out.records.front());
    if (!base) return out;

    std::optional<Attribute> list;
    AttributeWalk walk = base->Attributes();
    while (const auto a = walk.Next()) {
        out.attributes.push_back(*a);
        if (a->Type() == layout::kTypeAttributeList && !list) list = a;
    }
    if (!list) return out;
    out.hasAttributeList = true;
    if (reader == nullptr) {
        out.problems.push_back(std::string(kListRecordsNotRead));
        return out;
    }

    TDynamicCharArray value;
    std::string problem;
    if (!ReadListValue(*list, volume, clusterSize, value, problem)) {
        out.problems.push_back(problem);
        return out;
    }
    // Each extension record once, in the order the list names them.
    std::vector<FileReference> segments;
    std::set<std::uint64_t> seen = {baseNumber};
    AttributeListWalk entries(value);
    while (const auto entry = entries.Next()) {
        if (seen.insert(entry->segment.record).second) segments.push_back(entry->segment);
    }
    if (entries.Damage()) out.problems.push_back("the attribute list is damaged at " + entries.Damage()->Message());

    const std::uint16_t baseSequence = base->SequenceNumber();
    for (const FileReference& segment : segments) {
        auto buffer = std::make_unique<TDynamicCharArray>();
        if (const Result<void> read = reader->Read(segment.record, *buffer); !read) {
            out.problems.push_back(read.error().Message());
            continue;
        }
        const auto record = FileRecord::From(*buffer);
        const bool belongs = record && record->BaseRecord().record == baseNumber &&
                             SequenceAgrees(record->BaseRecord().sequence, baseSequence) &&
                             SequenceAgrees(segment.sequence, record->SequenceNumber());
        if (!belongs) {
            out.problems.push_back("record " + std::to_string(segment.record) + " now belongs to another file");
            continue;
        }
        AttributeWalk extensionWalk = record->Attributes();
        while (const auto a = extensionWalk.Next()) out.attributes.push_back(*a);
        out.records.push_back(std::move(buffer));
    }
    return out;
}

}  // namespace brevinor
