// The run-list decoder on arbitrary bytes.
#include <cstdint>

#include "volume/DataRuns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brevinor;
    const DecodedRuns decoded = DecodeDataRuns(ByteView(data, size));
    for (const DataRun& run : decoded.runs) {
        if (!run.sparse && run.firstCluster < 0) __builtin_trap();
    }
    return 0;
}
