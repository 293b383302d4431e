// End to end on a real image: the fuzzer's bytes replace the MFT's records of the small
// fixture image "nolabel" (from record 16 on, or from record 0 when the first byte is
// odd), then the scan runs and every listed row is recovered, all from memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Volume.h"
#include "recovery/Recovery.h"
#include "scan/MftScanner.h"
#include "scan/ResultList.h"
#include "volume/VolumeOpening.h"

namespace {

// Rows whose data would be this large are listed but not rebuilt: the fuzzer's memory
// limit, not the program's, would end the run.
constexpr std::uint64_t kMaxFuzzRecovery = 64u << 20;

const brevinor::TDynamicCharArray& BaseImage() {
    static const brevinor::TDynamicCharArray image = [] {
        const char* path = std::getenv("BREVINOR_FUZZ_IMAGE");
        std::ifstream in(path != nullptr ? path : BREVINOR_FUZZ_IMAGE, std::ios::binary);
        brevinor::TDynamicCharArray bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.empty()) std::abort();
        return bytes;
    }();
    return image;
}

// A volume over the one working copy of the image, so that an input costs a copy of the
// MFT rather than of the whole image.
class WorkingVolume final : public brevinor::VolumeReader {
public:
    explicit WorkingVolume(brevinor::TDynamicCharArray& bytes) : bytes_(bytes) {}
    std::size_t ReadAt(std::uint64_t offset, brevinor::MutableByteView buffer) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
        std::memcpy(buffer.data(), bytes_.data() + offset, count);
        return count;
    }
    std::uint64_t Size() const override { return bytes_.size(); }

private:
    brevinor::TDynamicCharArray& bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    if (size == 0) return 0;
    constexpr std::size_t kMftOffset = 0x4000;  // the image's MFT: cluster 4, 19 clusters
    constexpr std::size_t kMftBytes = 19 * 4096;
    const std::size_t from = (data[0] & 1) != 0 ? 0 : 16 * 1024;
    const std::size_t count = std::min(size - 1, kMftBytes - from);

    static TDynamicCharArray image = BaseImage();
    std::memcpy(image.data() + kMftOffset, BaseImage().data() + kMftOffset, kMftBytes);
    std::memcpy(image.data() + kMftOffset + from, data + 1, count);

    NullReporter reporter;
    OpenOutcome outcome = ReadVolumeGeometry(std::make_unique<WorkingVolume>(image), "");
    if (!outcome.opened) return 0;
    OpenedVolume& opened = *outcome.opened;
    std::vector<FoundFile> found;
    ScanCallbacks callbacks;
    callbacks.onFound = [&found](const FoundFile& f) { found.push_back(f); };
    (void)ScanOpenedVolume(opened, reporter, ScanOptions{}, callbacks);

    std::vector<ResultRow> rows;
    for (const FoundFile& f : found) {
        rows.push_back(MakeResultRow(f));
        if (f.size > kMaxFuzzRecovery) continue;
        const auto recovered = RecoverRecord(*opened.volume, opened.geometry, f.location);
        if (recovered && recovered->Size() != f.size) {
            // The scan and the recovery read the same record: the sizes they report agree.
            __builtin_trap();
        }
    }
    SortResultRows(rows, 1);
    if (!rows.empty()) FindNextByName(rows, 1, "a");
    return 0;
}
