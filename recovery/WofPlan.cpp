#include "recovery/WofPlan.h"

#include "volume/RecordLayout.h"

namespace brevinor {

std::shared_ptr<const WofSource> PlanWofSource(const FileAttributes& file, std::uint32_t clusterSize,
                                               std::uint64_t volumeSize) {
    const Attribute* reparse = nullptr;
    for (const Attribute& a : file.attributes) {
        if (a.Type() == kTypeReparsePoint && a.NonResidentFlag() == 0) reparse = &a;
    }
    if (reparse == nullptr || !IsWofReparsePoint(reparse->ResidentValue())) return nullptr;

    auto source = std::make_shared<WofSource>();
    const Result<WofCompression> compression = ReadWofReparsePoint(reparse->ResidentValue());
    if (!compression) {
        source->problem = compression.error().Message();
        return source;
    }
    source->compression = *compression;
    Result<StreamPlan> stored = PlanStream(file, kWofStreamName, clusterSize, volumeSize);
    if (!stored) {
        source->problem = "compressed by Windows (" + std::string(WofAlgorithmName(compression->algorithm)) +
                          "), but its " + std::string(kWofStreamName) + " stream: " + stored.error().Message();
        return source;
    }
    if (stored->encrypted || stored->compressionUnitBytes != 0) {
        source->problem = "its " + std::string(kWofStreamName) + " stream is " +
                          (stored->encrypted ? "encrypted" : "itself NTFS-compressed");
        return source;
    }
    source->stored = std::move(stored).value();
    return source;
}

}  // namespace brevinor
