#include "scan/Condition.h"

#include <algorithm>

#include "common/CheckedMath.h"
#include "volume/DataAttribute.h"
#include "volume/FileAttributes.h"
#include "volume/FileRecord.h"
#include "volume/Wof.h"

namespace brevinor {
namespace {

// Adds one unnamed $DATA attribute (one extent of the stream) to stream; false when it is
// damaged.
bool AddDataAttribute(const Attribute& attribute, std::uint32_t clusterSize, StreamClusters& stream) {
    const auto data = DataAttribute::From(attribute);
    if (!data) return false;
    if (data->IsResident()) {
        stream.kind = StreamClusters::Kind::Resident;
        return true;
    }
    if (data->StartingVcn() < 0) return false;
    if (data->StartingVcn() == 0) {
        stream.size = data->RealSize();
        stream.initializedSize = data->InitializedSize();
    }
    const Result<std::vector<DataRun>> runs = DecodeDataRuns(data->RunList());
    const auto extents =
        runs ? RunsToExtents(*runs, static_cast<std::uint64_t>(data->StartingVcn()), clusterSize) : std::nullopt;
    if (!extents) return false;
    if (stream.kind != StreamClusters::Kind::Resident) stream.kind = StreamClusters::Kind::NonResident;
    stream.extents.insert(stream.extents.end(), extents->begin(), extents->end());
    return true;
}

// True when a named attribute's UTF-16LE name is WofCompressedData.
bool IsWofStream(const Attribute& attribute) {
    const ByteView name = attribute.NameUtf16();
    if (name.size() != kWofStreamName.size() * 2) return false;
    for (std::size_t i = 0; i < kWofStreamName.size(); ++i) {
        if (name[2 * i] != static_cast<std::uint8_t>(kWofStreamName[i]) || name[2 * i + 1] != 0) return false;
    }
    return true;
}

// What one attribute of the record adds: to the unnamed stream, or, for a file compressed
// by Windows' overlay filter, to its WofCompressedData stream and its reparse point.
struct StreamAttributes {
    explicit StreamAttributes(StreamClusters& stream) : unnamed(&stream) {}

    StreamClusters* unnamed;
    StreamClusters wof;
    bool wofSound = true;
    bool wofTag = false;

