// The run-list decoder on arbitrary bytes.
#include <cstdint>

#include "volume/DataRuns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const Result<std::vector<DataRun>> decoded = DecodeDataRuns(ByteView(data, size));
    if (!decoded) return 0;
    for (const DataRun& run : *decoded) {
        if (!run.sparse && run.firstCluster < 0) __builtin_trap();
    }
    return 0;
}
