#include "recovery/StreamPlan.h"

#include <algorithm>

#include "common/CheckedMath.h"
#include "common/TextFormat.h"
#include "recovery/WofPlan.h"
#include "volume/DataAttribute.h"
#include "volume/RecordLayout.h"

namespace brevinor {

std::uint64_t StreamPlan::UndescribedBytes() const {
    std::uint64_t total = 0;
    for (const ByteRange& r : undescribed) total += r.length;
    return total;
}

std::vector<std::string> NamedStreams(const FileAttributes& file) {
    std::vector<std::string> names;
    for (const Attribute& a : file.attributes) {
        if (a.Type() != layout::kTypeData || !a.IsNamed()) continue;
        std::string name = Utf16LeToUtf8(a.NameUtf16());
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

Result<StreamPlan> PlanStream(const FileAttributes& file, std::string_view nameUtf8, std::uint32_t clusterSize,
                              std::uint64_t volumeSize) {
    std::vector<DataAttribute> parts;
    for (const Attribute& a : file.attributes) {
        if (a.Type() != layout::kTypeData) continue;
        if (nameUtf8.empty() ? a.IsNamed() : Utf16LeToUtf8(a.NameUtf16()) != nameUtf8) continue;
        Error damage;
        const auto data = DataAttribute::From(a, &damage);
        if (!data) {
            return Error::Plain("$DATA damaged : " + damage.Message());
        }
        parts.push_back(*data);
    }
    if (parts.empty()) {
        return Error::Plain(nameUtf8.empty() ? "no $DATA attribute" : "no stream named " + std::string(nameUtf8));
    }

    StreamPlan plan;
    plan.name = std::string(nameUtf8);
    const DataAttribute& first = parts.front();
    if (first.IsResident()) {
        plan.resident = true;
        plan.residentValue.assign(first.Value().begin(), first.Value().end());
        plan.size = plan.initializedSize = plan.residentValue.size();
        plan.encrypted = first.IsEncrypted();
        return plan;
    }

    // Extents in VCN order; the one starting at VCN 0 carries the sizes.
    std::sort(parts.begin(), parts.end(),
              [](const DataAttribute& a, const DataAttribute& b) { return a.StartingVcn() < b.StartingVcn(); });
    const DataAttribute* sized = nullptr;
    for (const DataAttribute& part : parts) {
        if (part.IsResident()) continue;  // a resident extent beside non-resident ones is damage: left out
        if (part.StartingVcn() == 0 && sized == nullptr) sized = &part;
    }
    if (sized == nullptr) {
        return Error::Plain("the stream's first extent is missing");
    }
    plan.size = sized->RealSize();
    plan.initializedSize = std::min(sized->InitializedSize(), plan.size);
    plan.encrypted = sized->IsEncrypted();
    if (sized->IsCompressed() && sized->CompressionUnitLog2() != 0) {
        if (sized->CompressionUnitLog2() > 8) {
            return Error::Plain("compression unit of 2^" + std::to_string(sized->CompressionUnitLog2()) + " clusters");
        }
        plan.compressionUnitBytes = std::uint64_t{clusterSize} << sized->CompressionUnitLog2();
    }
    if (plan.size > sized->AllocatedSize()) {
        return Error::Plain("the real size " + std::to_string(plan.size) + " is more than the allocated size " +
                std::to_string(sized->AllocatedSize()));
    }

    std::uint64_t described = 0;  // stream bytes [0, described) are accounted for
    for (const DataAttribute& part : parts) {
        if (part.IsResident() || part.StartingVcn() < 0) continue;
        const Result<std::vector<DataRun>> runs = DecodeDataRuns(part.RunList());
        if (!runs) return runs.error();
        if (runs->empty() && plan.size != 0) return Error::Plain("the run list is empty");
        const auto extents = RunsToExtents(*runs, static_cast<std::uint64_t>(part.StartingVcn()), clusterSize);
        if (!extents) {
            return Error::Plain("a run leaves the 64-bit range");
        }
        for (Extent e : *extents) {
            if (e.streamOffset + e.length <= described) continue;  // overlaps what came before: keep the first
            if (e.streamOffset < described) {
                const std::uint64_t cut = described - e.streamOffset;
                e.streamOffset += cut;
                e.length -= cut;
                if (!e.sparse) e.volumeOffset += cut;
            }
            if (e.streamOffset > described && described < plan.size) {
                AppendByteRange(plan.undescribed, {described, std::min(e.streamOffset, plan.size) - described});
            }
            plan.extents.push_back(e);
            described = e.streamOffset + e.length;
        }
    }
    if (described < plan.size) AppendByteRange(plan.undescribed, {described, plan.size - described});
    if (volumeSize != 0 && plan.UndescribedBytes() > volumeSize) {
        return Error::Plain("the runs describe " + std::to_string(plan.size - plan.UndescribedBytes()) + " of the " +
                std::to_string(plan.size) + " bytes the file claims");
    }
    if (nameUtf8.empty()) {
        plan.wof = PlanWofSource(file, clusterSize, volumeSize);
        if (plan.wof) plan.undescribed.clear();  // the unnamed stream holds no bytes of its own
    }
    return plan;
}

}  // namespace brevinor
