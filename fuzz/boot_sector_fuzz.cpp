// The opening phase on an arbitrary first sector: geometry is refused or sound.
#include <cstdint>
#include <memory>

#include "platform/Volume.h"
#include "volume/VolumeOpening.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    auto volume = std::make_unique<MemoryVolume>(TDynamicCharArray(data, data + size));
    const OpenOutcome outcome = ReadVolumeGeometry(std::move(volume), "");
    if (outcome.opened) {
        const VolumeGeometry& g = outcome.opened->geometry;
        if (g.BytesPerCluster == 0 || g.BytesPerFileRecord < kMinFileRecordSize ||
            g.BytesPerFileRecord > kMaxFileRecordSize || g.MftByteOffset < 0) {
            __builtin_trap();
        }
    }
    return 0;
}