    bool Add(const Attribute& a, std::uint32_t clusterSize) {
        if (a.Type() == layout::kTypeData && !a.IsNamed()) return AddDataAttribute(a, clusterSize, *unnamed);
        if (a.Type() == layout::kTypeData && IsWofStream(a)) wofSound = AddDataAttribute(a, clusterSize, wof) && wofSound;
        if (a.Type() == kTypeReparsePoint && a.NonResidentFlag() == 0 && IsWofReparsePoint(a.ResidentValue())) wofTag = true;
        return true;
    }
    // A WOF file's bytes lie in its compressed stream: its clusters are the ones that count.
    void Finish() {
        if (!wofTag || wof.kind == StreamClusters::Kind::Unreadable) return;
        if (!wofSound && wof.kind != StreamClusters::Kind::Resident) wof.kind = StreamClusters::Kind::Unreadable;
        std::swap(*unnamed, wof);
    }
};

}  // namespace

std::string ConditionText(FileCondition condition) {
    switch (condition.state) {
        case Condition::Intact: return "Intact";
        case Condition::PartlyOverwritten:
            return "Partly overwritten (" + std::to_string(condition.percent) + " %)";
        case Condition::Overwritten: return "Overwritten";
        case Condition::Unread: return "Unread on the image: " + std::to_string(condition.percent) + " %";
        case Condition::Unknown: break;
    }
    return "Unknown";
}

std::string_view ConditionKeyword(Condition condition) {
    switch (condition) {
        case Condition::Intact: return "intact";
        case Condition::PartlyOverwritten: return "partial";
        case Condition::Overwritten: return "overwritten";
        case Condition::Unread: return "unread";
        case Condition::Unknown: break;
    }
    return "unknown";
}

std::optional<Condition> ConditionFromKeyword(std::string_view keyword) {
    for (const Condition c : {Condition::Intact, Condition::PartlyOverwritten, Condition::Overwritten, Condition::Unknown,
                              Condition::Unread}) {
        if (ConditionKeyword(c) == keyword) return c;
    }
    return std::nullopt;
}

std::string ConditionShortcoming(FileCondition condition) {
    switch (condition.state) {
        case Condition::Intact: return "";
        case Condition::PartlyOverwritten:
            return ConditionText(condition) + ": " + std::to_string(condition.percent) +
                   " % of its clusters now belong to other files";
        case Condition::Overwritten: return "Overwritten: all of its clusters now belong to other files";
        case Condition::Unread:
            return ConditionText(condition) + " of its bytes were never read from the disk (the map file marks them unread)";
        case Condition::Unknown: break;
    }
    return "Unknown condition: the cluster bitmap could not tell whether its clusters were reused";
}

FileCondition ConditionOf(const ClusterTally& tally) {
    if (tally.counted == 0 || tally.taken == 0) return {Condition::Intact, 0};
    if (tally.taken >= tally.counted) return {Condition::Overwritten, 100};
    std::uint64_t scaled = 0;
    const double share = CheckedMul(tally.taken, std::uint64_t{100}, scaled)
                             ? static_cast<double>(scaled) / static_cast<double>(tally.counted)
                             : 100.0 * (static_cast<double>(tally.taken) / static_cast<double>(tally.counted));
    const auto percent = static_cast<std::uint8_t>(std::clamp(share + 0.5, 1.0, 99.0));
    return {Condition::PartlyOverwritten, percent};
}

void ReadStreamClusters(ByteView recordBytes, std::uint64_t recordNumber, const MftRecordReader* records,
                        VolumeReader& volume, std::uint32_t clusterSize, StreamClusters& stream) {
    const auto reset = [&stream] {
        stream.kind = StreamClusters::Kind::Unreadable;
        stream.size = 0;
        stream.initializedSize = 0;
        stream.extents.clear();
    };
    reset();
    const auto record = FileRecord::From(recordBytes);
    if (!record || clusterSize == 0) return;
    bool sound = true;
    bool hasList = false;
    StreamAttributes found(stream);
    AttributeWalk walk = record->Attributes();
    while (const auto a = walk.Next()) {
        // Attributes come in ascending type order: an attribute list before any $DATA, the
        // reparse point after.
        if (a->Type() > kTypeReparsePoint) break;
        if (a->Type() == layout::kTypeAttributeList) hasList = true;
        sound = found.Add(*a, clusterSize) && sound;
    }
    if (hasList) {
        // The stream may go on in extension records: gather them all and start afresh.
        reset();
        if (records == nullptr) return;
        const FileAttributes all = GatherFileAttributes(recordBytes, recordNumber, records, volume, clusterSize);
        if (all.problems.empty()) StreamClustersOf(all.attributes, clusterSize, stream);
        return;
    }
    if (!sound && stream.kind != StreamClusters::Kind::Resident) stream.kind = StreamClusters::Kind::Unreadable;
    found.Finish();
}

void StreamClustersOf(const std::vector<Attribute>& attributes, std::uint32_t clusterSize, StreamClusters& stream) {
    stream.kind = StreamClusters::Kind::Unreadable;
    stream.size = 0;
    stream.initializedSize = 0;
    stream.extents.clear();
    if (clusterSize == 0) return;
    bool sound = true;
    StreamAttributes found(stream);
    for (const Attribute& a : attributes) sound = found.Add(a, clusterSize) && sound;
    if (!sound && stream.kind != StreamClusters::Kind::Resident) stream.kind = StreamClusters::Kind::Unreadable;
    found.Finish();
}

std::uint64_t StreamUnreadBytes::UnreadTotal() const {
    std::uint64_t total = 0;
    for (const ByteRange& r : unread) total += r.length;
    return total;
}

void FindUnreadStreamBytes(const StreamClusters& stream, const VolumeReader& volume, std::uint32_t clusterSize,
                           StreamUnreadBytes& out) {
    out.counted = 0;
    out.unread.clear();
    if (stream.kind != StreamClusters::Kind::NonResident || clusterSize == 0) return;
    // Clusters wholly past the initialized size read as zeros: they are not the file's.
    const std::uint64_t limit = std::min(stream.size, stream.initializedSize);
    const std::uint64_t end = limit / clusterSize * clusterSize + (limit % clusterSize == 0 ? 0 : clusterSize);
    for (const Extent& e : stream.extents) {
        if (e.sparse || e.streamOffset >= end) continue;
        const std::uint64_t length = std::min(e.length, end - e.streamOffset);
        out.counted += length;
        volume.AppendKnownUnreadable(e.volumeOffset, length, out.unread);
    }
}

FileCondition AssessCondition(const StreamClusters& stream, ClusterBitmap* bitmap, std::uint32_t clusterSize,
                              const VolumeReader* volume) {
    if (stream.kind == StreamClusters::Kind::Resident) return {Condition::Intact, 0};
    if (stream.kind == StreamClusters::Kind::Unreadable) return {};
    FileCondition condition;
    if (bitmap != nullptr) {
        const auto tally =
            TallyStreamClusters(stream.extents, std::min(stream.size, stream.initializedSize), clusterSize, *bitmap);
        if (tally) condition = ConditionOf(*tally);
    }
    if (volume == nullptr || condition.state == Condition::Overwritten) return condition;
    thread_local StreamUnreadBytes bytes;
    FindUnreadStreamBytes(stream, *volume, clusterSize, bytes);
    const std::uint64_t unread = bytes.UnreadTotal();
    if (unread == 0) return condition;
    // Rounded as a share of clusters taken is: never 0, and 100 only when nothing was read.
    return {Condition::Unread, unread < bytes.counted ? ConditionOf({bytes.counted, unread}).percent : std::uint8_t{100}};
}

}  // namespace brevinor
